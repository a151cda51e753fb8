// Where the Windows program keeps its files: beside itself as a portable copy, in the user's folders
// once the installer has put it where it runs (its uninstall entry names that folder), whatever the
// folder's write access.
#include "platform/files/appdir.h"
#include "platform/files/files.h"
#include "platform/files/folders.h"
#include "platform/files/folders_win.h"
#include "platform/system/utf16_win.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

namespace {

std::string Known(REFKNOWNFOLDERID id)
{
    wchar_t* path = nullptr;
    EXPECT_TRUE(SUCCEEDED(::SHGetKnownFolderPath(id, 0, nullptr, &path)));
    const std::string folder = platform::Utf8(path);
    ::CoTaskMemFree(path);
    return folder;
}

// The uninstall entry of the user's installation for the test's life (Wine's registry is the test's own).
class InstallEntry {
public:
    explicit InstallEntry(const std::string& location)
    {
        const std::wstring value = platform::Utf16(location);
        EXPECT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, platform::Utf16(platform::UninstallKey).c_str(), L"InstallLocation",
                                    REG_SZ, value.c_str(), DWORD((value.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    ~InstallEntry() { ::RegDeleteTreeW(HKEY_CURRENT_USER, platform::Utf16(platform::UninstallKey).c_str()); }
};

TEST(WindowsFolders, APortableCopyKeepsEverythingBesideItself)
{
    const std::string dir = "C:\\Портативная\\Norvane\\";
    const platform::ProgramFolders f = platform::FindProgramFolders(dir);
    EXPECT_TRUE(f.Beside);
    EXPECT_EQ(f.Records, dir + "Records\\");
    EXPECT_EQ(f.Settings, dir + "Settings.ini");
    EXPECT_EQ(f.ErrorLog, dir + "Error.log");
    EXPECT_EQ(f.Help, dir + "help\\index.html");
}

TEST(WindowsFolders, TheInstalledCopyUsesTheUsersFolders)
{
    const std::string dir = "C:\\Program Files\\Norvane\\";
    // The installer's entry may differ in case and in its trailing separator.
    const InstallEntry entry("c:\\program files\\NORVANE");
    EXPECT_TRUE(platform::IsInstalledIn(dir));
    const platform::ProgramFolders f = platform::FindProgramFolders(dir);
    EXPECT_FALSE(f.Beside);
    EXPECT_EQ(f.Records, Known(FOLDERID_Music) + "\\Norvane\\");
    EXPECT_EQ(f.Settings, Known(FOLDERID_RoamingAppData) + "\\Norvane\\Settings.ini");
    EXPECT_EQ(f.ErrorLog, Known(FOLDERID_LocalAppData) + "\\Norvane\\Error.log");
    EXPECT_EQ(f.Help, dir + "help\\index.html");
    EXPECT_EQ(platform::MusicDir(), Known(FOLDERID_Music));

    // A copy elsewhere stays portable while the installed one exists.
    EXPECT_TRUE(platform::FindProgramFolders("D:\\Флешка\\Norvane\\").Beside);
}

TEST(WindowsFolders, WriteAccessDoesNotMakeACopyInstalled)
{
    // Wine lets a program write into Program Files; without the installer's entry it is portable.
    const std::string dir = "C:\\Program Files\\Norvane\\";
    EXPECT_FALSE(platform::IsInstalledIn(dir));
    EXPECT_TRUE(platform::FindProgramFolders(dir).Beside);
}

TEST(WindowsFolders, AppDirIsTheProgramsFolder)
{
    const std::string dir = platform::AppDir();
    ASSERT_TRUE(dir.ends_with("\\"));
    EXPECT_TRUE(platform::IsFile(dir + "win_files_test.exe"));
}

} // namespace
