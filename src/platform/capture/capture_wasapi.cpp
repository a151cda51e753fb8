// The Windows capture backend on WASAPI in shared mode. DirectSound would fit the capture layer's
// shape more closely, but it tells neither when a byte was captured nor that sound was lost, and on
// Windows it runs on top of WASAPI anyway; WASAPI hands out each packet with the device position of
// its first frame and the instant that frame was captured, which is what the take's time keeping
// needs, and it reports a device that went away (AUDCLNT_E_DEVICE_INVALIDATED).
//
// Every capture endpoint that is active is a device, named by its friendly name (numbered as the
// mixer backend numbers it when endpoints share one), with an id made from its endpoint id. A capture
// buffer is one shared-mode stream in the buffer's format, converted by Windows from the endpoint's
// own format (AUTOCONVERTPCM, with the default quality of sample-rate conversion), and a thread of its
// own that copies each packet into the ring as its event signals it. The stream's buffer holds half a
// second: Wine loses sound now and then with buffers of a few tens of milliseconds.

#include "capture_wasapi.h"

#include "capture_ring.h"
#include "capture_wasapi_clock.h"
#include "capture_wasapi_endpoints.h"
#include "device_ids.h"
#include "platform/system/utf16_win.h"

#include <windows.h>
#include <audioclient.h>
#include <mmreg.h>
#include <avrt.h>
#include <mmdeviceapi.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <thread>

namespace platform {

namespace {

// What the audio engine holds for a reader that does not come (a frozen program): 4 s.
constexpr REFERENCE_TIME StreamBufferTicks = 40'000'000;
constexpr DWORD StreamFlags =
    AUDCLNT_STREAMFLAGS_EVENTCALLBACK | AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM | AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY;

// The speakers Windows assumes for a stream of that many channels.
DWORD UsualSpeakers(uint16_t channels)
{
    return channels == 1 ? SPEAKER_FRONT_CENTER
           : channels == 2 ? SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT
                           : DWORD((uint64_t(1) << channels) - 1);
}

// The stream's format as Windows takes it: the plain record for 16 bits and up to two channels on the
// usual speakers, the extensible one (with PCM as its sub-format) for more, with the speakers given.
WAVEFORMATEXTENSIBLE StreamFormat(const WAVEFORMATEX& f, DWORD speakers)
{
    WAVEFORMATEXTENSIBLE format{};
    format.Format = {f.wFormatTag, f.nChannels, f.nSamplesPerSec, f.nAvgBytesPerSec, f.nBlockAlign, f.wBitsPerSample, 0};
    if (f.wBitsPerSample <= 16 && f.nChannels <= 2 && speakers == UsualSpeakers(f.nChannels))
        return format;
    format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    format.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(::WAVEFORMATEX);
    format.Samples.wValidBitsPerSample = f.wBitsPerSample;
    format.dwChannelMask = speakers;
    format.SubFormat = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}}; // PCM
    return format;
}

// An endpoint's own channels: how many, and the speakers they stand for (none for channels the
// system gives no place, such as the inputs of a multichannel interface).
struct EndpointChannels {
    uint16_t count = 1;
    DWORD speakers = SPEAKER_FRONT_CENTER;
};

// The channels of the endpoint's mix format; one when it cannot be asked.
EndpointChannels ChannelsOfEndpoint(const std::wstring& endpoint)
{
    ComScope com;
    ComPtr<IMMDevice> device = OpenCaptureEndpoint(endpoint);
    ComPtr<IAudioClient> client;
    ::WAVEFORMATEX* mix = nullptr;
    if (!device || FAILED(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client.OutVoid())) ||
        FAILED(client->GetMixFormat(&mix)) || !mix)
        return {};
    EndpointChannels channels{std::max<uint16_t>(mix->nChannels, 1), 0};
    if (mix->wFormatTag == WAVE_FORMAT_EXTENSIBLE && mix->cbSize >= sizeof(WAVEFORMATEXTENSIBLE) - sizeof(::WAVEFORMATEX))
        channels.speakers = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(mix)->dwChannelMask;
    else
        channels.speakers = UsualSpeakers(channels.count);
    CoTaskMemFree(mix);
    return channels;
}

class Handle {
public:
    Handle() : handle_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~Handle()
    {
        if (handle_)
            CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE Get() const { return handle_; }

private:
    HANDLE handle_;
};

class WasapiCaptureBuffer : public RingCaptureBuffer {
public:
    WasapiCaptureBuffer(std::wstring endpoint, const WAVEFORMATEX& format, DWORD speakers, uint32_t bytes)
        : RingCaptureBuffer(bytes, true, format.nAvgBytesPerSec), endpoint_(std::move(endpoint)), format_(format),
          speakers_(speakers)
    {
    }

