// The PulseAudio mixer backend over the shared connection (pulse.h). All of its state is guarded by
// the connection's main-loop lock: the service calls take it, the server's callbacks run with it.

#include "mixer_pulse.h"

#include "platform/capture/device_names.h"
#include "platform/pulse/pulse.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>

namespace platform {

namespace {

// A count asked again this soon after a listing, with no source added or removed since (the server's
// events tell), answers from that listing: building N devices counts N times in a row, and each
// listing would cost a round trip to the server and a mapping of every source.
constexpr std::chrono::milliseconds ListingKept{250};

PulseSource FactsOf(const pa_source_info& info)
{
    PulseSource source;
    source.index = info.index;
    source.name = info.name ? info.name : "";
    source.description = info.description ? info.description : source.name;
    source.volume.assign(info.volume.values, info.volume.values + info.volume.channels);
    source.mute = info.mute != 0;
    source.monitor = info.monitor_of_sink != PA_INVALID_INDEX;
    for (uint32_t p = 0; p < info.n_ports; ++p) {
        const pa_source_port_info& port = *info.ports[p];
        source.ports.push_back({port.name, port.description ? port.description : port.name, port.type});
        if (info.ports[p] == info.active_port)
            source.activePort = static_cast<int>(p);
    }
    return source;
}

bool SamePorts(const std::vector<PulsePort>& a, const std::vector<PulsePort>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const PulsePort& x, const PulsePort& y) {
        return x.name == y.name && x.description == y.description && x.type == y.type;
    });
}

class Backend : public MixerBackend {
public:
    unsigned numDevs() override;
    int open(MixerHandle& handle, unsigned id, WindowHandle callback) override;
    int devCaps(unsigned id, MixerCaps& caps) override;
    int lineInfo(MixerHandle handle, MixerLine& line, uint32_t flags) override;
    int lineControls(MixerHandle handle, MixerLineControls& controls, uint32_t flags) override;
    int controlDetails(MixerHandle handle, MixerControlDetails& details, uint32_t flags) override;
    int setControlDetails(MixerHandle handle, const MixerControlDetails& details, uint32_t flags) override;
    int close(MixerHandle handle) override;

private:
    struct Source {
        PulseSource facts;
        MixerTree tree;
    };
    struct Open {
        uint32_t source;     // index
        uint64_t generation; // of the context it was opened on: a handle of an earlier server is dead
        WindowHandle callback;
    };

    // With the lock held.
    bool live() const;
    const Source* sourceAt(unsigned id) const;
    Source* sourceOf(MixerHandle handle);
    void update(PulseSource facts);
    void tell(uint32_t source, uint32_t message, uint32_t id);
    // Writes a control's new values (as the tree holds them) to the server and waits for it.
    bool send(const PulseSource& facts, const MixerTreeControl& control, PulseSource& written);

    static void OnEvent(pa_context* c, pa_subscription_event_type_t type, uint32_t index, void* self);
    static void OnSource(pa_context*, const pa_source_info* info, int eol, void* self);

    std::map<uint32_t, Source> sources_; // by index
    // What the last count listed: the source of each mixer id (an id whose source has gone since opens
    // nothing, rather than the next source), and the name each source shows, by index.
    std::vector<uint32_t> ids_;
    std::map<uint32_t, std::string> names_;
    std::map<MixerHandle, Open> opens_;
    MixerHandle nextHandle_ = 1;
    uint64_t generation_ = 0; // of the context the state follows; 0: none
    std::optional<std::chrono::steady_clock::time_point> listedAt_; // the last listing, while no source came or went
};

