// Records capture devices of the sound server into WAV files, for the tests that must stop or kill the
// recording process itself.
//
//   capture_record_helper DEVICE FILE
//       records the device, without a take, until it is killed;
//   capture_record_helper --take SECONDS DEVICE FILE [DEVICE FILE...]
//       records the devices as one take of SECONDS (the first device the master, as the window does),
//       finishes the files and ends; every loss a thread reports goes to stdout as "lost NAME MS".
#include "DirectSound.h"
#include "TakeTimeline.h"
#include "UDirectSoundRecord.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

class LossPrinter : public platform::MessageTarget {
public:
    void post(uint32_t message, uintptr_t, intptr_t lParam) override
    {
        if (message == WM_CAPTURE_LOST)
            std::printf("lost %ld\n", long(lParam));
        else if (message == WM_CAPTURE_ERROR)
            std::printf("error %ld\n", long(lParam));
        std::fflush(stdout);
    }
};

const TDeviceDesc* Find(const std::string& name)
{
    for (const TDeviceDesc& d : CaptureDeviceList)
        if (d.Name == name)
            return &d;
    std::fprintf(stderr, "no device \"%s\"\n", name.c_str());
    return nullptr;
}

std::unique_ptr<TDSRecorder> Recorder(const TDeviceDesc& device, platform::WindowHandle window)
{
    auto recorder = std::make_unique<TDSRecorder>();
    recorder->DeviceGuid = &device.Guid;
    recorder->WaveFormat = {platform::WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
    recorder->NotifyWnd = window;
    return recorder;
}

int Take(double seconds, const std::vector<std::pair<const TDeviceDesc*, std::string>>& devices)
{
    LossPrinter printer;
    std::vector<std::unique_ptr<TDSRecorder>> recorders;
    for (const auto& [device, file] : devices) {
        recorders.push_back(Recorder(*device, &printer));
        recorders.back()->SetTakeReady(true);
        recorders.back()->Resume();
    }
    for (auto& r : recorders)
        while (!r->Capturing() && !r->Finished())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::seconds(1)); // the clocks settle, as in an idle window
    const auto take = std::make_shared<TTake>();
    const std::string masterDomain = recorders[0]->ClockDomain();
    for (size_t i = 0; i < recorders.size(); ++i) {
        TimelineRole role = TimelineRole::Master;
        if (i > 0)
            role = !masterDomain.empty() && recorders[i]->ClockDomain() == masterDomain ? TimelineRole::SharesMasterClock
                                                                                     : TimelineRole::OwnClock;
        recorders[i]->SetFileName(devices[i].second, take, role);
    }
    take->Begin(platform::MonotonicQpc());
    std::printf("started\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    take->End(platform::MonotonicQpc());
    for (auto& r : recorders)
        r->SetFileName("");
    for (auto& r : recorders)
        for (int i = 0; i < 100 && !r->OpenFileName().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    recorders.clear(); // every message is posted before the printer goes
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const bool take = argc >= 5 && std::string(argv[1]) == "--take" && argc % 2 == 1;
    if (argc != 3 && !take) {
        std::fprintf(stderr, "usage: %s DEVICE FILE | --take SECONDS DEVICE FILE [DEVICE FILE...]\n", argv[0]);
        return 2;
    }
    platform::SetCaptureBackend(&platform::PulseCaptureBackend());
    LoadDirectSound();
    RefreshCaptureDeviceList();
    if (take) {
        std::vector<std::pair<const TDeviceDesc*, std::string>> devices;
        for (int i = 3; i < argc; i += 2) {
            const TDeviceDesc* device = Find(argv[i]);
            if (!device)
                return 1;
            devices.push_back({device, argv[i + 1]});
        }
        return Take(std::atof(argv[2]), devices);
    }
    const TDeviceDesc* device = Find(argv[1]);
    if (!device)
        return 1;
    const auto recorder = Recorder(*device, nullptr);
    recorder->SetFileName(argv[2]);
    recorder->Resume();
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}
