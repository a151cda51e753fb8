// The PulseAudio capture backend: every source of the server is a capture device, monitors included,
// named by its description (numbered as the mixer backend numbers it when sources share one); a
// capture buffer is one record stream whose bytes go into the buffer's ring.

#include "capture.h"
#include "capture_ring.h"
#include "device_names.h"
#include "mixer.h" // MAXPNAMELEN
#include "pulse.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

namespace {

struct Source {
    std::string name;
    std::string description;
};

// A source's id, made from its name so that the same source keeps its id: two FNV-1a hashes of the
// name with different starting values.
GUID GuidOfSource(const std::string& name)
{
    GUID guid;
    uint64_t halves[2] = {0xcbf29ce484222325ull, 0x84222325cbf29ce4ull};
    for (uint64_t& h : halves)
        for (unsigned char c : name)
            h = (h ^ c) * 0x100000001b3ull;
    for (int i = 0; i < 16; ++i)
        guid.bytes[i] = uint8_t(halves[i / 8] >> (8 * (i % 8)));
    return guid;
}

std::vector<Source> ListSources()
{
    std::vector<Source> sources;
    if (!pulse::Connect())
        return sources;
    pulse::Run([&](pa_context* c) {
        return pa_context_get_source_info_list(
            c,
            [](pa_context*, const pa_source_info* info, int eol, void* list) {
                if (eol == 0 && info)
                    static_cast<std::vector<Source>*>(list)->push_back(
                        {info->name, info->description ? info->description : info->name});
            },
            &sources);
    });
    return sources;
}

class PulseCaptureBuffer : public RingCaptureBuffer {
public:
    // source: the source's name, empty for the server's default source.
    PulseCaptureBuffer(std::string source, const pa_sample_spec& sampleFormat, uint32_t bytes)
        : RingCaptureBuffer(bytes, true), source_(std::move(source)), sampleFormat_(sampleFormat), bytes_(bytes)
    {
    }

    ~PulseCaptureBuffer() override { Disconnect(); }

    int Start(uint32_t /*flags*/) override
    {
        pulse::Lock lock;
        if (stream_)
            return DS_OK;
        pa_context* context = pulse::Context();
        if (!context)
            return DSERR_NODRIVER;
        stream_ = pa_stream_new(context, "Norvane capture", &sampleFormat_, nullptr);
        if (!stream_)
            return DSERR_GENERIC;
        pa_stream_set_state_callback(stream_, &PulseCaptureBuffer::OnState, this);
        pa_stream_set_read_callback(stream_, &PulseCaptureBuffer::OnRead, this);
        // One fragment per block between notification positions, so that the server delivers the
        // sound as a device would, block by block.
        const size_t blocks = PositionCount() ? PositionCount() : 4;
        const uint32_t frame = uint32_t(pa_frame_size(&sampleFormat_));
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        attr.fragsize = std::max(frame, uint32_t(bytes_ / blocks) / frame * frame);
        attr.tlength = attr.prebuf = attr.minreq = uint32_t(-1);
        SetStarted(true);
        if (pa_stream_connect_record(stream_, source_.empty() ? nullptr : source_.c_str(), &attr,
                                     PA_STREAM_ADJUST_LATENCY) == 0) {
            pa_stream_state_t state;
            while ((state = pa_stream_get_state(stream_)) == PA_STREAM_CREATING || state == PA_STREAM_UNCONNECTED)
                pa_threaded_mainloop_wait(pulse::MainLoop());
            if (state == PA_STREAM_READY)
                return DS_OK;
        }
        DisconnectLocked();
        return DSERR_GENERIC;
    }

    int Stop() override
    {
        Disconnect();
        return DS_OK;
    }

private:
    // On the main loop's thread, with its lock held. A stream that fails or ends without our asking
    // (its source went away, the server went away) leaves the buffer lost.
    static void OnState(pa_stream* stream, void* self)
    {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
            static_cast<PulseCaptureBuffer*>(self)->SetLost();
        pulse::Signal();
    }

