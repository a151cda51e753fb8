// Program entry: the program's folders, the capture and mixer backends of the sound server, the
// application with its locale and playback backend, the main window and the hidden errors window,
// the message loop, and the orderly end.
#include "UErrors.h"
#include "UMain.h"
#include "application.h"

#include "capture/DirectSound.h"
#include "platform/appdir.h"
#include "platform/capture.h"
#include "platform/mixer_pulse.h"

int main(int argc, char** argv)
{
    InitAppPaths(platform::AppDir());
    platform::SetCaptureBackend(&platform::PulseCaptureBackend());
    platform::SetMixerBackend(platform::PulseMixerBackend());
    LoadDirectSound();
    ui::TApplication app(argc, argv);
    int result = 0;
    {
        ui::TWindowServices services;
        TfrmMain main;
        frmMain = &main;
        TfrmErrors errors(&main);
        frmErrors = &errors;
        main.Show();
        result = app.Run();
        frmErrors = nullptr;
    }
    frmMain = nullptr;
    UnloadDirectSound();
    return result;
}
