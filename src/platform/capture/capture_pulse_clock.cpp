/*
 * Works out a name for the clock a PulseAudio source runs on, so that two sources with equal names
 * can be taken to run on one clock. A snapshot of the server's sources, sinks and default source
 * name is read first, and the name is then found by a walk over that snapshot alone, with no
 * further question to the server. The walk goes from a copy to its master and from a monitor to
 * its sink until it meets a card, a null sink or a device with nothing more to follow. A failed
 * connection or read gives an empty name.
 */
#include "capture_pulse_clock.h"

#include "capture.h"
#include "platform/pulse/pulse.h"

#include <set>

namespace platform::pulse {

std::string ClockDomain(const ClockDevices& devices, const std::string& source)
{
    std::string name = source.empty() ? devices.defaultSource : source;
    if (name.empty())
        return "";
    bool sink = false;
    std::set<std::string> seen;
    for (;;) {
        // Sources and sinks are looked up in separate lists. The walk can cross from source to
        // sink but never back, so a master is always sought among devices of the same kind.
        const auto& list = sink ? devices.sinks : devices.sources;
        const std::string kind = sink ? "sink:" : "source:";
        const auto found = list.find(name);
        // The kind is part of the key, so a source and a sink that share a name don't pass for a
        // loop. Each turn adds a new key or returns, which bounds the walk by the number of
        // devices.
        if (found == list.end() || !seen.insert(kind + name).second)
            return kind + name;
        const ClockDevice& device = found->second;
        // The master is tried before the card. For example, a source whose master is "mic", with
        // "mic" on card 2, gives "card:2". A master that isn't listed is passed over, and the
        // device's own monitor or card fields decide.
        if (!device.master.empty() && list.count(device.master)) {
            name = device.master;
        } else if (!sink && !device.monitorOf.empty() && devices.sinks.count(device.monitorOf)) {
            name = device.monitorOf;
            sink = true;
        } else if (device.card != ClockDevice::NoCard) {
            return "card:" + std::to_string(device.card);
        } else if (sink && device.nullSink) {
            return SystemClockDomain;
        } else {
            return kind + name;
        }
    }
}

namespace {

// What the server lists, before monitors are tied to their sinks by name.
struct Listed {
    ClockDevices devices;
    std::map<uint32_t, std::string> sinkNames; // by index
    // Kept by index because the sources are listed before any sink's name is known.
    std::map<std::string, uint32_t> monitorOf; // source: the index of the sink it monitors
};

std::string Master(pa_proplist* properties)
{
    const char* master = properties ? pa_proplist_gets(properties, PA_PROP_DEVICE_MASTER_DEVICE) : nullptr;
    return master ? master : "";
}

uint32_t Card(uint32_t card)
{
    // Translates the library's "no index" into the value ClockDomain tests for.
    return card == PA_INVALID_INDEX ? ClockDevice::NoCard : card;
}

// The server's sources and sinks; false when it cannot be asked.
bool Read(ClockDevices& devices)
{
    Listed l;
    // The three questions run in order and the first failure ends the chain. Their callbacks write
    // into l, a local, so each must be done before this function returns.
    const bool read =
        Run([&](pa_context* c) {
            return pa_context_get_source_info_list(
                c,
                [](pa_context*, const pa_source_info* i, int eol, void* u) {
                    if (eol != 0 || !i)
                        return;
                    auto* l = static_cast<Listed*>(u);
                    l->devices.sources[i->name] = {Master(i->proplist), Card(i->card), "", false};
                    if (i->monitor_of_sink != PA_INVALID_INDEX)
                        l->monitorOf[i->name] = i->monitor_of_sink;
                },
                &l);
        }) &&
        Run([&](pa_context* c) {
            return pa_context_get_sink_info_list(
                c,
                [](pa_context*, const pa_sink_info* i, int eol, void* u) {
                    if (eol != 0 || !i)
                        return;
                    auto* l = static_cast<Listed*>(u);
                    const bool null = i->driver && std::string(i->driver).find("null-sink") != std::string::npos;
                    l->devices.sinks[i->name] = {Master(i->proplist), Card(i->card), "", null};
                    l->sinkNames[i->index] = i->name;
                },
                &l);
        }) &&
        Run([&](pa_context* c) {
            return pa_context_get_server_info(
                c,
                [](pa_context*, const pa_server_info* i, void* u) {
                    if (i && i->default_source_name)
                        static_cast<Listed*>(u)->devices.defaultSource = i->default_source_name;
                },
                &l);
        });
    if (!read)
        return false;
    // A monitor whose sink isn't in the sink list keeps an empty monitorOf, and so falls back to
    // its card or its own name.
    for (const auto& [source, sink] : l.monitorOf)
        if (l.sinkNames.count(sink))
            l.devices.sources[source].monitorOf = l.sinkNames[sink];
    // Handed over only after all three reads succeeded; on failure the caller's devices are
    // untouched.
    devices = std::move(l.devices);
    return true;
}

} // namespace

std::string ClockDomainOfSource(const std::string& source)
{
    ClockDevices devices;
    if (!Connect() || !Read(devices))
        return "";
    return ClockDomain(devices, source);
}

} // namespace platform::pulse
