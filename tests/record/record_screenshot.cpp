// Draws the main window recording from two devices into a PNG file (the README's picture):
//     record_screenshot OUT.png "Tone 440 Hz" "Tone 1000 Hz"
// The devices are ticked, "В один файл" and "Конвертировать в mp3" chosen, and the picture taken three
// seconds into the recording. The window gets a program folder of its own, removed at the end.
#include "UDevicePanel.h"
#include "UMain.h"

#include "capture/DirectSound.h"
#include "platform/capture.h"
#include "platform/mixer_pulse.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

void Run(QApplication& app, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        app.processEvents(QEventLoop::AllEvents, 50);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png [DEVICE...]\n", argv[0]);
        return 2;
    }
    char folder[] = "/tmp/norvane-screenshot-XXXXXX";
    InitAppPaths(std::string(mkdtemp(folder)) + "/");
    std::filesystem::create_directory(RecordsDir);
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
        window.rbSingleFile->setChecked(true);
        window.cbMp3->setChecked(true);
        window.edtFileName->setText("интервью");
        Run(app, 2500); // the level bars come up
        window.btnRecord->click();
        Run(app, 3300);
        if (!window.grab().save(argv[1])) {
            std::fprintf(stderr, "cannot write %s\n", argv[1]);
            result = 1;
        }
        window.btnStopRecord->click();
    }
    UnloadDirectSound();
    std::filesystem::remove_all(folder);
    return result;
}
