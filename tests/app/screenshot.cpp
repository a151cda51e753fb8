// Draws the main window on the current sound server into a PNG file, with the named devices ticked:
//     window_screenshot [--recording] OUT.png "Tone 440 Hz" "Tone 1000 Hz" "Monitor of Pair=stereo"
// A device named with "=" after its name is recorded in that channel mode (mono, stereo, split).
// With --recording, "В один файл" and "Конвертировать в mp3" are chosen and the picture is taken three
// seconds into a recording. The window speaks the language of the locale's variables, as the program
// does (LANG=en_US.UTF-8: English). The window gets a program folder of its own, so no settings, log or
// recordings of a real one are touched; it is removed at the end.
#include "UDevicePanel.h"
#include "UMain.h"
#include "application.h"

#include "take/DirectSound.h"
#include "platform/capture/capture.h"
#include "platform/mixer/mixer_pulse.h"
#include "platform/system/language.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const bool recording = argc > 1 && std::strcmp(argv[1], "--recording") == 0;
    const int first = recording ? 2 : 1; // the picture's file, then the devices
    if (argc <= first) {
        std::fprintf(stderr, "usage: %s [--recording] OUT.png [DEVICE...]\n", argv[0]);
        return 2;
    }
    char folder[] = "/tmp/norvane-screenshot-XXXXXX";
    InitAppPaths(std::string(mkdtemp(folder)) + "/");
    std::filesystem::create_directory(RecordsDir);
    std::vector<std::string> ticked;
    {
        std::ofstream settings(AppDir + "Settings.ini");
        settings << "[Channels]\n";
        for (int i = first + 1; i < argc; ++i) {
            const std::string device = argv[i];
            const size_t mode = device.find('=');
            ticked.push_back(device.substr(0, mode));
            if (mode != std::string::npos)
                settings << device << "\n";
        }
    }
    platform::SetLanguage(platform::SystemLanguage());
    platform::SetCaptureBackend(&platform::PulseCaptureBackend());
    platform::SetMixerBackend(platform::PulseMixerBackend());
    LoadDirectSound();
    ui::TApplication app(argc, argv);
    int result = 0;
    {
        TfrmMain window;
        window.Show();
        // Taller where the panels do not fit, so that every device shows.
        if (!window.DevicePanels.empty()) {
            const ui::TControl& last = *window.DevicePanels.back();
            const int hidden = last.Top() + last.Height() + 4 - window.sbxDevices->Height(); // within its frame
            if (hidden > 0)
                window.Resize(window.Width(), window.Height() + hidden);
        }
        for (const auto& panel : window.DevicePanels)
            for (const std::string& device : ticked)
                if (panel->Caption == device)
                    panel->DeviceBox->SetChecked(true);
        if (recording) {
            window.rbSingleFile->SetChecked(true);
            window.cbMp3->SetChecked(true);
            window.edtFileName->SetText(platform::Language() == "ru" ? "интервью" : "interview");
        }
        ui::TApplication::ProcessMessages(2500); // the level bars come up
        if (recording) {
            window.btnRecord->Click();
            ui::TApplication::ProcessMessages(3300);
        }
        if (!window.SaveImage(argv[first])) {
            std::fprintf(stderr, "cannot write %s\n", argv[first]);
            result = 1;
        }
        if (recording)
            window.btnStopRecord->Click();
    }
    UnloadDirectSound();
    std::filesystem::remove_all(folder);
    return result;
}
