// Records one capture device of the sound server into a WAV file until it is killed: the test of a
// recording cut off. Usage: capture_record_helper "<device name>" <file>
#include "DirectSound.h"
#include "UDirectSoundRecord.h"

#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DEVICE FILE\n", argv[0]);
        return 2;
    }
    platform::SetCaptureBackend(&platform::PulseCaptureBackend());
    LoadDirectSound();
    RefreshCaptureDeviceList();
    for (const TDeviceDesc& d : CaptureDeviceList) {
        if (d.Name != argv[1])
            continue;
        TDSRecorder recorder;
        recorder.DeviceGuid = &d.Guid;
        recorder.WaveFormat = {platform::WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
        recorder.SetFileName(argv[2]);
        recorder.Resume();
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    std::fprintf(stderr, "no device \"%s\"\n", argv[1]);
    return 1;
}
