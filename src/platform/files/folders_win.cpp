#include "folders.h"
#include "files.h"
#include "folders_win.h"
#include "platform/system/utf16_win.h"

#include <windows.h>
#include <shlobj.h>

namespace platform {

namespace {

// A known folder of the user (FOLDERID_...), without a trailing separator; empty when Windows has none.
std::string KnownFolder(REFKNOWNFOLDERID id)
{
    wchar_t* path = nullptr;
    std::string folder;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, &path)))
        folder = Utf8(path);
    ::CoTaskMemFree(path);
    return folder;
}

std::string WithoutTrailingSeparator(std::string folder)
{
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/') && !IsRootFolder(folder))
        folder.pop_back();
    return folder;
}

// The folder the installer put the program into, from its uninstall entry (the machine's or the
// user's); empty when the program was not installed.
std::string InstallLocation(HKEY root)
{
    wchar_t value[MAX_PATH * 2] = {};
    DWORD size = sizeof value - sizeof(wchar_t);
    if (::RegGetValueW(root, Utf16(UninstallKey).c_str(), L"InstallLocation", RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS)
        return {};
    return Utf8(value);
}

} // namespace

bool IsInstalledIn(const std::string& appDir)
{
    const std::string dir = WithoutTrailingSeparator(appDir);
    for (const HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        const std::string location = WithoutTrailingSeparator(InstallLocation(root));
        if (!location.empty() && SameFileName(location, dir))
            return true;
    }
    return false;
}

std::string MusicDir()
{
    return KnownFolder(FOLDERID_Music);
}

ProgramFolders FindProgramFolders(const std::string& appDir)
{
    ProgramFolders f;
    f.Help = appDir + "help\\index.html";
    // Installed or portable by how the program came there, not by write access: Wine lets a
    // program write into Program Files, Windows does not.
    f.Beside = !IsInstalledIn(appDir);
    if (f.Beside) {
        f.Records = appDir + "Records\\";
        f.Settings = appDir + "Settings.ini";
        f.ErrorLog = appDir + "Error.log";
    } else {
        f.Records = MusicDir() + "\\Norvane\\";
        f.Settings = KnownFolder(FOLDERID_RoamingAppData) + "\\Norvane\\Settings.ini";
        f.ErrorLog = KnownFolder(FOLDERID_LocalAppData) + "\\Norvane\\Error.log";
    }
    return f;
}

bool ForceDirectories(const std::string& dir)
{
    const std::string path = WithoutTrailingSeparator(dir);
    // The root ("C:\", "\\server\share\") is not created; every folder below it is.
    size_t start = 0;
    if (path.size() >= 2 && path[1] == ':')
        start = 2;
    else if (StaysWhereTyped(path)) { // a network name
        const size_t server = path.find_first_of("\\/", 2);
        start = server == std::string::npos ? path.size() : path.find_first_of("\\/", server + 1);
        if (start == std::string::npos)
            start = path.size();
    }
    for (size_t sep = path.find_first_of("\\/", start + 1);; sep = path.find_first_of("\\/", sep + 1)) {
        const std::string part = path.substr(0, sep);
        if (part.size() > start && !IsRootFolder(part + "\\") && !CreateDir(part))
            return false;
        if (sep == std::string::npos)
            break;
    }
    return IsDirectory(path);
}

} // namespace platform
