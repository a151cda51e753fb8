#include "record_fixture.h"

#include "UDevicePanel.h"

#include "take/UDevice.h"
#include "mixer/AMixer.h"
#include "take/UDeviceManager.h"
#include "take/UDirectSoundRecord.h"

#include "support/wavfiles.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace recordtest {

RecordTest::RecordTest() : records(RecordsDir)
{
    std::filesystem::create_directory(records);
}

RecordTest::~RecordTest()
{
    Close(); // the window's players go before the factory
}

TfrmMain& RecordTest::OpenWindow()
{
    // A new device manager builds its devices only when the device list changed since the last look.
    ClearCaptureDeviceList();
    ClearMixerList();
    std::vector<int> starts;
    for (const TCard& card : system.cards)
        starts.push_back(card.capture->Starts());
    window = std::make_unique<TfrmMain>(TfrmMainServices{.Shell = &shell, .Players = &players});
    frmMain = window.get();
    errors = std::make_unique<TfrmErrors>(window.get());
    frmErrors = errors.get();
    window->Show();
    ui::TApplication::ProcessMessages();
    for (size_t i = 0; i < system.cards.size(); ++i) {
        VirtualDevice& device = *system.cards[i].capture;
        if (!device.failCreate && !device.failBuffer && !device.failStart) {
            EXPECT_TRUE(device.WaitForStarts(starts[i] + 1)) << device.name;
        }
    }
    return *window;
}

void RecordTest::Tick(std::initializer_list<int> panels)
{
    for (int i : panels)
        window->DevicePanels.at(i)->DeviceBox->SetChecked(true);
}

void RecordTest::Capture(const std::vector<int>& cards, int blocks)
{
    for (int b = 0; b < blocks; ++b)
        for (int i : cards) {
            VirtualDevice& device = *system.cards.at(i).capture;
            const int locks = device.Locks();
            device.Deliver(1);
            ASSERT_TRUE(device.WaitForLocks(locks + 1)) << "card " << i << ", block " << b;
        }
}

bool RecordTest::Resumed(std::initializer_list<int> cards)
{
    // A thread paused while it waited for a block still takes that one: only a second tells.
    for (int i : cards) {
        VirtualDevice& device = *system.cards.at(i).capture;
        for (int block = 0; block < 2; ++block) {
            const int locks = device.Locks();
            device.Deliver(1);
            if (!device.WaitForLocks(locks + 1, 2000))
                return false;
        }
    }
    return true;
}

void RecordTest::Stop(const std::vector<int>& cards, const std::function<void()>& stop)
{
    std::vector<TDSRecorder*> recorders;
    for (int i : cards)
        recorders.push_back(window->DeviceManager->Items(i)->Recorder());
    std::atomic<bool> stopped{false};
    std::jthread feeder([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (size_t k = 0; k < cards.size(); ++k) {
            while (!recorders[k]->FileName().empty() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            system.cards[cards[k]].capture->Deliver(1);
        }
        // Then the clock goes on, as time does while the window waits: a device that delivers no
        // more is waited for only as long as its sound could still come.
        while (!stopped && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            system.capture.Advance(5);
        }
    });
    stop();
    stopped = true;
}

std::vector<std::string> RecordTest::Results() const
{
    std::vector<std::string> names;
    for (const TResultFile& file : window->ResultFiles)
        names.push_back(file.Name);
    return names;
}

std::vector<int16_t> Samples(const std::string& path)
{
    return testsupport::ParseWav(path).samples;
}

int PeakOf(const std::vector<int16_t>& samples)
{
    int peak = 0;
    for (int16_t s : samples)
        peak = std::max(peak, std::abs(int(s)));
    return peak;
}

} // namespace recordtest
