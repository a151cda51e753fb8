/*
 * Lists the active capture endpoints, opens one by its id and derives the clock domain of an
 * opened one. Listing gathers ids and properties first and gives the names in a second pass, since
 * a name depends on the other endpoints' descriptions. Listing initialises COM for itself; opening
 * does not, so its caller's thread must have COM running already. Failures come back as an empty
 * list, a null pointer or an empty string.
 */
#include "capture_wasapi_endpoints.h"

#include "device_names.h"
#include "platform/system/utf16_win.h"

#include <windows.h>
#include <initguid.h> // the property keys below are defined here
#include <mmdeviceapi.h>
#include <functiondiscoverykeys_devpkey.h>

namespace platform {

namespace {

// The adapter an endpoint belongs to ("{1}.HDAUDIO\FUNC_01&VEN_...\4&...&0001"), and the physical
// device (container) it is part of.
constexpr PROPERTYKEY AdapterKey = {{0xb3f8fa53, 0x0004, 0x438e, {0x90, 0x03, 0x51, 0xa4, 0x6e, 0x13, 0x9b, 0xfc}}, 2};
constexpr PROPERTYKEY ContainerKey = {{0x8c7ed206, 0x3f8a, 0x4827, {0xb3, 0xab, 0xae, 0x9e, 0x1f, 0xae, 0xfc, 0x6c}}, 2};
// The container of everything built into the computer.
constexpr ::GUID ComputerContainer = {0x00000000, 0x0000, 0x0000, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}};

class Property {
public:
    Property(IPropertyStore* store, const PROPERTYKEY& key)
    {
        // The value is set to empty before anything can fail, and again after a failed read,
        // because the destructor clears it in every case.
        PropVariantInit(&value_);
        if (!store || FAILED(store->GetValue(key, &value_)))
            PropVariantInit(&value_);
    }
    ~Property() { PropVariantClear(&value_); }
    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;

    std::string Text() const { return value_.vt == VT_LPWSTR ? Utf8(value_.pwszVal) : std::string(); }
    // The pointer leads into value_, so the Property must outlive its use; Text() hands out a
    // string of its own and works on a temporary.
    const ::GUID* Guid() const { return value_.vt == VT_CLSID ? value_.puuid : nullptr; }
    uint32_t Number() const { return value_.vt == VT_UI4 ? value_.ulVal : 0; }

private:
    PROPVARIANT value_;
};

ComPtr<IMMDeviceEnumerator> Enumerator()
{
    ComPtr<IMMDeviceEnumerator> enumerator;
    if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                enumerator.OutVoid())))
        enumerator.Reset();
    return enumerator;
}

} // namespace

// A thread already in the multithreaded model yields S_FALSE, which counts as success and needs
// its own CoUninitialize. A thread in another model yields a failure, which must not be balanced.
ComScope::ComScope() : initialized_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}

ComScope::~ComScope()
{
    if (initialized_)
        CoUninitialize();
}

std::vector<CaptureEndpoint> ListCaptureEndpoints()
{
    // Declared before the interface pointers so that it is destroyed after them: they must be
    // released while COM is still up.
    ComScope com;
    std::vector<CaptureEndpoint> endpoints;
    ComPtr<IMMDeviceEnumerator> enumerator = Enumerator();
    ComPtr<IMMDeviceCollection> collection;
    UINT count = 0;
    if (!enumerator || FAILED(enumerator->EnumAudioEndpoints(eCapture, DEVICE_STATE_ACTIVE, collection.Out())) ||
        FAILED(collection->GetCount(&count)))
        return endpoints;
    for (UINT i = 0; i < count; ++i) {
        ComPtr<IMMDevice> device;
        LPWSTR id = nullptr;
        if (FAILED(collection->Item(i, device.Out())) || FAILED(device->GetId(&id)))
            continue;
        CaptureEndpoint endpoint;
        endpoint.id = id;
        CoTaskMemFree(id);
        ComPtr<IPropertyStore> store;
        // An endpoint whose properties cannot be read stays in the list, with an empty description
        // and form factor 0.
        if (FAILED(device->OpenPropertyStore(STGM_READ, store.Out())))
            store.Reset();
        endpoint.description = Property(store.Get(), PKEY_Device_FriendlyName).Text();
        endpoint.formFactor = Property(store.Get(), PKEY_AudioEndpoint_FormFactor).Number();
        endpoints.push_back(std::move(endpoint));
    }
    // The endpoint id is the sort key for numbering, so equal descriptions keep their numbers when
    // Windows changes its order.
    std::vector<DeviceDescription> described;
    for (const CaptureEndpoint& e : endpoints)
        described.push_back({Utf8(e.id), e.description});
    const std::vector<std::string> names = DistinctDeviceNames(described, MAXPNAMELEN); // as the mixers show them
    for (size_t i = 0; i < endpoints.size(); ++i)
        endpoints[i].name = names[i];
    return endpoints;
}

ComPtr<IMMDevice> OpenCaptureEndpoint(const std::wstring& id)
{
    ComPtr<IMMDevice> device;
    ComPtr<IMMDeviceEnumerator> enumerator = Enumerator();
    DWORD state = 0;
    // GetDevice also finds endpoints that are disabled or unplugged, hence the check of the state.
    if (!enumerator || FAILED(enumerator->GetDevice(id.c_str(), device.Out())) || FAILED(device->GetState(&state)) ||
        state != DEVICE_STATE_ACTIVE)
        device.Reset();
    return device;
}

std::string ClockDomainOfEndpoint(IMMDevice* endpoint)
{
    ComPtr<IPropertyStore> store;
    if (!endpoint || FAILED(endpoint->OpenPropertyStore(STGM_READ, store.Out())))
        return {};
    std::string adapter = Property(store.Get(), AdapterKey).Text();
    // For "{1}.HDAUDIO\FUNC_01" the dot is at index 3, so four characters go and "HDAUDIO\FUNC_01"
    // remains. Without a dot nothing is removed.
    if (adapter.starts_with("{")) // "{1}.": the kind of driver, not the adapter
        adapter.erase(0, adapter.find('.') == std::string::npos ? 0 : adapter.find('.') + 1);
    if (!adapter.empty())
        return "adapter " + adapter;
    const Property container(store.Get(), ContainerKey);
    if (const ::GUID* guid = container.Guid(); guid && !IsEqualGUID(*guid, ComputerContainer)) {
        // A GUID's text takes 38 characters and a NUL, so 40 is enough.
        wchar_t text[40] = {};
        StringFromGUID2(*guid, text, 40);
        return "container " + Utf8(text);
    }
    return {};
}

} // namespace platform
