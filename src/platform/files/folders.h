#pragma once
// Where the program keeps its files. A copy that runs from a folder the user can write to (the build
// tree, a portable copy) keeps everything beside itself, its help pages in "help/" there. An installed
// program (the program in <prefix>/bin, its help pages in <prefix>/share/norvane/help and none beside
// it), or a copy in a folder the user cannot write to, follows the desktop's folders: recordings in
// the user's music folder under "Norvane/", the settings in $XDG_CONFIG_HOME/norvane/ (default
// ~/.config), the error log in $XDG_STATE_HOME/norvane/ (default ~/.local/state).
// On Windows (folders_win.cpp) a portable copy keeps "Records\", "Settings.ini" and "Error.log"
// beside itself and an installed copy (folders_win.h) uses the user's Music folder under "Norvane\",
// %APPDATA%\Norvane\Settings.ini and %LOCALAPPDATA%\Norvane\Error.log.

#include <string>

namespace platform {

struct ProgramFolders {
    bool Beside = true;      // everything beside the program
    std::string Records;     // the default folder of recordings, with a trailing "/"
    std::string Settings;    // the settings file
    std::string ErrorLog;    // the error log
    std::string Help;        // the help's start page
};

// The folders of the program in appDir (with a trailing "/"), from the environment of the process.
ProgramFolders FindProgramFolders(const std::string& appDir);

// The user's music folder: XDG_MUSIC_DIR from the user-dirs file in the configuration folder, else
// ~/Music. No trailing "/".
std::string MusicDir();

// Creates the folder and any missing parents; true when the folder exists afterwards.
bool ForceDirectories(const std::string& dir);

} // namespace platform
