// Draws the main window on the current sound server into a PNG file, with the named devices ticked:
//     window_screenshot OUT.png "Tone 440 Hz" "Tone 1000 Hz"
// The window gets a program folder of its own, so no settings or log of a real one are touched.
#include "UDevicePanel.h"
#include "UMain.h"

#include "capture/DirectSound.h"
#include "platform/capture.h"
#include "platform/mixer_pulse.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png [DEVICE...]\n", argv[0]);
        return 2;
    }
    char folder[] = "/tmp/norvane-screenshot-XXXXXX";
    InitAppPaths(std::string(mkdtemp(folder)) + "/");
    platform::SetCaptureBackend(&platform::PulseCaptureBackend());
    platform::SetMixerBackend(platform::PulseMixerBackend());
    LoadDirectSound();
    QApplication app(argc, argv);
    int result = 0;
    {
        TfrmMain window;
        window.show();
        for (const auto& panel : window.DevicePanels)
            for (int i = 2; i < argc; ++i)
                if (panel->Caption == argv[i])
                    panel->DeviceBox->setChecked(true);
        // Long enough for the level bars to show the devices' levels.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 2500)
            app.processEvents(QEventLoop::AllEvents, 50);
        if (!window.grab().save(argv[1])) {
            std::fprintf(stderr, "cannot write %s\n", argv[1]);
            result = 1;
        }
    }
    UnloadDirectSound();
    std::filesystem::remove_all(folder);
    return result;
}
