// Output file names by the Windows path rules: "\" and the drive's ":" end the folder part, a name
// with a drive letter or a leading "\\" stays where it points, names compare without regard to case,
// Cyrillic names work.
#include "naming.h"
#include "platform/files/files.h"
#include "support/wavfiles.h"

#include <gtest/gtest.h>

#include <utility>

using namespace testsupport;

namespace {

std::tm At(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

void Touch(const std::string& path) { WriteBytes(path, {}); }

TEST(WindowsNames, FolderPartAndExtension)
{
    const std::pair<const char*, const char*> folders[] = {
        {"C:\\Записи\\дуэт.wav", "C:\\Записи"}, {"C:\\take.wav", "C:\\"},    {"C:take.wav", "C:"},
        {"take.wav", ""},                        {"rec\\a.wav", "rec"},       {"C:\\a\\b\\", "C:\\a\\b"},
        {"\\\\server\\share\\a.wav", "\\\\server\\share"},                     {"\\a.wav", "\\"},
        {"dir/with/slashes.wav", ""},
    };
    for (const auto& [name, folder] : folders)
        EXPECT_EQ(ExtractFileDir(name), folder) << name;
    EXPECT_EQ(ExtractFilePath("C:take.wav"), "C:");
    EXPECT_EQ(ExtractFileExt("C:\\v1.2\\notes"), "");
    EXPECT_EQ(ExtractFileExt("C:notes.v2"), ".v2");
    EXPECT_EQ(ChangeFileExt("C:\\Записи\\дуэт.mp3", ".wav"), "C:\\Записи\\дуэт.wav");
}

TEST(WindowsNames, RecordingNameStaysWhereADriveOrANetworkNamePoints)
{
    const std::string records = "C:\\Program Files\\Norvane\\Records\\";
    const std::pair<const char*, std::string> cases[] = {
        {"", records + "270302_090507.wav"},
        {"talk", records + "talk.wav"},
        {"sub\\talk", records + "sub\\talk.wav"},
        {"C:", records + "C:.wav"},
        {"C:x", "C:x.wav"},
        {"D:\\rec\\talk.mp3", "D:\\rec\\talk.wav"},
        {"C:\\Записи\\дуэт", "C:\\Записи\\дуэт.wav"},
        {"\\\\server\\share\\talk", "\\\\server\\share\\talk.wav"},
        {"\\talk", records + "\\talk.wav"},
        {"/rooted/on/linux", records + "/rooted/on/linux.wav"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(RecordingFileName(text, At(2027, 3, 2, 9, 5, 7), records), expected) << text;
}

TEST(WindowsNames, NamesThatDifferOnlyInCaseAreOneFile)
{
    EXPECT_TRUE(platform::SameFileName("C:\\ЗАПИСИ\\Дуэт.WAV", "c:\\записи\\дуэт.wav"));
    EXPECT_FALSE(platform::SameFileName("C:\\Записи\\дуэт.wav", "C:\\Записи\\дуэт_1.wav"));

    TempDir tmp;
    Touch(tmp.path("Rec.wav"));
    EXPECT_EQ(UniqueFileName(tmp.path("rec.wav")), tmp.path("rec_001.wav"));
    EXPECT_EQ(DeviceFileName(tmp.path("REC.WAV"), false), tmp.path("REC_1.wav"));
}

TEST(WindowsNames, ReservesNamesInACyrillicFolder)
{
    TempDir tmp;
    const std::string folder = tmp.path("Записи");
    ASSERT_TRUE(platform::CreateDir(folder));
    const std::string duet = folder + "\\дуэт.wav";
    EXPECT_EQ(DeviceFileName(duet, false), duet);
    EXPECT_TRUE(Exists(duet));
    EXPECT_EQ(DeviceFileName(duet, true), folder + "\\дуэт_1.wav");
    EXPECT_EQ(UniqueFileName(duet), folder + "\\дуэт_001.wav");
    EXPECT_EQ(DeviceFileName(tmp.path("нет такой папки\\дуэт.wav"), false), "");
}

} // namespace
