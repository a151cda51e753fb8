// The window on the private PulseAudio server: a panel per source, live level bars, a volume slider
// that sets the source's volume, and a source loaded while the window runs, or loaded again.
#include "window_fixture.h"

#include "UDevicePanel.h"

#include "take/DirectSound.h"
#include "platform/capture/capture.h"
#include "platform/mixer/mixer_pulse.h"

#include <cctype>
#include <cstdio>

namespace windowtest {
namespace {

// What a pactl command prints.
std::string Pactl(const std::string& arguments)
{
    std::string output;
    // The command goes through the shell, so callers must quote as a shell needs. Error output is
    // joined to the normal output: a failed command gives its message as the result instead of an
    // empty string. If the pipe cannot be opened, the result is empty.
    if (FILE* pipe = popen(("pactl " + arguments + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        // fread puts no terminator after the bytes, so the count it returns is passed on; a count
        // of 0 ends the loop.
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.append(buffer, n);
        // Waits for pactl to end. Its exit status is not kept, so callers judge success by the
        // text.
        pclose(pipe);
    }
    return output;
}

int SourceCount()
{
    // The short list has one line per source, monitors of sinks included, so the line breaks give
    // the count.
    const std::string list = Pactl("list short sources");
    return int(std::count(list.begin(), list.end(), '\n'));
}

// Runs the window on PulseAudio backends instead of the simulated cards that the other window
// tests add.
class SoundWindowTest : public TWindowFixture {
protected:
    // The backends are in place before LoadDirectSound, and both steps come before a test opens
    // its window. The replaced capture backend is kept for the destructor.
    SoundWindowTest() : previous_(SetCaptureBackend(&PulseCaptureBackend()))
    {
        SetMixerBackend(PulseMixerBackend());
        LoadDirectSound();
    }
    ~SoundWindowTest() override
    {
        // The window goes first, while the backends it uses are still set; the rest is then undone
        // in the reverse order of the constructor.
        Close();
        UnloadDirectSound();
        SetMixerBackend(nullptr);
        SetCaptureBackend(previous_);
    }

    TDevicePanel* Panel(const std::string& caption)
    {
        // The panel stays owned by the window, and a rebuild of the devices replaces it. Tests
        // that cause a rebuild therefore look it up again each time instead of keeping the
        // pointer.
        for (const auto& panel : window->DevicePanels)
            if (panel->Caption == caption)
                return panel.get();
        return nullptr;
    }

private:
    CaptureBackend* previous_;
};

TEST_F(SoundWindowTest, EverySourceHasAPanelWithALiveLevelBar)
{
    ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "runs on the private sound server";
    TfrmMain& w = Open();
    EXPECT_EQ(int(w.DevicePanels.size()), SourceCount());
    for (const char* tone : {"Tone 440 Hz", "Tone 1000 Hz"}) {
        SCOPED_TRACE(tone);
        TDevicePanel* panel = Panel(tone);
        ASSERT_TRUE(panel);
        EXPECT_FALSE(panel->DeviceBox->Checked()); // several devices: none ticked at start
        EXPECT_TRUE(WaitUntil([&] { return panel->LevelMeter->Positions().at(0) > 10; }, 5000));
        panel->LevelMeter->SetBars({{}}); // the next blocks' peaks show again
        EXPECT_TRUE(WaitUntil([&] { return panel->LevelMeter->Positions().at(0) > 10; }, 5000));
    }
}

TEST_F(SoundWindowTest, AVolumeSliderSetsTheSourceVolumeAndFollowsChangesMadeElsewhere)
{
    Open();
    TDevicePanel* panel = Panel("Tone 440 Hz");
    ASSERT_TRUE(panel);
    ui::TTrackBar* slider = nullptr;
    // The tag tells a volume slider from other controls on the panel. The loop does not stop at a
    // match, so the last one is used.
    for (ui::TControl* c : panel->Controls())
        if (auto* s = dynamic_cast<ui::TTrackBar*>(c); s && s->Tag >= TagDestination)
            slider = s;
    ASSERT_TRUE(slider) << "no volume slider on the tone device's panel";

    // Half of the slider's 65535 steps. PulseAudio's 100% is 65536, so 32768 reads as 50%; pactl
    // pads the percentage to three places, hence the two blanks in the text searched for.
    slider->SetPosition(32768);
    EXPECT_TRUE(WaitUntil([] { return Pactl("get-source-volume tone440").find("/  50% /") != std::string::npos; }, 5000))
        << Pactl("get-source-volume tone440");

    Pactl("set-source-volume tone440 25%");
    // 25% of 65536 is 16384; the tolerance of 655 is about 1% of the scale. At 100% the slider
    // must stand exactly at its end, 65535.
    EXPECT_TRUE(WaitUntil([&] { return std::abs(slider->Position() - 16384) <= 655; }, 5000)) << slider->Position();
    Pactl("set-source-volume tone440 100%");
    EXPECT_TRUE(WaitUntil([&] { return slider->Position() == 65535; }, 5000)) << slider->Position();
}

TEST_F(SoundWindowTest, ASourceLoadedWhileTheWindowRunsGetsAPanelAndLosesItWhenUnloaded)
{
    TfrmMain& w = Open();
    const size_t before = w.DevicePanels.size();
    // A null sink brings a monitor source with it, and that source is what gets the panel. On
    // success pactl prints the module's index; an error text turns into 0 in atoi and stops the
    // test below.
    const std::string module = Pactl("load-module module-null-sink sink_name=window_test_extra "
                                     "sink_properties=device.description=Extra");
    ASSERT_GT(std::atoi(module.c_str()), 0) << module;
    // The device list is compared every 2 seconds; a rebuild of every device follows a change.
    EXPECT_TRUE(WaitUntil([&] { return Panel("Monitor of Extra") != nullptr; }, 5000));
    EXPECT_EQ(w.DevicePanels.size(), before + 1);
    // Going through a number drops the line break after the index, which would otherwise split the
    // shell command.
    Pactl("unload-module " + std::to_string(std::atoi(module.c_str())));
    EXPECT_TRUE(WaitUntil([&] { return Panel("Monitor of Extra") == nullptr; }, 5000));
    EXPECT_EQ(w.DevicePanels.size(), before);
}

// A ticked source that goes away (its module unloaded, as a microphone pulled out) is ticked again when
// it comes back (loaded again).
TEST_F(SoundWindowTest, ATickedSourceThatComesBackIsTickedAgain)
{
    TfrmMain& w = Open();
    const auto load = [] {
        const std::string module =
            Pactl("load-module module-null-sink sink_name=window_test_mic sink_properties=device.description=Mic");
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value.
        EXPECT_GT(std::atoi(module.c_str()), 0) << module;
        return std::to_string(std::atoi(module.c_str()));
    };
    std::string module = load();
    ASSERT_TRUE(WaitUntil([&] { return Panel("Monitor of Mic") != nullptr; }, 5000));
    Panel("Monitor of Mic")->DeviceBox->SetChecked(true);
    Panel("Tone 440 Hz")->DeviceBox->SetChecked(true);

    Pactl("unload-module " + module);
    ASSERT_TRUE(WaitUntil([&] { return Panel("Monitor of Mic") == nullptr; }, 5000));
    // Only the tone device is still selected: a source that is gone must not count, though its
    // tick is to be remembered.
    EXPECT_EQ(w.SelectedDevices.size(), 1u);
    // The reloaded module has an index of its own, needed for the unload at the end, but the same
    // sink name and description as before.
    module = load();
    ASSERT_TRUE(WaitUntil([&] { return Panel("Monitor of Mic") != nullptr; }, 5000));
    EXPECT_TRUE(Panel("Monitor of Mic")->DeviceBox->Checked());
    EXPECT_TRUE(Panel("Tone 440 Hz")->DeviceBox->Checked());
    EXPECT_EQ(w.SelectedDevices.size(), 2u);
    // Takes the extra source off the server, which the other tests share.
    Pactl("unload-module " + module);
}

// A module loaded for one test, unloaded at its end.
class TModule {
public:
    explicit TModule(const std::string& arguments) : index_(std::atoi(Pactl("load-module " + arguments).c_str()))
    {
        EXPECT_GT(index_, 0) << arguments;
    }
    ~TModule() { Pactl("unload-module " + std::to_string(index_)); }

private:
    int index_;
};

// The percentages of a source's volume, channel by channel, as pactl shows them.
std::vector<int> SourcePercents(const std::string& source)
{
    std::vector<int> percents;
    const std::string text = Pactl("get-source-volume " + source);
    for (size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 1)) {
        size_t from = at;
        while (from > 0 && std::isdigit(static_cast<unsigned char>(text[from - 1])))
            --from;
        percents.push_back(std::atoi(text.c_str() + from));
    }
    return percents;
}

// A source of two channels recorded stereo: a slider per channel. The gains set for its channels in
// the server stay apart through the read-back, and each slider sets its own channel only.
TEST_F(SoundWindowTest, AStereoSourcesTwoGainsStayApartThroughTheReadBack)
{
    const TModule feed("module-null-sink sink_name=gains_feed channels=2 sink_properties=device.description=Gains_feed");
    const TModule source("module-remap-source source_name=gains master=gains_feed.monitor channels=2 "
                         "source_properties=device.description=Gains");
    Pactl("set-source-volume gains 30% 70%");
    ASSERT_EQ(SourcePercents("gains"), (std::vector<int>{30, 70}));
    WriteFile("Settings.ini", "[Channels]\nGains=stereo\n");
    Open();
    TDevicePanel* panel = Panel("Gains");
    ASSERT_TRUE(panel);
    ASSERT_EQ(panel->Sliders().size(), 2u);
    ui::TTrackBar* left = panel->Sliders()[0].Slider;
    ui::TTrackBar* right = panel->Sliders()[1].Slider;
    const auto shows = [&](int l, int r) {
        return std::abs(left->Position() - l * 65535 / 100) <= 1 && std::abs(right->Position() - r * 65535 / 100) <= 1;
    };
    EXPECT_TRUE(shows(30, 70)) << left->Position() << " " << right->Position();

    Pump(1600); // three read-backs
    EXPECT_EQ(SourcePercents("gains"), (std::vector<int>{30, 70}));
    EXPECT_TRUE(shows(30, 70)) << left->Position() << " " << right->Position();

    left->SetPosition(65535 / 2);
    EXPECT_TRUE(WaitUntil([] { return SourcePercents("gains") == std::vector<int>{50, 70}; }, 5000))
        << Pactl("get-source-volume gains");
    right->SetPosition(65535 / 10);
    EXPECT_TRUE(WaitUntil([] { return SourcePercents("gains") == std::vector<int>{50, 10}; }, 5000))
        << Pactl("get-source-volume gains");

    Pactl("set-source-volume gains 40% 80%");
    EXPECT_TRUE(WaitUntil([&] { return shows(40, 80); }, 5000)) << left->Position() << " " << right->Position();
    Pump(1100);
    EXPECT_EQ(SourcePercents("gains"), (std::vector<int>{40, 80}));
    Close();
}

} // namespace
} // namespace windowtest