    ~WasapiCaptureBuffer() override { Stop(); }

    std::string ClockDomain() override
    {
        std::lock_guard lock(domainLock_);
        return domain_;
    }

    int Start(uint32_t /*flags*/) override
    {
        if (thread_.joinable())
            return DS_OK;
        std::promise<int> started;
        std::future<int> result = started.get_future();
        SetStarted(true);
        thread_ = std::thread([this, &started] { Capture(started); });
        const int code = result.get();
        if (code != DS_OK)
            Stop();
        return code;
    }

    int Stop() override
    {
        if (thread_.joinable()) {
            SetEvent(stop_.Get());
            thread_.join();
            ResetEvent(stop_.Get());
        }
        SetStarted(false);
        return DS_OK;
    }

private:
    // The capture thread: opens the stream, tells Start how that went, then copies packets until
    // stopped or until the device goes away.
    void Capture(std::promise<int>& started)
    {
        ComScope com;
        ComPtr<IMMDevice> device = OpenCaptureEndpoint(endpoint_);
        if (!device) {
            started.set_value(DSERR_NODRIVER);
            return;
        }
        {
            std::string domain = ClockDomainOfEndpoint(device.Get());
            std::lock_guard lock(domainLock_);
            domain_ = std::move(domain);
        }
        // The stream signals its event until the client is released: the event is closed after it, or
        // the number of a closed event, given to an event made meanwhile (another buffer's stop, while
        // the panels' devices are built anew), would be signalled and end that buffer's capture.
        Handle ready;
        ComPtr<IAudioClient> client;
        ComPtr<IAudioCaptureClient> capture;
        const WAVEFORMATEXTENSIBLE format = StreamFormat(format_, speakers_);
        HRESULT hr = device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client.OutVoid());
        if (SUCCEEDED(hr))
            hr = client->Initialize(AUDCLNT_SHAREMODE_SHARED, StreamFlags, StreamBufferTicks, 0, &format.Format, nullptr);
        if (SUCCEEDED(hr))
            hr = client->SetEventHandle(ready.Get());
        if (SUCCEEDED(hr))
            hr = client->GetService(__uuidof(IAudioCaptureClient), capture.OutVoid());
        if (SUCCEEDED(hr))
            hr = client->Start();
        if (FAILED(hr)) {
            started.set_value(hr == AUDCLNT_E_DEVICE_INVALIDATED ? DSERR_NODRIVER
                              : hr == AUDCLNT_E_UNSUPPORTED_FORMAT ? DSERR_BADFORMAT
                                                                   : DSERR_GENERIC);
            return;
        }
        started.set_value(DS_OK);

        DWORD task = 0;
        HANDLE priority = AvSetMmThreadCharacteristicsW(L"Audio", &task);
        WasapiCaptureClock clock(format_.nSamplesPerSec);
        const HANDLE wake[] = {stop_.Get(), ready.Get()};
        // A packet is waited for at most this long, so that a stream that stopped signalling is still read.
        while (WaitForMultipleObjects(2, wake, FALSE, 100) != WAIT_OBJECT_0)
            if (!CopyPackets(*capture.Get(), clock)) {
                SetLost();
                break;
            }
        if (priority)
            AvRevertMmThreadCharacteristics(priority);
        client->Stop();
    }

    // Every packet that is ready, into the ring; false when the device has gone.
    bool CopyPackets(IAudioCaptureClient& capture, WasapiCaptureClock& clock)
    {
        for (;;) {
            BYTE* data = nullptr;
            UINT32 frames = 0;
            DWORD flags = 0;
            UINT64 devicePosition = 0, qpc = 0;
            const HRESULT hr = capture.GetBuffer(&data, &frames, &flags, &devicePosition, &qpc);
            if (hr == AUDCLNT_S_BUFFER_EMPTY)
                return true;
            if (FAILED(hr))
                return false;
            const bool discontinuity = flags & AUDCLNT_BUFFERFLAGS_DATA_DISCONTINUITY;
            const bool timed = !(flags & AUDCLNT_BUFFERFLAGS_TIMESTAMP_ERROR);
            const uint64_t lost = clock.Packet(devicePosition, frames, discontinuity, timed ? qpc : 0);
            const size_t frameBytes = format_.nBlockAlign;
            if (lost > 0)
                Deliver(nullptr, lost * frameBytes);
            Deliver(flags & AUDCLNT_BUFFERFLAGS_SILENT ? nullptr : data, size_t(frames) * frameBytes,
                    clock.Settled() ? clock.InstantOf(clock.Frames()) : 0);
            if (FAILED(capture.ReleaseBuffer(frames)))
                return false;
        }
    }

