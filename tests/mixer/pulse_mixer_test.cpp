// The mixers of the private PulseAudio server, read and set through the mixer object and checked
// with pactl, as another program sees them. Writes go to a sink of the test's own (its monitor is a
// stereo source), so the tone devices other tests record from are left alone.

#include "mixer/AMixer.h"
#include "platform/mixer/mixer_pulse.h"
#include "support/recorders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <regex>
#include <thread>

using namespace platform;
using namespace std::chrono_literals;

namespace {

// Each test loads a null sink, finds the mixer of its monitor by name, changes the source from one
// side and reads it from the other. What TAudioMixer writes must show in pactl as soon as the call
// returns, while changes made with pactl reach the mixer with a delay and are polled for. The
// sink's name and description are repeated in SetUp's load command and must agree with the
// constants here.
const std::string TestSource = "nv_mixer_test.monitor";
// Has 29 characters, within the 31 that MixerList keeps, so it can be compared whole.
const std::string TestMixerName = "Monitor of Norvane_Mixer_Test";

// pactl with these arguments (constants of the test); its standard output.
std::string Pactl(const std::string& arguments)
{
    std::string output;
    // Error output goes into the same pipe, so a failed command returns its message, which then
    // shows in the comparison that fails.
    FILE* pipe = popen(("pactl " + arguments + " 2>&1").c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    pclose(pipe);
    return output;
}

// The raw volumes of a source's channels as pactl reports them.
std::vector<uint32_t> SourceVolume(const std::string& source)
{
    const std::string text = Pactl("get-source-volume " + source);
    std::vector<uint32_t> volumes;
    // Takes the number between a colon and " /", as in "front-left: 16384 /  25%", which gives
    // 16384 and passes over the percentage.
    const std::regex raw(R"(:\s*(\d+) /)");
    for (auto m = std::sregex_iterator(text.begin(), text.end(), raw); m != std::sregex_iterator(); ++m)
        volumes.push_back(static_cast<uint32_t>(std::stoul((*m)[1])));
    return volumes;
}

// Tries the condition every 10 ms for up to 3 seconds. The last try after the deadline still
// counts a change that came while the thread was asleep.
bool Eventually(const std::function<bool()>& condition)
{
    for (auto end = std::chrono::steady_clock::now() + 3s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(10ms))
        if (condition())
            return true;
    return condition();
}

// The defaults are values a working destination line would not give, such as -1 for a volume, so a
// field left unfilled is noticed.
struct LineState {
    int left = -1, right = -1, switchValue = -1;
    bool stereo = false, volumeDisabled = true, switchDisabled = true, isListItem = false;
};

// Connection -1 reads the destination line, 0 its first source line. The read must succeed even
// for a source that has gone; that state is told by volumeDisabled.
LineState Read(TAudioMixer& mixer, int connection)
{
    LineState s;
    EXPECT_TRUE(mixer.GetLineState(mixer.WaveInDestination(), connection, s.left, s.right, s.switchValue, s.stereo,
                                   s.volumeDisabled, s.switchDisabled, s.isListItem));
    return s;
}

class PulseMixer : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMixerBackend(PulseMixerBackend());
        // The sink has to exist before RefreshMixerList runs, or its monitor would not be in the
        // list searched below.
        module = Pactl("load-module module-null-sink sink_name=nv_mixer_test "
                       "sink_properties=device.description=Norvane_Mixer_Test");
        ASSERT_FALSE(module.empty());
        // pactl prints the index of the new module on a line of its own; the bare index is needed
        // for the unload command.
        module.pop_back(); // the line break
        RefreshMixerList();
        mixer = std::make_unique<TAudioMixer>();
        // The mixer is looked up by name because its place in the list depends on what other
        // sources the server has.
        for (const TMixerDesc& desc : MixerList)
            if (desc.Name == TestMixerName)
                mixer->SetMixerId(desc.MixerId);
        ASSERT_GE(mixer->MixerId(), 0) << "no mixer for the test's sink";
        ASSERT_GE(mixer->WaveInDestination(), 0);
    }

    void TearDown() override
    {
        if (!module.empty())
            Pactl("unload-module " + module);
        ClearMixerList();
    }

    // The module's index as text. Empty means there is nothing to unload, so a test that unloads
    // the sink itself must clear it.
    std::string module;
    std::unique_ptr<TAudioMixer> mixer; // made once the test's sink exists
};

