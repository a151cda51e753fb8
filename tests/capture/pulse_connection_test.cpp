// The shared connection to the sound server: operations run under its lock, and a server that went
// away and came back is reached again by the next Connect.

#include "platform/pulse/pulse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace pulse = platform::pulse;

bool HasTones(const std::vector<std::string>& names)
{
    return std::find(names.begin(), names.end(), "tone440") != names.end() &&
           std::find(names.begin(), names.end(), "tone1000") != names.end();
}

std::vector<std::string> SourceNames()
{
    std::vector<std::string> names;
    const bool done = pulse::Run([&](pa_context* c) {
        return pa_context_get_source_info_list(
            c,
            [](pa_context*, const pa_source_info* i, int eol, void* u) {
                if (eol == 0)
                    static_cast<std::vector<std::string>*>(u)->push_back(i->name);
            },
            &names);
    });
    EXPECT_TRUE(done);
    return names;
}

TEST(PulseConnection, ReconnectsAfterTheServerCameBack)
{
    ASSERT_TRUE(pulse::Connect());
    EXPECT_TRUE(pulse::Connect()) << "a second call keeps the connection";
    const uint64_t first = pulse::Generation();
    EXPECT_TRUE(HasTones(SourceNames()));

    // The server of PULSE_SERVER ("unix:<dir>/native") is started anew.
    std::string dir = std::getenv("PULSE_SERVER");
    dir = dir.substr(5, dir.size() - 5 - 7);
    ASSERT_EQ(std::system((std::string(NV_SOURCE_DIR "/scripts/sound-server start '") + dir + "' >/dev/null").c_str()), 0);

    EXPECT_FALSE(pulse::Run([](pa_context* c) { return pa_context_get_server_info(c, nullptr, nullptr); }))
        << "the old context still answers";
    ASSERT_TRUE(pulse::Connect());
    EXPECT_GT(pulse::Generation(), first);
    EXPECT_TRUE(HasTones(SourceNames()));
}

} // namespace
