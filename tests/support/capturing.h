#pragma once
// A test's capture threads on one capture backend: devices started by name as the window starts its
// ticked ones, and takes handed to them as "Запись" hands them out.

#include "DirectSound.h"
#include "TakeTimeline.h"
#include "UDirectSoundRecord.h"
#include "support/recorders.h"
#include "support/wavfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class CapturingTest : public ::testing::Test {
protected:
    explicit CapturingTest(platform::CaptureBackend& backend)
    {
        platform::SetCaptureBackend(&backend);
        LoadDirectSound();
        RefreshCaptureDeviceList();
    }
    ~CapturingTest() override
    {
        recorders.clear();
        UnloadDirectSound();
        ClearCaptureDeviceList();
        platform::SetCaptureBackend(nullptr);
    }

    // Starts capturing the device of that name (listed anew, so that one plugged in meanwhile is
    // found), ticked as in the window, and waits until it delivers (unless told not to); 16 bits at
    // 44.1 kHz, all channels mixed into one, unless another format or channel mode is asked for.
    TDSRecorder& Start(const std::string& name, bool waitForSound = true, uint32_t rate = 44100, uint16_t bits = 16,
                       TChannelMode mode = TChannelMode::Mono)
    {
        RefreshCaptureDeviceList();
        const auto found = std::find_if(CaptureDeviceList.begin(), CaptureDeviceList.end(),
                                        [&](const TDeviceDesc& d) { return d.Name == name; });
        EXPECT_NE(found, CaptureDeviceList.end()) << "no device " << name;
        guids.push_back(std::make_unique<platform::GUID>(found == CaptureDeviceList.end() ? platform::GUID{}
                                                                                           : found->Guid));
        auto& r = *recorders.emplace_back(std::make_unique<TDSRecorder>());
        r.DeviceGuid = guids.back().get();
        r.NotifyWnd = &window;
        const auto frame = uint16_t(bits / 8);
        r.WaveFormat = {platform::WAVE_FORMAT_PCM, 1, rate, frame * rate, frame, bits, 0};
        r.ChannelMode = mode;
        r.SetTakeReady(true);
        r.Resume();
        if (waitForSound)
            WaitForSound(r, name);
        return r;
    }

    // Fails, naming what the device's thread posted instead, when no level report comes.
    void WaitForSound(TDSRecorder& r, const std::string& name)
    {
        std::string posted;
        const bool delivers = window
                                  .waitFor([&](auto& m) {
                                      if (m.wParam != reinterpret_cast<uintptr_t>(&r))
                                          return false;
                                      if (m.message == WM_CAPTURE_LEVEL)
                                          return true;
                                      posted += " WM_USER+" + std::to_string(m.message - platform::WM_USER) + " (" +
                                                std::to_string(m.lParam) + ")";
                                      return false;
                                  })
                                  .has_value();
        EXPECT_TRUE(delivers) << name << " delivers nothing; its thread "
                              << (r.Finished() ? "has ended" : "still runs") << ", it posted:" << (posted.empty() ? " nothing" : posted);
    }

    std::string File(size_t i) const { return dir.path(std::to_string(i) + ".wav"); }

    // Hands every started device its file File(i) of the take, the first the clock master and the
    // others in the roles their clock domains give them.
    void HandOut(const std::shared_ptr<TTake>& take)
    {
        const std::string masterDomain = recorders.front()->ClockDomain();
        for (size_t i = 0; i < recorders.size(); ++i) {
            TimelineRole role = TimelineRole::Master;
            if (i > 0)
                role = !masterDomain.empty() && recorders[i]->ClockDomain() == masterDomain
                           ? TimelineRole::SharesMasterClock
                           : TimelineRole::OwnClock;
            recorders[i]->SetFileName(File(i), take, role);
        }
    }

    // Ends the take for the devices still recording and waits until their files are finished.
    void EndTake(TTake& take)
    {
        take.End(platform::MonotonicQpc());
        for (auto& r : recorders)
            r->SetFileName("");
        for (size_t i = 0; i < recorders.size(); ++i) {
            for (int wait = 0; wait < 100 && !recorders[i]->OpenFileName().empty(); ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_EQ(recorders[i]->OpenFileName(), "") << "file " << i << " is still open";
        }
    }

    MessageQueue window;
    TempDir dir;
    std::vector<std::unique_ptr<platform::GUID>> guids;
    std::vector<std::unique_ptr<TDSRecorder>> recorders;
};

} // namespace testsupport
