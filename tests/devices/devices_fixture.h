#pragma once
// What the device tests on the virtual backends share: capture devices and mixer devices declared by
// the test, the capture library loaded from them, a window that queues what the capture threads post.

#include "AMixer.h"
#include "DirectSound.h"
#include "UDevice.h"
#include "UDeviceManager.h"
#include "UDirectSoundRecord.h"
#include "platform/capture/capture_virtual.h"
#include "platform/mixer/mixer_virtual.h"
#include "support/recorders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The virtual mixers, counting the calls that count or open mixer devices. With vanishAfter set, the
// last mixer device is gone from the count after that many counts, as when it is unplugged while the
// devices are being built.
class ObservedMixers : public platform::VirtualMixerBackend {
public:
    std::atomic<int> counts{0};
    std::atomic<int> opens{0};
    int vanishAfter = -1;

    unsigned numDevs() override
    {
        const unsigned all = VirtualMixerBackend::numDevs();
        return ++counts > vanishAfter && vanishAfter >= 0 ? all - 1 : all;
    }
    int open(platform::MixerHandle& handle, unsigned id, platform::WindowHandle callback) override
    {
        ++opens;
        return VirtualMixerBackend::open(handle, id, callback);
    }
};

// The message of the Exception that f throws; empty when it throws none.
template <class F>
std::string ErrorOf(F f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.message();
    }
    return "";
}

class DevicesTest : public ::testing::Test {
protected:
    DevicesTest()
    {
        platform::SetMixerBackend(mixers);
        LoadDirectSound();
    }
    ~DevicesTest() override
    {
        manager.reset();
        ClearCaptureDeviceList();
        ClearMixerList();
        UnloadDirectSound();
        platform::SetMixerBackend(nullptr);
    }

    // A capture device with a steady tone.
    std::shared_ptr<platform::VirtualDevice> AddCapture(const std::string& name)
    {
        return capture.AddDevice(name, platform::VirtualCapture::Tone(440, 8000));
    }
    // A mixer device whose recording destination records from the device named target.
    void AddMixer(const std::string& target)
    {
        platform::MixerTree& tree = mixers->addMixer(platform::MixerTree({.szPname = target}));
        tree.addDestination({.dwComponentType = platform::MIXERLINE_COMPONENTTYPE_DST_WAVEIN,
                             .cChannels = 1, .szName = "Запись", .Target = {target}});
    }

    // Capture devices "A" and "B" with their mixers, made devices by a first refresh whose threads run.
    std::pair<std::shared_ptr<platform::VirtualDevice>, std::shared_ptr<platform::VirtualDevice>> RunAB()
    {
        auto a = AddCapture("A");
        auto b = AddCapture("B");
        AddMixer("A");
        AddMixer("B");
        EXPECT_TRUE(manager->Refresh());
        EXPECT_TRUE(a->WaitForStarts(1));
        EXPECT_TRUE(b->WaitForStarts(1));
        return {a, b};
    }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < manager->Count(); ++i)
            names.push_back(manager->Items(i)->Name());
        return names;
    }
    std::vector<TDevice*> Devices() const
    {
        std::vector<TDevice*> devices;
        for (int i = 0; i < manager->Count(); ++i)
            devices.push_back(manager->Items(i));
        return devices;
    }

    platform::VirtualCapture capture;
    std::shared_ptr<ObservedMixers> mixers = std::make_shared<ObservedMixers>();
    testsupport::MessageQueue window;
    std::unique_ptr<TDeviceManager> manager = std::make_unique<TDeviceManager>(&window);
};
