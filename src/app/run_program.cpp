/*
 * Sets up the process-wide paths, language and backends, then builds the windows in an inner block
 * and runs the message loop there. Leaving the block destroys the errors window, the main window
 * and the window services, in that order, before UnloadDirectSound runs. The application object is
 * declared outside the block and so outlives them all.
 */
#include "run_program.h"

#include "IniFile.h"
#include "UErrors.h"
#include "UMain.h"
#include "application.h"

#include "take/DirectSound.h"
#include "platform/files/appdir.h"
#include "platform/capture/capture.h"
#include "platform/system/language.h"
#ifdef _WIN32
#include "platform/capture/capture_wasapi.h"
#include "platform/mixer/mixer_win.h"
#else
#include "platform/mixer/mixer_pulse.h"
#endif

int RunProgram(int argc, char** argv, const std::function<void(TfrmMain& main)>& shown)
{
    InitAppPaths(platform::AppDir());
    platform::SetLanguage(platform::StartupLanguage(TIniFile(SettingsFile).ReadString("Settings", "Language", ""),
                                                    platform::SystemLanguage()));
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
        if (shown)
            shown(main);
        result = app.Run();
        // Cleared while errors still exists; frmMain stays set during the destruction of both
        // windows.
        frmErrors = nullptr;
    }
    frmMain = nullptr;
    UnloadDirectSound();
    return result;
}
