// The device manager on the virtual backends: pairing capture devices with mixers by name, following
// plugging, leaving the running devices alone when nothing changed, ending the devices it took out
// with their files whole, and keeping the ticks of devices that went away.

#include "devices_fixture.h"
#include "support/wavfiles.h"

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <ostream>
#include <thread>

namespace {

TEST_F(DevicesTest, FirstRefreshBuildsADevicePerPairedCaptureDevice)
{
    const auto usb = AddCapture("Микрофон (USB Audio)");
    const auto line = AddCapture("Line In");
    AddMixer("Line In");
    AddMixer("МИКРОФОН (USB Audio)");

    EXPECT_EQ(manager->Count(), 0);
    ASSERT_TRUE(manager->Refresh());
    ASSERT_EQ(manager->Count(), 2);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Line In", "Микрофон (USB Audio)"}));
    EXPECT_EQ(manager->Items(0)->Guid(), line->guid);
    EXPECT_EQ(manager->Items(1)->Guid(), usb->guid);
    EXPECT_EQ(manager->Items(0)->Mixer()->MixerId(), 0);
    EXPECT_EQ(manager->Items(1)->Mixer()->MixerId(), 1);
    EXPECT_EQ(manager->Items(-1), nullptr);
    EXPECT_EQ(manager->Items(2), nullptr);

    // Both capture threads run and report to the window.
    ASSERT_TRUE(usb->WaitForStarts(1));
    ASSERT_TRUE(line->WaitForStarts(1));
    usb->Deliver(1);
    const auto level = window.waitFor(WM_CAPTURE_LEVEL);
    ASSERT_TRUE(level);
    EXPECT_EQ(level->wParam, reinterpret_cast<uintptr_t>(manager->Items(1)->Recorder()));
}

TEST_F(DevicesTest, FirstRefreshWithoutCaptureDevicesChangesNothing)
{
    AddMixer("Mic");
    EXPECT_FALSE(manager->Refresh());
    EXPECT_EQ(manager->Count(), 0);
    EXPECT_EQ(manager->Items(0), nullptr);
    EXPECT_EQ(mixers->opens, 0);
}

// Which capture device each mixer gets: the one of the mixer's name, else the first whose name begins
// with the mixer's name, in the order of the mixers.
struct PairingCase {
    const char* name;
    std::vector<std::string> captures;
    std::vector<std::string> mixers; // the names their recording destinations record from
    std::vector<std::pair<int, int>> devices; // (capture device, mixer device) of each device, in order
    friend void PrintTo(const PairingCase& c, std::ostream* out) { *out << c.name; }
};

class PairingTest : public DevicesTest, public ::testing::WithParamInterface<PairingCase> {};

TEST_P(PairingTest, PairsByNamePrefixInMixerOrder)
{
    const PairingCase& c = GetParam();
    std::vector<std::shared_ptr<platform::VirtualDevice>> captures;
    for (const auto& name : c.captures)
        captures.push_back(AddCapture(name));
    for (const auto& name : c.mixers)
        AddMixer(name);

    EXPECT_EQ(manager->Refresh(), !c.captures.empty());
    ASSERT_EQ(manager->Count(), int(c.devices.size()));
    for (int i = 0; i < manager->Count(); ++i) {
        const auto [captureIndex, mixerId] = c.devices[i];
        EXPECT_EQ(manager->Items(i)->Name(), c.captures[captureIndex]) << i;
        EXPECT_EQ(manager->Items(i)->Guid(), captures[captureIndex]->guid) << i;
        EXPECT_EQ(manager->Items(i)->Mixer()->MixerId(), mixerId) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, PairingTest, ::testing::Values(
    PairingCase{"CaptureWithoutMixer", {"Микрофон (USB)", "Line In"}, {"МИКРОФОН"}, {{0, 0}}},
    PairingCase{"MixerNameLongerThanCaptureName", {"Mic"}, {"Microphone"}, {}},
    PairingCase{"MixerWithoutCapture", {}, {"Mic"}, {}},
    // Two identical cards: both mixers pair with the first capture device; the second gets none.
    PairingCase{"TwoMixersOnOneCapture", {"Card In", "Card In"}, {"Card", "Card"}, {{0, 0}, {0, 1}}},
    // A blank recording destination is listed as "NoName" and pairs only with a name of those letters.
    PairingCase{"NoName", {"Mic", "NoName device", "No name"}, {"  "}, {{1, 0}}},
    // Sources that share a description are numbered by the platform: a whole name goes before a prefix.
    PairingCase{"WholeNameBeforePrefix", {"USB Mic (2)", "USB Mic"}, {"USB Mic", "USB Mic (2)"}, {{1, 0}, {0, 1}}},
    PairingCase{"OrderFollowsMixers", {"Webcam", "Line In", "Mic"}, {"Mic", "Webcam", "Line"}, {{2, 0}, {0, 1}, {1, 2}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A second refresh after the capture devices were replaced: every device of the first list is
// unplugged and the second list plugged in (new ids). The devices are rebuilt exactly when the set of
// names changed; otherwise the running ones stay, with their old ids.
struct ChangeCase {
    const char* name;
    std::vector<std::string> before;
    std::vector<std::string> after;
    bool rebuilt;
    std::vector<std::string> devices; // after the second refresh
    friend void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }
};

class ChangeTest : public DevicesTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangeTest, RebuildsWhenTheNamesChanged)
{
    const ChangeCase& c = GetParam();
    for (const char* name : {"A", "B", "C", "микрофон"})
        AddMixer(name);
    std::vector<std::shared_ptr<platform::VirtualDevice>> plugged;
    for (const auto& name : c.before)
        plugged.push_back(AddCapture(name));
    ASSERT_TRUE(manager->Refresh());
    const std::vector<TDevice*> devices = Devices();
    std::vector<platform::GUID> guids;
    for (TDevice* device : devices)
        guids.push_back(device->Guid());
    const int counts = mixers->counts, opens = mixers->opens;

    for (const auto& device : plugged)
        device->Unplug();
    for (const auto& name : c.after)
        AddCapture(name);

    EXPECT_EQ(manager->Refresh(), c.rebuilt);
    EXPECT_EQ(Names(), c.devices);
    if (!c.rebuilt) {
        EXPECT_EQ(Devices(), devices);
        for (size_t i = 0; i < devices.size(); ++i)
            EXPECT_EQ(devices[i]->Guid(), guids[i]);
        EXPECT_EQ(mixers->counts, counts);
        EXPECT_EQ(mixers->opens, opens);
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, ChangeTest, ::testing::Values(
    ChangeCase{"SameNamesInAnotherOrder", {"A", "B"}, {"B", "A"}, false, {"A", "B"}},
    ChangeCase{"SameNamesInAnotherCase", {"Микрофон", "B"}, {"B", "МИКРОФОН"}, false, {"B", "Микрофон"}},
    ChangeCase{"AB_to_AA", {"A", "B"}, {"A", "A"}, false, {"A", "B"}},
    ChangeCase{"AA_to_AB", {"A", "A"}, {"A", "B"}, true, {"A", "B"}},
    ChangeCase{"OnePluggedIn", {"A"}, {"A", "C"}, true, {"A", "C"}},
    ChangeCase{"OneUnplugged", {"A", "B"}, {"B"}, true, {"B"}},
    ChangeCase{"AllUnplugged", {"A", "B"}, {}, true, {}},
    ChangeCase{"OneReplaced", {"A", "B"}, {"A", "C"}, true, {"A", "C"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DevicesTest, RefreshWithoutChangeLeavesThreadsAndMixersAlone)
{
    const auto [a, b] = RunAB();
    const std::vector<TDevice*> devices = Devices();
    const TDSRecorder* recorder = devices[0]->Recorder();
    const int counts = mixers->counts, opens = mixers->opens;

    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(manager->Refresh());

    EXPECT_EQ(Devices(), devices);
    EXPECT_EQ(devices[0]->Recorder(), recorder);
    EXPECT_EQ(mixers->counts, counts);
    EXPECT_EQ(mixers->opens, opens);
    EXPECT_EQ(a->Starts(), 1); // no capture buffer was made anew
    EXPECT_EQ(b->Starts(), 1);
    a->Deliver(1);             // and the thread still runs
    const auto level = window.waitFor(WM_CAPTURE_LEVEL);
    ASSERT_TRUE(level);
    EXPECT_EQ(level->wParam, reinterpret_cast<uintptr_t>(recorder));
}

// The sound server went away and came back with the same devices: the names are the same, but the
// devices whose threads lost their device are built anew, and capture again.
TEST_F(DevicesTest, ADeviceThatWasLostIsBuiltAnewThoughItsNameIsBack)
{
    const auto [a, b] = RunAB();
    TDSRecorder* lost = manager->Items(0)->Recorder();
    a->Lose();
    lost->WaitFor();
    ASSERT_TRUE(manager->Refresh());
    ASSERT_EQ(Names(), (std::vector<std::string>{"A", "B"}));
    ASSERT_TRUE(a->WaitForStarts(2));
    window.clear();
    a->Deliver(1);
    const auto level = window.waitFor(WM_CAPTURE_LEVEL);
    ASSERT_TRUE(level);
    EXPECT_EQ(level->wParam, reinterpret_cast<uintptr_t>(manager->Items(0)->Recorder()));
    EXPECT_FALSE(manager->Refresh());
}

// Mixers whose first device goes away after some counts: later counts miss it, and every id names the
// device that followed it.
class ShiftingMixers : public platform::VirtualMixerBackend {
public:
    int countsLeft = -1; // until the first device goes; -1: never
    unsigned numDevs() override
    {
        gone_ = gone_ || countsLeft-- == 0;
        return VirtualMixerBackend::numDevs() - (gone_ ? 1 : 0);
    }
    int open(platform::MixerHandle& handle, unsigned id, platform::WindowHandle callback) override
    {
        return VirtualMixerBackend::open(handle, id + (gone_ ? 1 : 0), callback);
    }
    int devCaps(unsigned id, platform::MixerCaps& caps) override
    {
        return VirtualMixerBackend::devCaps(id + (gone_ ? 1 : 0), caps);
    }

private:
    bool gone_ = false;
};

// A mixer device goes away between the mixer list and the devices built from it: no device gets the
// mixer of its neighbour; the next refresh pairs what is left.
TEST_F(DevicesTest, AMixerIdThatMovedToANeighbourIsNoPairing)
{
    auto shifting = std::make_shared<ShiftingMixers>();
    for (const char* name : {"A", "B"}) {
        AddCapture(name);
        platform::MixerTree& tree = shifting->addMixer(platform::MixerTree({.szPname = name}));
        tree.addDestination({.dwComponentType = platform::MIXERLINE_COMPONENTTYPE_DST_WAVEIN, .cChannels = 1,
                             .szName = "Запись", .Target = {name}});
    }
    platform::SetMixerBackend(shifting);
    shifting->countsLeft = 1; // the list counts both, the first device's mixer finds one
    EXPECT_EQ(ErrorOf([&] { manager->Refresh(); }), "UDeviceManager.@82-287@: Operation aborted");
    const auto pairedRight = [&] {
        for (int i = 0; i < manager->Count(); ++i)
            EXPECT_EQ(RecordingDeviceName(*manager->Items(i)->Mixer()), manager->Items(i)->Name());
    };
    pairedRight();
    EXPECT_TRUE(manager->Refresh());
    EXPECT_EQ(Names(), std::vector<std::string>{"B"});
    pairedRight();
    manager.reset();
    platform::SetMixerBackend(mixers);
}

TEST_F(DevicesTest, RebuildFinishesTheFilesBeingWritten)
{
    testsupport::TempDir dir;
    const auto [a, b] = RunAB();
    manager->Items(0)->Recorder()->SetFileName(dir.path("a.wav"));
    manager->Items(1)->Recorder()->SetFileName(dir.path("b.wav"));
    for (int block = 1; block <= 2; ++block) {
        a->Deliver(1);
        b->Deliver(1);
        ASSERT_TRUE(a->WaitForLocks(block));
        ASSERT_TRUE(b->WaitForLocks(block));
    }

    b->Unplug();
    ASSERT_TRUE(manager->Refresh());
    EXPECT_EQ(Names(), std::vector<std::string>{"A"});
    // The threads of the devices taken out end off the caller's thread; the manager's end waits for them.
    manager.reset();
    for (const char* file : {"a.wav", "b.wav"})
        EXPECT_EQ(testsupport::ParseWav(dir.path(file)).dataSize, 2 * CaptureBlockBytes) << file;
}

TEST_F(DevicesTest, MixerVanishedWhileBuildingEndsRefreshOnTheTrail)
{
    AddCapture("A");
    AddCapture("B");
    AddMixer("A");
    AddMixer("B");
    // The mixer list sees both mixer devices, the first device too; the second device finds one.
    mixers->vanishAfter = 2;
    EXPECT_EQ(ErrorOf([&] { manager->Refresh(); }),
              "UDeviceManager.@82-287@: UDevice.@74-749@: Operation aborted");
    EXPECT_EQ(Names(), std::vector<std::string>{"A"}); // the devices made before stay

    // The mixer is back: the next refresh completes the rebuild, though the capture devices are the same.
    mixers->vanishAfter = -1;
    EXPECT_TRUE(manager->Refresh());
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B"}));
    EXPECT_FALSE(manager->Refresh());
}

TEST_F(DevicesTest, EnumerationFailureEndsRefreshOnTheTrailAndKeepsTheDevices)
{
    const auto a = AddCapture("A");
    AddMixer("A");
    ASSERT_TRUE(manager->Refresh());
    TDevice* device = manager->Items(0);
    ASSERT_TRUE(a->WaitForStarts(1)); // the thread is done with the library's entry points

    UnloadDirectSound();
    capture.missingEnumerate = true;
    LoadDirectSound();
    EXPECT_EQ(ErrorOf([&] { manager->Refresh(); }).rfind("UDeviceManager.@82-287@: UDirectSoundRecord.@85-280@: ", 0), 0u);
    EXPECT_EQ(manager->Items(0), device);

    // The list the next refresh compares with was emptied: it rebuilds.
    UnloadDirectSound();
    capture.missingEnumerate = false;
    LoadDirectSound();
    EXPECT_TRUE(manager->Refresh());
    EXPECT_EQ(Names(), std::vector<std::string>{"A"});
}

TEST_F(DevicesTest, SuspendAllPausesEveryThreadUntilResumeAll)
{
    const auto [a, b] = RunAB();
    manager->SuspendAll();
    manager->SuspendAll(); // a switch, not a counter
    // A thread caught waiting for a block may still handle the blocks complete at that wake-up; then
    // it stops: what comes later is not taken.
    const auto deliverFour = [&] {
        for (int i = 0; i < 4; ++i) {
            a->Deliver(1);
            b->Deliver(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    };
    deliverFour();
    const int pausedA = a->Locks(), pausedB = b->Locks();
    deliverFour();
    EXPECT_EQ(a->Locks(), pausedA);
    EXPECT_EQ(b->Locks(), pausedB);

    manager->ResumeAll();
    const int locksA = a->Locks(), locksB = b->Locks();
    a->Deliver(1);
    b->Deliver(1);
    EXPECT_TRUE(a->WaitForLocks(locksA + 1));
    EXPECT_TRUE(b->WaitForLocks(locksB + 1));
}

} // namespace

// The ticks the window keeps across rebuilds: a ticked device that went away is ticked again when a
// device of its name comes back, after any number of rebuilds, unless the user changed the selection.
class TickMemoryTest : public DevicesTest {
protected:
    static std::vector<std::u32string> Keys(std::initializer_list<const char*> names)
    {
        std::vector<std::u32string> keys;
        for (const char* name : names)
            keys.push_back(DeviceNameKey(name));
        return keys;
    }
    // What the window ticks after a rebuild, sorted: the ticks it had, as the manager keeps them.
    std::vector<std::u32string> TicksAfterRebuild(std::initializer_list<const char*> tickedBefore)
    {
        EXPECT_TRUE(manager->Refresh());
        std::vector<std::u32string> ticks = manager->KeepTicks(Keys(tickedBefore));
        std::sort(ticks.begin(), ticks.end());
        return ticks;
    }
    std::vector<std::shared_ptr<platform::VirtualDevice>> RunABC()
    {
        std::vector<std::shared_ptr<platform::VirtualDevice>> devices;
        for (const char* name : {"A", "B", "Микрофон C"}) {
            devices.push_back(AddCapture(name));
            AddMixer(name);
        }
        EXPECT_TRUE(manager->Refresh());
        return devices;
    }
};

TEST_F(TickMemoryTest, AReplugTicksTheDeviceAgainAfterAnyNumberOfRebuilds)
{
    const auto devices = RunABC();
    devices[2]->Unplug();
    EXPECT_EQ(TicksAfterRebuild({"A", "Микрофон C"}), Keys({"A", "Микрофон C"}));
    AddCapture("D"); // another device comes meanwhile: a rebuild that C is not part of
    AddMixer("D");
    EXPECT_EQ(TicksAfterRebuild({"A"}), Keys({"A", "Микрофон C"}));
    devices[2]->Plug();
    EXPECT_EQ(TicksAfterRebuild({"A"}), Keys({"A", "Микрофон C"}));
    // Back and shown: from now on its own box keeps its tick, or not.
    devices[2]->Unplug();
    EXPECT_EQ(TicksAfterRebuild({"A"}), Keys({"A"}));
    devices[2]->Plug();
    EXPECT_EQ(TicksAfterRebuild({"A"}), Keys({"A"}));
}

TEST_F(TickMemoryTest, AServerRestartTicksEveryDeviceAgainAsItComesBack)
{
    const auto devices = RunABC();
    for (const auto& device : devices) {
        device->Lose();
        device->Unplug();
    }
    EXPECT_EQ(TicksAfterRebuild({"B", "Микрофон C"}), Keys({"B", "Микрофон C"}));
    EXPECT_EQ(manager->Count(), 0);
    devices[2]->Plug(); // the devices come back one by one
    EXPECT_EQ(TicksAfterRebuild({}), Keys({"B", "Микрофон C"}));
    devices[0]->Plug();
    devices[1]->Plug();
    EXPECT_EQ(TicksAfterRebuild({"Микрофон C"}), Keys({"B", "Микрофон C"}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "Микрофон C"}));
}

TEST_F(TickMemoryTest, ASelectionChangedMeanwhileForgetsTheDevicesThatWentAway)
{
    const auto devices = RunABC();
    devices[2]->Unplug();
    EXPECT_EQ(TicksAfterRebuild({"A", "Микрофон C"}), Keys({"A", "Микрофон C"}));
    manager->SelectionChanged(); // the user ticked B
    devices[2]->Plug();
    EXPECT_EQ(TicksAfterRebuild({"A", "B"}), Keys({"A", "B"}));
}
