// The PulseAudio capture backend: every source of the server is a capture device, monitors included,
// named by its description (numbered as the mixer backend numbers it when sources share one); a
// capture buffer is one record stream whose bytes go into the buffer's ring, on the source's own
// channel map when it takes all of the source's channels.
//
// Capture time comes from the stream's timing, asked for after every fragment read while the reader
// needs precise instants (the device is meant for a take, or writes one), and never otherwise: a
// device that only shows its level needs no instant, and the library's own updates (a timer and a
// question every 1.5 s for each stream) would be a good part of what many idle devices cost. The server
// reports how far it has written into the stream (write index), how much sound still sits in the
// source's own buffer (source latency; for a monitor, less what the sink has not played yet), and
// when it measured that (the reply's time less its transport time). So the stream byte at write
// index + source latency − sink latency was being captured at that instant; the stream's read index
// ties the stream's bytes to the ring's capture position. Most replies agree to a tenth of a
// millisecond, but one the server or this process was slow to handle is off by several; so the
// instant told is the median of what the replies of the last second give for the newest position
// (carried at the nominal rate, which for a device a few hundred ppm off errs by a fraction of a
// millisecond, the same all the time).

#include "capture.h"
#include "capture_pulse_clock.h"
#include "capture_ring.h"
#include "device_ids.h"
#include "device_names.h"
#include "platform/pulse/pulse.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

namespace {

struct Source {
    std::string name;
    std::string description;
};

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

// Blocks per fragment of a device that only shows its level (see BufferAttr), and per wake-up of its
// reader (see NeedCaptureInstants).
constexpr uint32_t IdleFragmentBlocks = 2;

class PulseCaptureBuffer : public RingCaptureBuffer {
public:
    // source: the source's name, empty for the server's default source.
    PulseCaptureBuffer(std::string source, const pa_sample_spec& sampleFormat, const pa_channel_map& map,
                       uint32_t bytes)
        : RingCaptureBuffer(bytes, true, uint32_t(pa_bytes_per_second(&sampleFormat))), source_(std::move(source)),
          sampleFormat_(sampleFormat), channelMap_(map), bytes_(bytes)
    {
    }

    ~PulseCaptureBuffer() override { Disconnect(); }

    std::string ClockDomain() override
    {
        std::lock_guard lock(domainLock_);
        return domain_;
    }