    const std::wstring endpoint_;
    const WAVEFORMATEX format_;
    const DWORD speakers_;
    Handle stop_; // set: the capture thread ends
    std::thread thread_;
    std::mutex domainLock_;
    std::string domain_;
};

class WasapiCaptureDevice : public CaptureDevice {
public:
    explicit WasapiCaptureDevice(std::wstring endpoint) : endpoint_(std::move(endpoint)) {}

    uint16_t NativeChannels() override { return ChannelsOfEndpoint(endpoint_).count; }

    // A stream of all the endpoint's channels is asked for on the endpoint's own speakers, so that
    // Windows hands each channel over as it is; on speakers of the stream's making it would remix
    // them (an interface's four inputs on front and rear speakers into front, center and LFE).
    int CreateCaptureBuffer(const CaptureBufferDesc& desc, std::unique_ptr<CaptureBuffer>& buffer) override
    {
        if (int r = RingCaptureBuffer::CheckDesc(desc); r != DS_OK)
            return r;
        const EndpointChannels own = ChannelsOfEndpoint(endpoint_);
        const uint16_t channels = desc.format->nChannels;
        const DWORD speakers = channels == own.count ? own.speakers : UsualSpeakers(channels);
        buffer = std::make_unique<WasapiCaptureBuffer>(endpoint_, *desc.format, speakers, desc.bufferBytes);
        return DS_OK;
    }

private:
    std::wstring endpoint_;
};

class WasapiBackend : public CaptureBackend {
public:
    // The clock of the packets' instants: QueryPerformanceCounter's, in 100-ns units.
    uint64_t Now() override
    {
        LARGE_INTEGER count{}, frequency{};
        QueryPerformanceCounter(&count);
        QueryPerformanceFrequency(&frequency);
        const uint64_t c = uint64_t(count.QuadPart), f = uint64_t(frequency.QuadPart);
        return c / f * 10'000'000 + c % f * 10'000'000 / f;
    }

    CaptureLibrary Load() override
    {
        ComScope com;
        ComPtr<IMMDeviceEnumerator> enumerator;
        if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                    enumerator.OutVoid())))
            return {};
        return {[this](CaptureEnumCallbackProc callback, void* context) { return Enumerate(callback, context); },
                [this](const GUID* guid, std::unique_ptr<CaptureDevice>& device) { return Create(guid, device); }};
    }

private:
    int Enumerate(CaptureEnumCallbackProc callback, void* context)
    {
        if (!callback)
            return DSERR_INVALIDPARAM;
        const std::vector<CaptureEndpoint> endpoints = ListCaptureEndpoints();
        if (!endpoints.empty() && !callback(nullptr, "Primary Sound Capture Driver", "", context))
            return DS_OK;
        for (const CaptureEndpoint& e : endpoints) {
            const GUID guid = endpoints_.Remember(e.id);
            if (!callback(&guid, e.name.c_str(), Utf8(e.id).c_str(), context))
                break;
        }
        return DS_OK;
    }

    int Create(const GUID* guid, std::unique_ptr<CaptureDevice>& device)
    {
        ComScope com;
        std::wstring endpoint;
        if (!guid) {
            endpoint = DefaultEndpoint();
        } else if (auto known = endpoints_.Find(*guid)) {
            endpoint = *known;
        } else {
            for (const CaptureEndpoint& e : ListCaptureEndpoints()) // an endpoint that came after the last enumeration
                endpoints_.Remember(e.id);
            endpoint = endpoints_.Find(*guid).value_or(L"");
        }
        if (endpoint.empty() || !OpenCaptureEndpoint(endpoint))
            return DSERR_NODRIVER;
        device = std::make_unique<WasapiCaptureDevice>(endpoint);
        return DS_OK;
    }

    static std::wstring DefaultEndpoint()
    {
        ComPtr<IMMDeviceEnumerator> enumerator;
        ComPtr<IMMDevice> device;
        LPWSTR id = nullptr;
        if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                    enumerator.OutVoid())) ||
            FAILED(enumerator->GetDefaultAudioEndpoint(eCapture, eConsole, device.Out())) || FAILED(device->GetId(&id)))
            return {};
        std::wstring endpoint = id;
        CoTaskMemFree(id);
        return endpoint;
    }

    DeviceIds<std::wstring> endpoints_;
};

} // namespace

CaptureBackend& WasapiCaptureBackend()
{
    static WasapiBackend backend;
    return backend;
}

} // namespace platform
