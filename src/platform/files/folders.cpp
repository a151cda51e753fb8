#include "folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace platform {

namespace {

bool IsDir(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Home()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

// An XDG base folder: the variable when it holds an absolute path (relative ones are to be ignored),
// else the default below the home folder.
std::string XdgDir(const char* variable, const std::string& fallback)
{
    const char* value = std::getenv(variable);
    if (value && value[0] == '/')
        return value;
    return Home() + "/" + fallback;
}

// The value of XDG_MUSIC_DIR in a user-dirs file: "$HOME/..." or an absolute path, in double quotes.
std::string MusicDirIn(const std::string& file)
{
    std::ifstream in(file);
    std::string line;
    std::string found;
    while (std::getline(in, line)) {
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, 14, "XDG_MUSIC_DIR=") != 0)
            continue;
        std::string value = line.substr(start + 14);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.starts_with("$HOME"))
            value = Home() + value.substr(5);
        if (value.starts_with('/'))
            found = value;
    }
    while (found.size() > 1 && found.back() == '/')
        found.pop_back();
    return found;
}

} // namespace

std::string MusicDir()
{
    const std::string dir = MusicDirIn(XdgDir("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs");
    return dir.empty() ? Home() + "/Music" : dir;
}

ProgramFolders FindProgramFolders(const std::string& appDir)
{
    ProgramFolders f;
    const std::string helpBeside = appDir + "help/index.html";
    const std::string installedHelp = appDir + "../share/norvane/help/index.html";
    const bool installed = !IsFile(helpBeside) && IsFile(installedHelp);
    f.Help = installed ? installedHelp : helpBeside;
    // An installed program is told by its layout, not by write access alone: the administrator can
    // write to /usr/bin.
    f.Beside = !installed && ::access(appDir.c_str(), W_OK) == 0;
    if (f.Beside) {
        f.Records = appDir + "Records/";
        f.Settings = appDir + "Settings.ini";
        f.ErrorLog = appDir + "Error.log";
    } else {
        f.Records = MusicDir() + "/Norvane/";
        f.Settings = XdgDir("XDG_CONFIG_HOME", ".config") + "/norvane/Settings.ini";
        f.ErrorLog = XdgDir("XDG_STATE_HOME", ".local/state") + "/norvane/Error.log";
    }
    return f;
}

bool ForceDirectories(const std::string& dir)
{
    for (size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        const std::string part = dir.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    return IsDir(dir);
}

} // namespace platform