unsigned Backend::numDevs()
{
    if (!pulse::Connect())
        return 0;
    pulse::Lock lock;
    pa_context* c = pulse::Context();
    if (!c)
        return 0;
    if (generation_ != pulse::Generation()) {
        // A new server: its sources and their indexes are new.
        sources_.clear();
        ids_.clear();
        names_.clear();
        pa_context_set_subscribe_callback(c, OnEvent, this);
        if (!pulse::Wait(pa_context_subscribe(c, PA_SUBSCRIPTION_MASK_SOURCE, nullptr, nullptr)))
            return 0;
        generation_ = pulse::Generation();
        listedAt_.reset();
    }
    const auto now = std::chrono::steady_clock::now();
    if (listedAt_ && now - *listedAt_ < ListingKept)
        return static_cast<unsigned>(ids_.size());
    // Every source afresh; the sources the list lacks are gone.
    std::vector<PulseSource> listed;
    const auto collect = [](pa_context*, const pa_source_info* info, int eol, void* listed) {
        if (eol == 0 && info)
            static_cast<std::vector<PulseSource>*>(listed)->push_back(FactsOf(*info));
    };
    if (pulse::Wait(pa_context_get_source_info_list(c, collect, &listed))) {
        std::vector<DeviceDescription> described;
        for (const PulseSource& source : listed)
            described.push_back({source.name, source.description});
        const std::vector<std::string> names = DistinctDeviceNames(described, MAXPNAMELEN);
        names_.clear();
        for (size_t i = 0; i < listed.size(); ++i)
            names_[listed[i].index] = names[i];
        std::erase_if(sources_, [&](const auto& entry) { return !names_.contains(entry.first); });
        for (PulseSource& source : listed)
            update(std::move(source));
        ids_.clear();
        for (const auto& entry : sources_)
            ids_.push_back(entry.first);
        listedAt_ = now;
    }
    return static_cast<unsigned>(ids_.size());
}

int Backend::open(MixerHandle& handle, unsigned id, WindowHandle callback)
{
    pulse::Lock lock;
    const Source* source = sourceAt(id);
    if (!source)
        return MMSYSERR_BADDEVICEID;
    handle = nextHandle_++;
    opens_[handle] = {source->facts.index, generation_, callback};
    return MMSYSERR_NOERROR;
}

int Backend::devCaps(unsigned id, MixerCaps& caps)
{
    pulse::Lock lock;
    const Source* source = sourceAt(id);
    if (!source)
        return MMSYSERR_BADDEVICEID;
    caps = source->tree.caps();
    return MMSYSERR_NOERROR;
}

int Backend::lineInfo(MixerHandle handle, MixerLine& line, uint32_t flags)
{
    pulse::Lock lock;
    const Source* source = sourceOf(handle);
    return source ? source->tree.lineInfo(line, flags) : MMSYSERR_NODRIVER;
}

int Backend::lineControls(MixerHandle handle, MixerLineControls& controls, uint32_t flags)
{
    pulse::Lock lock;
    const Source* source = sourceOf(handle);
    return source ? source->tree.lineControls(controls, flags) : MMSYSERR_NODRIVER;
}

int Backend::controlDetails(MixerHandle handle, MixerControlDetails& details, uint32_t flags)
{
    pulse::Lock lock;
    const Source* source = sourceOf(handle);
    return source ? source->tree.controlDetails(details, flags) : MMSYSERR_NODRIVER;
}

int Backend::setControlDetails(MixerHandle handle, const MixerControlDetails& details, uint32_t flags)
{
    pulse::Lock lock;
    const Source* source = sourceOf(handle);
    if (!source)
        return MMSYSERR_NODRIVER;
    // The tree checks the write and works out the control's new values.
    MixerTree changed = source->tree;
    if (int result = changed.setControlDetails(details, flags))
        return result;
    const PulseSource facts = source->facts;
    PulseSource written = facts;
    if (!send(facts, *changed.findControl(details.dwControlID), written))
        return MMSYSERR_ERROR;
    // The events that follow bring the same; until then, reads give what was written.
    if (sourceOf(handle))
        update(written);
    return MMSYSERR_NOERROR;
}

