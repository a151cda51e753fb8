// Output file names by the Windows path rules: "\", "/" and the drive's ":" end the folder part, a
// name with a drive letter or a leading "\\" stays where it points, names compare without regard to
// case, Cyrillic names and names past MAX_PATH work, and names that Windows would turn into another
// file are refused.
#include "naming.h"
#include "platform/files/files.h"
#include "platform/files/folders.h"
#include "platform/system/utf16_win.h"
#include "support/wavfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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
        {"dir/with/slashes.wav", "dir/with"},   {"C:/take.wav", "C:/"},     {"//server/share/a.wav", "//server/share"},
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
        {"v1.2/notes", records + "v1.2/notes.wav"},
        {"D:/rec/talk", "D:/rec/talk.wav"},
        {"//server/share/talk", "//server/share/talk.wav"},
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

// The names in a records folder and in its folder "sub", as Windows lists them.
std::vector<std::string> Listing(const std::string& records)
{
    std::vector<std::string> names;
    for (const std::string& folder : {records, records + "sub"})
        for (const auto& entry : std::filesystem::directory_iterator(platform::Utf16(folder)))
            names.push_back(platform::Utf8(entry.path().wstring()));
    std::sort(names.begin(), names.end());
    return names;
}

// A typed name through the calls of the record start: the recording name in the records folder, then
// the device's file reserved. A refused name leaves the folder as it was: no empty file that a stream
// hangs on, no file in a folder whose name Windows cut short.
TEST(WindowsNames, TypedNamesAreKeptAsTypedOrRefused)
{
    TempDir tmp;
    const std::string records = tmp.dir();
    ASSERT_TRUE(platform::CreateDir(records + "sub"));
    // Past MAX_PATH: three folders of 100 characters.
    const std::string longFolder = "sub\\" + std::string(100, 'a') + "\\" + std::string(100, 'b') + "\\" + std::string(100, 'c');
    ASSERT_TRUE(platform::ForceDirectories(records + longFolder));
    const std::string slashed = [&] {
        std::string s = records;
        std::replace(s.begin(), s.end(), '\\', '/');
        return s;
    }();
    const std::string loneSurrogate = platform::Utf8(std::wstring(L"take") + wchar_t(0xD800));
    // The records folder's own name, for a name that leaves it by ".." and comes back.
    const std::string ownName = records.substr(records.rfind('\\', records.size() - 2) + 1);

    struct Case {
        std::string text;
        std::string file; // the file reserved, in the records folder; empty: refused
    } cases[] = {
        {"Интервью 10:30", ""},
        {"take:stream", ""},
        {"sub\\a:b\\take", ""},
        {"CON", ""},
        {"nul.txt", ""},
        {"Com1", ""},
        {"lpt9.mp3", ""},
        {"sub\\AUX\\take", ""},
        {"con .wav", ""},
        {"sub.\\take", ""},
        {"sub \\take", ""},
        {loneSurrogate, ""},
        {"CONSOLE", "CONSOLE.wav"},
        {"COM10", "COM10.wav"},
        {"take.", "take.wav"},
        {"..\\" + ownName + "дуэт", "дуэт.wav"},
        {"sub/talk", "sub\\talk.wav"},
        {slashed + "sub/slashed", "sub\\slashed.wav"},
        {longFolder + "\\take", longFolder + "\\take.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<std::string> before = Listing(records);
        const std::string name = RecordingFileName(c.text, At(2027, 3, 2, 9, 5, 7), records);
        const std::string reserved = DeviceFileName(name, false);
        if (c.file.empty()) {
            EXPECT_EQ(reserved, "");
            EXPECT_EQ(Listing(records), before);
            continue;
        }
        EXPECT_EQ(reserved, name);
        EXPECT_TRUE(platform::IsFile(records + c.file));
        EXPECT_EQ(platform::FileSize(records + c.file), 0);
        EXPECT_EQ(UniqueFileName(name), ChangeFileExt(name, "_001.wav"));
        EXPECT_TRUE(platform::RemoveFile(name));
        EXPECT_EQ(Listing(records), before);
    }
}

} // namespace
