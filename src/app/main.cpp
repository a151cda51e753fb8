// Program entry: the program's folders, the capture and mixer backends (the sound server's on Linux,
// WASAPI and the endpoints' volumes on Windows), the application with its locale and playback
// backend, the main window and the hidden errors window, the message loop, and the orderly end.
#include "UErrors.h"
#include "UMain.h"
#include "application.h"

#include "take/DirectSound.h"
#include "platform/files/appdir.h"
#include "platform/capture/capture.h"
#ifdef _WIN32
#include "platform/capture/capture_wasapi.h"
#include "platform/mixer/mixer_win.h"
#else
#include "platform/mixer/mixer_pulse.h"
#endif

int main(int argc, char** argv)
{
    InitAppPaths(platform::AppDir());
#ifdef _WIN32
    platform::SetCaptureBackend(&platform::WasapiCaptureBackend());
    platform::SetMixerBackend(platform::WinMixerBackend());
#else
    platform::SetCaptureBackend(&platform::PulseCaptureBackend());
    platform::SetMixerBackend(platform::PulseMixerBackend());
#endif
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
