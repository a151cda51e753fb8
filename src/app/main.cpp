// Program entry: the program's folders, the capture and mixer backends of the sound server, the
// locale, the application with its FFmpeg media backend, the main window and the hidden errors
// window, the message loop, and the orderly end.
#include "UErrors.h"
#include "UMain.h"
#include "qt_services.h"

#include "capture/DirectSound.h"
#include "platform/appdir.h"
#include "platform/capture.h"
#include "platform/mixer_pulse.h"

#include <QApplication>
#include <QLocale>
#include <QLoggingCategory>

int main(int argc, char** argv)
{
    InitAppPaths(platform::AppDir());
    platform::SetCaptureBackend(&platform::PulseCaptureBackend());
    platform::SetMixerBackend(platform::PulseMixerBackend());
    LoadDirectSound();
    // Playback needs the FFmpeg media backend, chosen before the application object exists. Its
    // diagnostics (">>>> listing codecs" and the like) stay off the terminal; QT_LOGGING_RULES can
    // bring them back.
    qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    QLoggingCategory::setFilterRules("default.debug=false\nqt.multimedia.ffmpeg*.debug=false");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    int result = 0;
    {
        TQtServices services;
        TfrmMain main;
        frmMain = &main;
        TfrmErrors errors(&main);
        frmErrors = &errors;
        main.show();
        result = app.exec();
        frmErrors = nullptr;
    }
    frmMain = nullptr;
    UnloadDirectSound();
    return result;
}