// Both lists are compared in order, so a missing, doubled or misplaced source fails as well as a
// wrong name.
TEST_F(PulseMixer, ListsOneMixerPerSourceByItsDescription)
{
    std::vector<std::string> names;
    const std::string sources = Pactl("list sources");
    const std::regex description(R"(\n\s*Description: ([^\n]*))");
    for (auto m = std::sregex_iterator(sources.begin(), sources.end(), description); m != std::sregex_iterator(); ++m)
        names.push_back(CutName((*m)[1], MAXPNAMELEN));
    std::vector<std::string> listed;
    for (const TMixerDesc& desc : MixerList)
        listed.push_back(desc.Name);
    EXPECT_EQ(listed, names);
    EXPECT_GE(listed.size(), 5u) << "two tones, their feeds' monitors, the playback monitor";

    const TMixerConnections& lines = mixer->Destinations()->Items(mixer->WaveInDestination())->Connections();
    // A null sink's monitor has no ports, so it gets the single line of a portless source, typed
    // as wave output.
    ASSERT_EQ(lines.Count(), 1);
    EXPECT_EQ(lines.Items(0)->LineInfo().dwComponentType, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT);
}

TEST_F(PulseMixer, SetLineStateSetsTheSourceVolume)
{
    const struct {
        int left, right;
    } cases[] = {{65535, -1}, {0, -1}, {32768, -1}, {1000, 60000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        ASSERT_TRUE(mixer->SetLineState(mixer->WaveInDestination(), -1, c.left, c.right, -1));
        // A right value of -1 repeats the left one: {0, -1} must give two muted channels, {1000,
        // 60000} two different ones.
        const uint32_t right = PulseVolume(c.right == -1 ? c.left : c.right);
        EXPECT_EQ(SourceVolume(TestSource), (std::vector<uint32_t>{PulseVolume(c.left), right}));
        const LineState s = Read(*mixer, -1);
        EXPECT_EQ(s.left, c.left) << "read back at once";
        EXPECT_EQ(s.right, c.right == -1 ? c.left : c.right);
        EXPECT_TRUE(s.stereo);
    }
}

TEST_F(PulseMixer, ReadsBackWhatAnotherProgramChanged)
{
    testsupport::MessageQueue window;
    MixerHandle watching = 0;
    // Opened before the change below, because a window is told only of changes made while its
    // handle is open.
    ASSERT_EQ(mixerOpen(&watching, mixer->MixerId(), &window, CALLBACK_WINDOW), MMSYSERR_NOERROR);

    Pactl("set-source-volume " + TestSource + " 16384 20000");
    EXPECT_TRUE(Eventually([&] {
        const LineState s = Read(*mixer, -1);
        return s.left == int(MixerVolume(16384)) && s.right == int(MixerVolume(20000));
    }));
    EXPECT_TRUE(window.waitFor([](const testsupport::PostedMessage& m) {
        return m.message == MM_MIXM_CONTROL_CHANGE && m.lParam == PulseVolumeControl;
    }));

    // Mutes first and then unmutes, so each step is a real change from the state before it.
    for (int muted : {1, 0}) {
        Pactl("set-source-mute " + TestSource + " " + std::to_string(muted));
        EXPECT_TRUE(Eventually([&] { return Read(*mixer, -1).switchValue == muted; })) << muted;
    }
    EXPECT_EQ(mixerClose(watching), MMSYSERR_NOERROR);
}

TEST_F(PulseMixer, SetLineSwitchMutesAndUnmutes)
{
    for (bool muted : {true, false, true}) {
        ASSERT_TRUE(mixer->SetLineSwitch(mixer->WaveInDestination(), -1, muted));
        // Compared without polling: the server must already have the new state when SetLineSwitch
        // returns.
        EXPECT_EQ(Pactl("get-source-mute " + TestSource), muted ? "Mute: yes\n" : "Mute: no\n");
        EXPECT_EQ(Read(*mixer, -1).switchValue, muted ? 1 : 0);
    }
    EXPECT_FALSE(mixer->SetLineSwitch(mixer->WaveInDestination(), 0, true)) << "the source line has no switch";
    const LineState line = Read(*mixer, 0);
    EXPECT_TRUE(line.volumeDisabled && line.switchDisabled) << "the window uses the destination line's";
}

TEST_F(PulseMixer, ASourceThatGoesAwayReadsAsMissing)
{
    Pactl("unload-module " + module);
    // Keeps TearDown from unloading the same index a second time.
    module.clear();
    // The mixer object keeps its ID after the source is gone, so the loss shows as a disabled
    // volume, and writes fail. The refresh below then drops the name from the list.
    EXPECT_TRUE(Eventually([&] { return Read(*mixer, -1).volumeDisabled; }));
    EXPECT_FALSE(mixer->SetLineSwitch(mixer->WaveInDestination(), -1, true));
    RefreshMixerList();
    for (const TMixerDesc& desc : MixerList)
        EXPECT_NE(desc.Name, TestMixerName);
}

} // namespace
