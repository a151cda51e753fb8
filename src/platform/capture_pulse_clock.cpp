/*
 * Works out which sample clock a capture source runs on, so that two sources can be compared by
 * the string they give. Each query connects, takes a fresh snapshot of the server's sources, sinks
 * and default source, and then walks that snapshot without asking the server again. The walk goes
 * from copy to master and from monitor to sink until it meets a card, the system's clock or a
 * device with nothing further to follow.
 */
#include "capture_pulse_clock.h"

#include "capture.h"
#include "pulse.h"

#include <map>
#include <set>

namespace platform::pulse {

namespace {

// A source or a sink as far as its clock goes.
struct Device {
    std::string master;                // "device.master_device": the device it copies, if any
    uint32_t card = PA_INVALID_INDEX;
    uint32_t monitorOf = PA_INVALID_INDEX; // sources: the sink it monitors
    bool systemTimer = false;          // sinks: a null sink, which plays by the system's clock
};

struct Devices {
    std::map<std::string, Device> sources;
    std::map<std::string, Device> sinks;
    std::map<uint32_t, std::string> sinkNames; // by index
    std::string defaultSource;
};

std::string Master(pa_proplist* properties)
{
    const char* master = properties ? pa_proplist_gets(properties, PA_PROP_DEVICE_MASTER_DEVICE) : nullptr;
    return master ? master : "";
}

// Fills the snapshot with three requests in a row. A failed one stops the rest and gives false,
// with d perhaps half filled. The callbacks capture nothing and get d through the user pointer, so
// d must live until the requests are over.
bool Read(Devices& d)
{
    return Run([&](pa_context* c) {
               return pa_context_get_source_info_list(
                   c,
                   [](pa_context*, const pa_source_info* i, int eol, void* u) {
                       // The list callback is called once more after the last entry, with eol set
                       // and no entry to read.
                       if (eol == 0 && i)
                           static_cast<Devices*>(u)->sources[i->name] = {Master(i->proplist), i->card,
                                                                         i->monitor_of_sink};
                   },
                   &d);
           }) &&
           Run([&](pa_context* c) {
               return pa_context_get_sink_info_list(
                   c,
                   [](pa_context*, const pa_sink_info* i, int eol, void* u) {
                       if (eol == 0 && i) {
                           auto* d = static_cast<Devices*>(u);
                           const bool null = i->driver && std::string(i->driver).find("null-sink") != std::string::npos;
                           d->sinks[i->name] = {Master(i->proplist), i->card, PA_INVALID_INDEX, null};
                           // A monitor source gives its sink by index while masters are given by
                           // name, so this map leads from the one to the other.
                           d->sinkNames[i->index] = i->name;
                       }
                   },
                   &d);
           }) &&
           Run([&](pa_context* c) {
               return pa_context_get_server_info(
                   c,
                   [](pa_context*, const pa_server_info* i, void* u) {
                       if (i && i->default_source_name)
                           static_cast<Devices*>(u)->defaultSource = i->default_source_name;
                   },
                   &d);
           });
}

// Follows masters and monitors to the device whose clock it is. A loop of masters (which the server
// should not allow) ends at the device where it closes.
std::string Domain(const Devices& d, std::string name, bool sink)
{
    // The kind is part of the key because a sink and a source may bear the same name. Each round
    // adds a new key or returns, so the walk ends.
    std::set<std::string> seen;
    for (;;) {
        // Chosen anew each round, since a step from a monitor to its sink changes the list.
        const auto& list = sink ? d.sinks : d.sources;
        const auto found = list.find(name);
        const std::string kind = sink ? "sink:" : "source:";
        if (found == list.end() || !seen.insert(kind + name).second)
            return kind + name;
        const Device& device = found->second;
        // A master is looked up among devices of the same kind. One that is not listed is passed
        // over, and the device is judged by its own monitor, card or driver.
        if (!device.master.empty() && list.count(device.master)) {
            name = device.master;
        } else if (!sink && device.monitorOf != PA_INVALID_INDEX && d.sinkNames.count(device.monitorOf)) {
            name = d.sinkNames.at(device.monitorOf);
            sink = true;
        } else if (device.card != PA_INVALID_INDEX) {
            // A remap source whose master sits on card 2 comes here in its second round and gives
            // "card:2", as does a monitor of a sink on that card.
            return "card:" + std::to_string(device.card);
        } else if (device.systemTimer) {
            return SystemClockDomain;
        } else {
            return kind + name;
        }
    }
}

} // namespace

std::string ClockDomainOfSource(const std::string& source)
{
    Devices d;
    if (!Connect() || !Read(d))
        return "";
    const std::string name = source.empty() ? d.defaultSource : source;
    return name.empty() ? "" : Domain(d, name, false);
}

} // namespace platform::pulse