int Backend::close(MixerHandle handle)
{
    pulse::Lock lock;
    return opens_.erase(handle) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

bool Backend::live() const
{
    pa_context* c = pulse::Context();
    return c && pa_context_get_state(c) == PA_CONTEXT_READY && generation_ == pulse::Generation();
}

const Backend::Source* Backend::sourceAt(unsigned id) const
{
    if (!live() || id >= ids_.size())
        return nullptr;
    const auto source = sources_.find(ids_[id]);
    return source == sources_.end() ? nullptr : &source->second;
}

Backend::Source* Backend::sourceOf(MixerHandle handle)
{
    const auto open = opens_.find(handle);
    if (open == opens_.end() || open->second.generation != generation_ || !live())
        return nullptr;
    const auto source = sources_.find(open->second.source);
    return source == sources_.end() ? nullptr : &source->second;
}

bool Backend::send(const PulseSource& facts, const MixerTreeControl& control, PulseSource& written)
{
    bool ok = false;
    const auto done = [](pa_context*, int success, void* ok) {
        *static_cast<bool*>(ok) = success != 0;
        pulse::Signal();
    };
    pa_context* c = pulse::Context();
    pa_operation* op = nullptr;
    switch (control.control.dwControlID) {
    case PulseVolumeControl: {
        pa_cvolume volume;
        pa_cvolume_init(&volume);
        volume.channels = static_cast<uint8_t>(facts.volume.size());
        for (std::size_t i = 0; i < facts.volume.size(); ++i)
            written.volume[i] = volume.values[i] = PulseVolume(control.values[i]);
        op = pa_context_set_source_volume_by_index(c, facts.index, &volume, done, &ok);
        break;
    }
    case PulseMuteControl:
        written.mute = control.values[0] != 0;
        op = pa_context_set_source_mute_by_index(c, facts.index, written.mute, done, &ok);
        break;
    case PulsePortControl: {
        // A source records from exactly one port.
        if (std::count(control.values.begin(), control.values.end(), 0u) + 1 != std::ptrdiff_t(control.values.size()))
            return false;
        const auto port = std::find_if(control.values.begin(), control.values.end(), [](uint32_t v) { return v != 0; });
        written.activePort = static_cast<int>(port - control.values.begin());
        op = pa_context_set_source_port_by_index(c, facts.index, facts.ports[written.activePort].name.c_str(), done, &ok);
        break;
    }
    }
    return pulse::Wait(op) && ok;
}

void Backend::update(PulseSource facts)
{
    const uint32_t index = facts.index;
    if (const auto name = names_.find(index); name != names_.end())
        facts.description = name->second;
    const auto old = sources_.find(index);
    if (old == sources_.end()) {
        sources_.emplace(index, Source{facts, MapPulseSource(facts)});
        return;
    }
    const PulseSource was = std::move(old->second.facts);
    old->second = Source{facts, MapPulseSource(facts)};
    if (was.description != facts.description || was.monitor != facts.monitor || !SamePorts(was.ports, facts.ports) ||
        was.volume.size() != facts.volume.size()) {
        tell(index, MM_MIXM_LINE_CHANGE, old->second.tree.destinations()[0].line.line.dwLineID);
        return;
    }
    if (was.volume != facts.volume)
        tell(index, MM_MIXM_CONTROL_CHANGE, PulseVolumeControl);
    if (was.mute != facts.mute)
        tell(index, MM_MIXM_CONTROL_CHANGE, PulseMuteControl);
    if (was.activePort != facts.activePort)
        tell(index, MM_MIXM_CONTROL_CHANGE, PulsePortControl);
}

void Backend::tell(uint32_t source, uint32_t message, uint32_t id)
{
    for (const auto& [handle, open] : opens_)
        if (open.source == source && open.generation == generation_)
            PostMessage(open.callback, message, static_cast<uintptr_t>(handle), id);
}

void Backend::OnEvent(pa_context* c, pa_subscription_event_type_t type, uint32_t index, void* self)
{
    auto& backend = *static_cast<Backend*>(self);
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SOURCE)
        return;
    if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_CHANGE)
        backend.listedAt_.reset();
    if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE) {
        backend.sources_.erase(index);
        return;
    }
    if (pa_operation* op = pa_context_get_source_info_by_index(c, index, OnSource, self))
        pa_operation_unref(op);
}

void Backend::OnSource(pa_context*, const pa_source_info* info, int eol, void* self)
{
    if (eol == 0 && info)
        static_cast<Backend*>(self)->update(FactsOf(*info));
}

} // namespace

std::shared_ptr<MixerBackend> PulseMixerBackend()
{
    // Never freed: the server's callbacks hold it as long as the connection's thread runs.
    static Backend* const backend = new Backend;
    return std::shared_ptr<MixerBackend>(backend, [](MixerBackend*) {});
}

} // namespace platform
