// Settings.ini in a user's profile folder whose name is Cyrillic (the Windows user "Пользователь"):
// read and written through the UTF-16 file calls, whatever the system's code page, and written whole
// once, the file's other lines kept.
#include "IniFile.h"

#include "platform/files/folders.h"
#include "support/wavfiles.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

TEST(WindowsSettings, ACyrillicProfileFolderKeepsTheSettings)
{
    TempDir tmp;
    const std::string folder = tmp.path("Пользователь\\AppData\\Roaming\\Norvane");
    ASSERT_TRUE(platform::ForceDirectories(folder));
    const std::string path = folder + "\\Settings.ini";

    // No file yet: every value reads as its default, and the first exit writes the file.
    {
        TIniFile ini(path);
        EXPECT_EQ(ini.ReadInteger("Settings", "Width", 540), 540);
        ini.WriteInteger("Settings", "Width", 600);
        ini.WriteString("Settings", "InitDir", "C:\\Записи\\Дуэт");
        ini.UpdateFile();
    }
    const Bytes written = ReadBytes(path);
    EXPECT_EQ(std::string(written.begin(), written.end()), "[Settings]\nWidth=600\nInitDir=C:\\Записи\\Дуэт\n");

    // A file that Windows' own profile calls wrote (CR LF lines, a section of another program).
    const std::string stored = "[Other]\r\nKeep=me\r\n[Settings]\r\nWidth=650\r\nInitDir=D:\\Музыка\r\n";
    WriteBytes(path, Bytes(stored.begin(), stored.end()));
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadInteger("Settings", "Width", 540), 650);
    EXPECT_EQ(ini.ReadString("Settings", "InitDir", ""), "D:\\Музыка");
    ini.WriteBool("Settings", "mp3", true);
    ini.UpdateFile();
    EXPECT_EQ(TIniFile(path).ReadString("Other", "Keep", ""), "me");
    EXPECT_TRUE(TIniFile(path).ReadBool("Settings", "mp3", false));
    EXPECT_FALSE(Exists(path + ".tmp"));
}

} // namespace
