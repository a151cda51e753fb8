// The device manager on the private PulseAudio server: every source becomes a device with its mixer,
// and a source loaded or unloaded with pactl shows in the next refresh.

#include "AMixer.h"
#include "DirectSound.h"
#include "UDevice.h"
#include "UDeviceManager.h"
#include "UDirectSoundRecord.h"
#include "platform/mixer/mixer_pulse.h"
#include "support/recorders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs pactl with the arguments (fixed texts of this test) and returns what it printed; fails the test
// when it fails.
std::string Pactl(const std::string& arguments)
{
    std::string output;
    FILE* pipe = popen(("pactl " + arguments).c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "pactl " << arguments;
        return output;
    }
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    EXPECT_EQ(pclose(pipe), 0) << "pactl " << arguments;
    return output;
}

// The server adds a loaded module's source, and removes an unloaded one's, a moment after it answered.
void WaitUntilSourceListed(const std::string& name, bool listed)
{
    for (int i = 0; i < 100 && (Pactl("list short sources").find(name) != std::string::npos) != listed; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

int SourceCount()
{
    const std::string list = Pactl("list short sources");
    return int(std::count(list.begin(), list.end(), '\n'));
}

class PulseDevices : public ::testing::Test {
protected:
    PulseDevices()
    {
        platform::SetCaptureBackend(&platform::PulseCaptureBackend());
        platform::SetMixerBackend(platform::PulseMixerBackend());
        LoadDirectSound();
    }
    ~PulseDevices() override
    {
        manager.reset();
        if (!module.empty())
            Pactl("unload-module " + module);
        ClearCaptureDeviceList();
        ClearMixerList();
        UnloadDirectSound();
        platform::SetMixerBackend(nullptr);
        platform::SetCaptureBackend(nullptr);
    }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < manager->Count(); ++i)
            names.push_back(manager->Items(i)->Name());
        return names;
    }
    bool Listed(const std::string& name) const
    {
        const auto names = Names();
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    testsupport::MessageQueue window;
    std::unique_ptr<TDeviceManager> manager = std::make_unique<TDeviceManager>(&window);
    std::string module; // a source this test loaded
};

TEST_F(PulseDevices, EverySourceIsADeviceWithItsMixer)
{
    ASSERT_TRUE(manager->Refresh());
    EXPECT_EQ(manager->Count(), SourceCount());
    for (const char* name : {"Tone 440 Hz", "Tone 1000 Hz", "Monitor of Playback"})
        EXPECT_TRUE(Listed(name)) << name;
    const std::vector<std::string> names = Names();
    for (const TDeviceDesc& capture : CaptureDeviceList)
        EXPECT_EQ(std::count(names.begin(), names.end(), capture.Name), 1) << capture.Name;

    for (int i = 0; i < manager->Count(); ++i) {
        const TDevice* device = manager->Items(i);
        const TAudioMixer* mixer = device->Mixer();
        ASSERT_GE(mixer->MixerId(), 0) << device->Name();
        ASSERT_EQ(mixer->WaveInDestination(), 0) << device->Name();
        const std::string target = mixer->Destinations()->Items(0)->LineInfo().Target.szPname;
        EXPECT_EQ(device->Name().rfind(target, 0), 0u) << device->Name() << " / " << target;
    }
    // Each device captures its own source.
    const TDSRecorder* recorder = nullptr;
    for (int i = 0; i < manager->Count(); ++i)
        if (manager->Items(i)->Name() == "Tone 440 Hz")
            recorder = manager->Items(i)->Recorder();
    ASSERT_TRUE(recorder);
    EXPECT_TRUE(window.waitFor([&](const testsupport::PostedMessage& m) {
        return m.message == WM_CAPTURE_LEVEL && m.wParam == reinterpret_cast<uintptr_t>(recorder) && m.lParam > 0;
    }));
}

TEST_F(PulseDevices, SourcesLoadedAndUnloadedShowInTheNextRefresh)
{
    ASSERT_TRUE(manager->Refresh());
    const int count = manager->Count();

    // Nothing changed: the same objects, the same threads still capturing.
    std::vector<const TDevice*> devices;
    std::vector<const TDSRecorder*> recorders;
    for (int i = 0; i < count; ++i) {
        devices.push_back(manager->Items(i));
        recorders.push_back(manager->Items(i)->Recorder());
    }
    EXPECT_FALSE(manager->Refresh());
    ASSERT_EQ(manager->Count(), count);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(manager->Items(i), devices[i]);
        EXPECT_EQ(manager->Items(i)->Recorder(), recorders[i]);
    }
    window.clear();
    EXPECT_TRUE(window.waitFor([&](const testsupport::PostedMessage& m) {
        return m.message == WM_CAPTURE_LEVEL && m.wParam == reinterpret_cast<uintptr_t>(recorders[0]);
    }));

    // A null sink: its monitor is the new source (both servers offer it).
    module = Pactl("load-module module-null-sink sink_name=nv_plugged sink_properties=device.description=Микрофон_USB");
    module.erase(module.find_last_not_of("\n") + 1);
    WaitUntilSourceListed("nv_plugged", true);
    ASSERT_TRUE(manager->Refresh());
    EXPECT_EQ(manager->Count(), count + 1);
    EXPECT_TRUE(Listed("Monitor of Микрофон_USB"));

    Pactl("unload-module " + module);
    module.clear();
    WaitUntilSourceListed("nv_plugged", false);
    ASSERT_TRUE(manager->Refresh());
    EXPECT_EQ(manager->Count(), count);
    EXPECT_FALSE(Listed("Monitor of Микрофон_USB"));
    EXPECT_FALSE(manager->Refresh());
}

} // namespace
