#pragma once
// The application around the window's controls: the object that must exist before any control, the
// message loop, the screen, and the services the engine asks the window for (message boxes, letting
// the window process its pending messages, the media players).

#include "platform/system/media_player.h"

#include <cstdint>
#include <memory>

namespace ui {

class TApplication {
public:
    // The window system's application object with the locale of the program's language (Russian or
    // US English, platform/system/language.h, chosen before) and its playback backend. One per process.
    TApplication(int& argc, char** argv);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Runs the message loop until the last form closes; returns the program's exit code.
    int Run();
    // Handles the messages that are waiting, and those that come within ms milliseconds.
    static void ProcessMessages(int ms = 0);

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};

// The time stamp (milliseconds, on the window system's clock) of the input event (a click, a key)
// being handled; 0 when none is (a timer, the program's own call).
int64_t InputTime();
// The longest time between the two clicks of a double click, as the system has it.
int DoubleClickTime();

// The screen's size in pixels.
int ScreenWidth();
int ScreenHeight();

// Message boxes of the window system (a box asked for by another thread is shown by the window's
// thread while the asking thread waits) and the message pump of long operations: installed for the
// object's lifetime.
class TWindowServices {
public:
    TWindowServices();
    ~TWindowServices();
    TWindowServices(const TWindowServices&) = delete;
    TWindowServices& operator=(const TWindowServices&) = delete;

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};

// The system's media players (WAV and MP3).
std::unique_ptr<platform::MediaPlayerFactory> SystemMediaPlayers();

} // namespace ui
