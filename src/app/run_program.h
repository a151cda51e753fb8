#pragma once
// The program's run: its folders, its language (the setting, else the system's), the capture and
// mixer backends (the sound server's on Linux, WASAPI and the endpoints' volumes on Windows), the
// application with its locale and playback backend, the main window and the hidden errors window, the message loop, and the orderly end.

#include <functional>

class TfrmMain;

// Runs the program until its window is closed; returns the message loop's result. `shown`, when
// given, gets the window once it is shown, before the message loop runs (a benchmark arranges what it
// does there, on the loop's timers).
int RunProgram(int argc, char** argv, const std::function<void(TfrmMain& main)>& shown = {});