    int Start(uint32_t /*flags*/) override
    {
        {
            std::string domain = pulse::ClockDomainOfSource(source_);
            std::lock_guard lock(domainLock_);
            domain_ = std::move(domain);
        }
        pulse::Lock lock;
        if (stream_)
            return DS_OK;
        pa_context* context = pulse::Context();
        if (!context)
            return DSERR_NODRIVER;
        stream_ = pa_stream_new(context, "Norvane capture", &sampleFormat_, &channelMap_);
        if (!stream_)
            return DSERR_GENERIC;
        pa_stream_set_state_callback(stream_, &PulseCaptureBuffer::OnState, this);
        pa_stream_set_read_callback(stream_, &PulseCaptureBuffer::OnRead, this);
        pa_stream_set_latency_update_callback(stream_, &PulseCaptureBuffer::OnTiming, this);
        timingAsked_ = false;
        stamps_.clear();
        precise_ = instantsNeeded_;
        const pa_buffer_attr attr = BufferAttr(precise_);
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

    // A device that only shows its level wakes its reader once every IdleFragmentBlocks blocks: the
    // server hands a monitor's sound over in pieces of its sink's making (about 60 ms), whatever the
    // fragment asked for, and each block would wake the reader; with many idle devices open those
    // wake-ups are a good part of what the program costs.
    void NeedCaptureInstants(bool needed) override
    {
        instantsNeeded_ = needed;
        SetNotifyStride(needed ? 1 : IdleFragmentBlocks);
    }

private:
    // One fragment per block between notification positions, so that the server delivers the sound
    // as a device would, block by block, while a take needs it (precise). A device that only shows
    // its level gets IdleFragmentBlocks blocks at a time: every fragment wakes this process's main
    // loop, the capture thread and the window, and with many devices those wake-ups are most of what
    // an idle program costs.
    pa_buffer_attr BufferAttr(bool precise)
    {
        const size_t blocks = PositionCount() ? PositionCount() : 4;
        const uint32_t frame = uint32_t(pa_frame_size(&sampleFormat_));
        const uint32_t block = std::max(frame, uint32_t(bytes_ / blocks) / frame * frame);
        pa_buffer_attr attr{};
        attr.maxlength = uint32_t(-1);
        attr.fragsize = precise ? block : std::min(bytes_ / 2 / frame * frame, IdleFragmentBlocks * block);
        attr.tlength = attr.prebuf = attr.minreq = uint32_t(-1);
        return attr;
    }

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
        auto* buffer = static_cast<PulseCaptureBuffer*>(self);
        const void* data = nullptr;
        size_t bytes = 0;
        while (pa_stream_peek(stream, &data, &bytes) == 0 && bytes > 0) {
            buffer->Deliver(data, bytes); // data null: a hole, silence
            pa_stream_drop(stream);
        }
        // A fresh capture instant for the sound just read, while a take needs it; one question at a
        // time. Precise instants are told from the replies of this stretch alone.
        const bool needed = buffer->instantsNeeded_;
        if (needed != buffer->precise_) {
            buffer->precise_ = needed;
            buffer->stamps_.clear();
            const pa_buffer_attr attr = buffer->BufferAttr(needed);
            if (pa_operation* op = pa_stream_set_buffer_attr(stream, &attr, nullptr, nullptr))
                pa_operation_unref(op);
        }
        if (needed && !buffer->timingAsked_)
            if (pa_operation* op = pa_stream_update_timing_info(stream, nullptr, nullptr)) {
                pa_operation_unref(op);
                buffer->timingAsked_ = true;
            }
    }

    // The stream's timing arrived (asked for by OnRead).
    static void OnTiming(pa_stream* stream, void* self)
    {
        auto* buffer = static_cast<PulseCaptureBuffer*>(self);
        buffer->timingAsked_ = false;
        const pa_timing_info* t = pa_stream_get_timing_info(stream);
        uint64_t ringPosition = 0, ignored = 0;
        if (!t || t->write_index_corrupt || t->read_index_corrupt ||
            buffer->GetCapturePosition(&ringPosition, &ignored) != DS_OK)
            return;
        const pa_sample_spec& f = buffer->sampleFormat_;
        const uint64_t measured = SystemMonotonicQpc() - uint64_t(t->transport_usec) * 10;
        // Stream byte being captured at `measured`; the read index (the bytes this client has read)
        // is the ring's capture position in the stream's counting.
        const int64_t capturing = t->write_index + int64_t(pa_usec_to_bytes(t->source_usec, &f)) -
                                  int64_t(pa_usec_to_bytes(t->sink_usec, &f));
        const int64_t position = capturing - t->read_index + int64_t(ringPosition);
        if (position >= 0)
            buffer->Stamp(uint64_t(position), measured);
    }

    // A capture instant from the stream's timing: kept with those of the last second, and the median
    // of the instants they give for this position is told.
    void Stamp(uint64_t position, uint64_t instant)
    {
        const double bytesPerTick = double(pa_bytes_per_second(&sampleFormat_)) / 1e7;
        while (!stamps_.empty() && (stamps_.front().first > position ||
                                    double(position - stamps_.front().first) > 1e7 * bytesPerTick))
            stamps_.pop_front();
        stamps_.emplace_back(position, instant);
        std::vector<double> instants;
        for (const auto& [p, q] : stamps_)
            instants.push_back(double(q) + double(position - p) / bytesPerTick);
        std::nth_element(instants.begin(), instants.begin() + instants.size() / 2, instants.end());
        SetCaptureClock(position, uint64_t(instants[instants.size() / 2]));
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
        pa_stream_set_latency_update_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }

    const std::string source_;
    const pa_sample_spec sampleFormat_;
    const pa_channel_map channelMap_;
    const uint32_t bytes_;
    pa_stream* stream_ = nullptr; // under the main loop's lock
    bool timingAsked_ = false;    // under the main loop's lock
    bool precise_ = false;        // asking after every fragment; same lock
    std::atomic<bool> instantsNeeded_{false};
    std::deque<std::pair<uint64_t, uint64_t>> stamps_; // the last second's (position, instant); same lock
    std::mutex domainLock_;
    std::string domain_;
};

class PulseCaptureDevice : public CaptureDevice {
public:
    explicit PulseCaptureDevice(std::string source) : source_(std::move(source)) {}

    // The channels of the source's own sample format.
    uint16_t NativeChannels() override { return std::max<uint16_t>(SourceChannelMap().channels, 1); }

    int CreateCaptureBuffer(const CaptureBufferDesc& desc, std::unique_ptr<CaptureBuffer>& buffer) override
    {
        if (int r = RingCaptureBuffer::CheckDesc(desc); r != DS_OK)
            return r;
        pa_sample_spec sampleFormat{};
        sampleFormat.format = desc.format->wBitsPerSample == 24   ? PA_SAMPLE_S24LE
                              : desc.format->wBitsPerSample == 16 ? PA_SAMPLE_S16LE
                                                                  : PA_SAMPLE_U8;
        sampleFormat.rate = desc.format->nSamplesPerSec;
        sampleFormat.channels = uint8_t(desc.format->nChannels);
        if (!pa_sample_spec_valid(&sampleFormat))
            return DSERR_BADFORMAT;
        // The source's own channels are asked for by their own names (front and rear, aux0..auxN, ...),
        // so that the server hands each over as it is; a map of the stream's own making would have it
        // remix them into that map, and it has no default map for most counts past six.
        pa_channel_map map = SourceChannelMap();
        if (map.channels != sampleFormat.channels)
            pa_channel_map_init_extend(&map, sampleFormat.channels, PA_CHANNEL_MAP_DEFAULT); // mono: their mix
        buffer = std::make_unique<PulseCaptureBuffer>(source_, sampleFormat, map, desc.bufferBytes);
        return DS_OK;
    }

private:
    // The source's channels as the server names them; no channels when it cannot be asked.
    pa_channel_map SourceChannelMap()
    {
        pa_channel_map map{};
        pulse::Run([&](pa_context* c) {
            return pa_context_get_source_info_by_name(
                c, source_.empty() ? "@DEFAULT_SOURCE@" : source_.c_str(),
                [](pa_context*, const pa_source_info* info, int eol, void* map) {
                    if (eol == 0 && info)
                        *static_cast<pa_channel_map*>(map) = info->channel_map;
                },
                &map);
        });
        return map;
    }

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
        const std::vector<Source> sources = ListSources();
        if (!sources.empty() && !callback(nullptr, "Default source", "", context))
            return DS_OK;
        std::vector<DeviceDescription> described;
        for (const Source& s : sources)
            described.push_back({s.name, s.description});
        const std::vector<std::string> names = DistinctDeviceNames(described, MAXPNAMELEN); // as the mixers show them
        for (size_t i = 0; i < sources.size(); ++i) {
            const GUID guid = sources_.Remember(sources[i].name);
            if (!callback(&guid, names[i].c_str(), sources[i].name.c_str(), context))
                break;
        }
        return DS_OK;
    }

    int Create(const GUID* guid, std::unique_ptr<CaptureDevice>& device)
    {
        if (!pulse::Connect())
            return DSERR_NODRIVER;
        std::optional<std::string> source = std::string(); // the default source
        if (guid && !(source = sources_.Find(*guid))) {
            for (const Source& s : ListSources()) // a source that came after the last enumeration
                sources_.Remember(s.name);
            if (!(source = sources_.Find(*guid)))
                return DSERR_NODRIVER;
        }
        device = std::make_unique<PulseCaptureDevice>(*source);
        return DS_OK;
    }

    DeviceIds<std::string> sources_;
};

} // namespace

CaptureBackend& PulseCaptureBackend()
{
    static PulseBackend backend;
    return backend;
}

} // namespace platform
