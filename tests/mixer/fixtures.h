#pragma once
// Building virtual mixer devices in a few lines, and installing the virtual backend for a test.

#include "platform/system/exception.h"
#include "platform/mixer/mixer_virtual.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mixertest {

using namespace platform;

inline MixerCaps Caps(std::string name, uint16_t wMid = 0, uint16_t wPid = 0, uint32_t version = 0)
{
    MixerCaps caps;
    caps.szPname = std::move(name);
    caps.wMid = wMid;
    caps.wPid = wPid;
    caps.vDriverVersion = version;
    return caps;
}

inline MixerLine Line(std::string name, uint32_t componentType, uint32_t channels, std::string target = {})
{
    MixerLine line;
    line.szName = std::move(name);
    line.dwComponentType = componentType;
    line.cChannels = channels;
    line.Target.szPname = std::move(target);
    return line;
}

inline MixerControl Control(uint32_t type, uint32_t flags = 0)
{
    return {0, type, flags, 0};
}

// The items of a list control that stand for these source lines of the tree.
inline std::vector<MixerListText> ListOf(MixerTree& tree, const std::vector<uint32_t>& lineIds)
{
    std::vector<MixerListText> items;
    for (uint32_t id : lineIds)
        items.push_back({id, 0, tree.findLine(id)->line.szName});
    return items;
}

// Runs each call and expects it to fail with the message (the error trail included).
inline void ExpectErrors(const std::vector<std::pair<std::function<void()>, std::string>>& errors)
{
    for (const auto& [call, message] : errors) {
        try {
            call();
            ADD_FAILURE() << "no error for " << message;
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), message);
        }
    }
}

// Installs a fresh virtual backend for each test and removes it afterwards.
class VirtualMixers : public ::testing::Test {
protected:
    void SetUp() override { SetMixerBackend(mixers); }
    void TearDown() override { SetMixerBackend(nullptr); }

    std::shared_ptr<VirtualMixerBackend> mixers = std::make_shared<VirtualMixerBackend>();
};

} // namespace mixertest