    // On the main loop's thread, with its lock held.
    static void OnRead(pa_stream* stream, size_t, void* self)
    {
        const void* data = nullptr;
        size_t bytes = 0;
        while (pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
            static_cast<PulseCaptureBuffer*>(self)->Deliver(data, bytes); // data null: a hole, silence
            pa_stream_drop(stream);
        }
    }

    void Disconnect()
    {
        pulse::Lock lock;
        DisconnectLocked();
    }

    void DisconnectLocked()
    {
        SetStarted(false);
        if (!stream_)
            return;
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }

    const std::string source_;
    const pa_sample_spec sampleFormat_;
    const uint32_t bytes_;
    pa_stream* stream_ = nullptr; // under the main loop's lock
};

class PulseCaptureDevice : public CaptureDevice {
public:
    explicit PulseCaptureDevice(std::string source) : source_(std::move(source)) {}

    int CreateCaptureBuffer(const CaptureBufferDesc& desc, std::unique_ptr<CaptureBuffer>& buffer) override
    {
        if (int r = RingCaptureBuffer::CheckDesc(desc); r != DS_OK)
            return r;
        pa_sample_spec sampleFormat{};
        sampleFormat.format = desc.format->wBitsPerSample == 16 ? PA_SAMPLE_S16LE : PA_SAMPLE_U8;
        sampleFormat.rate = desc.format->nSamplesPerSec;
        sampleFormat.channels = uint8_t(desc.format->nChannels);
        if (!pa_sample_spec_valid(&sampleFormat))
            return DSERR_BADFORMAT;
        buffer = std::make_unique<PulseCaptureBuffer>(source_, sampleFormat, desc.bufferBytes);
        return DS_OK;
    }

private:
    std::string source_;
};

class PulseBackend : public CaptureBackend {
public:
    CaptureLibrary Load() override
    {
        if (!pulse::Connect())
            return {};
        return {[this](CaptureEnumCallbackProc callback, void* context) { return Enumerate(callback, context); },
                [this](const GUID* guid, std::unique_ptr<CaptureDevice>& device) { return Create(guid, device); }};
    }

private:
    int Enumerate(CaptureEnumCallbackProc callback, void* context)
    {
        if (!callback)
            return DSERR_INVALIDPARAM;
        const std::vector<Source> sources = Remember(ListSources());
        if (!sources.empty() && !callback(nullptr, "Default source", "", context))
            return DS_OK;
        std::vector<DeviceDescription> described;
        for (const Source& s : sources)
            described.push_back({s.name, s.description});
        const std::vector<std::string> names = DistinctDeviceNames(described, MAXPNAMELEN); // as the mixers show them
        for (size_t i = 0; i < sources.size(); ++i) {
            const GUID guid = GuidOfSource(sources[i].name);
            if (!callback(&guid, names[i].c_str(), sources[i].name.c_str(), context))
                break;
        }
        return DS_OK;
    }

    int Create(const GUID* guid, std::unique_ptr<CaptureDevice>& device)
    {
        if (!pulse::Connect())
            return DSERR_NODRIVER;
        std::string source;
        if (guid && !Find(*guid, source)) {
            Remember(ListSources()); // a source that came after the last enumeration
            if (!Find(*guid, source))
                return DSERR_NODRIVER;
        }
        device = std::make_unique<PulseCaptureDevice>(source);
        return DS_OK;
    }

    const std::vector<Source>& Remember(const std::vector<Source>& sources)
    {
        std::lock_guard lock(mutex_);
        for (const Source& s : sources)
            names_[GuidOfSource(s.name).bytes] = s.name;
        return sources;
    }

    bool Find(const GUID& guid, std::string& name)
    {
        std::lock_guard lock(mutex_);
        auto found = names_.find(guid.bytes);
        if (found == names_.end())
            return false;
        name = found->second;
        return true;
    }

    std::mutex mutex_; // names_: enumeration on the window's thread, creation on capture threads
    std::map<std::array<uint8_t, 16>, std::string> names_;
};

} // namespace

CaptureBackend& PulseCaptureBackend()
{
    static PulseBackend backend;
    return backend;
}

} // namespace platform
