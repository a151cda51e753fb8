// Output file names: the recording name, device numbering and unique counters.
#include "naming.h"
#include "support/wavfiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

using namespace testsupport;

namespace {

// The tests follow a recording's name from the text of the name box to a path that is free on
// disk. RecordingFileName works on text and a given time alone, while DeviceFileName and
// UniqueFileName depend on what the folder already holds, so their tests first put files or
// folders in the way. DeviceFileName also creates the file it names, which makes the order of its
// calls matter. The time is built by the rules of std::tm, with years counted from 1900 and months
// from 0, so that the cases can use calendar numbers.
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

TEST(ExtractFileDir, FolderPartOfAFileName)
{
    // The slash before the file name is dropped except at the root, where "/take.wav" gives "/";
    // an empty result means that the name has no folder part. "/a/b/" counts as a folder with an
    // empty file name.
    const std::pair<const char*, const char*> cases[] = {
        {"/music/take.wav", "/music"}, {"/take.wav", "/"}, {"take.wav", ""}, {"", ""},
        {"rec/a.wav", "rec"},          {"/a/b/", "/a/b"},
    };
    for (const auto& [name, folder] : cases)
        EXPECT_EQ(ExtractFileDir(name), folder) << name;
}

TEST(RecordingFileName, FromTheTextOfTheNameBox)
{
    const std::string records = "/opt/norvane/Records/";
    struct Case {
        std::string text;
        std::string expected;
    };
    // An empty text takes the time as yymmdd_hhmmss with leading zeros. The other texts lose their
    // extension and get ".wav", but the dot in "sub.d/talk" belongs to a folder and stays. Texts
    // that start with a slash are not put under the records folder.
    const Case cases[] = {
        {"", records + "270302_090507.wav"},
        {"talk", records + "talk.wav"},
        {"talk.mp3", records + "talk.wav"},
        {"sub/talk", records + "sub/talk.wav"},
        {"sub.d/talk", records + "sub.d/talk.wav"},
        {"/home/u/rec/talk", "/home/u/rec/talk.wav"},
        {"/home/u/rec/talk.WAV", "/home/u/rec/talk.wav"},
        {"x", records + "x.wav"},
        {"Запись 1.ogg", records + "Запись 1.wav"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecordingFileName(c.text, At(2027, 3, 2, 9, 5, 7), records), c.expected) << c.text;
    EXPECT_EQ(RecordingFileName("", At(2026, 12, 13, 22, 15, 30), records), records + "261213_221530.wav");
}

TEST(DeviceFileName, ReservesTheFirstFreeName)
{
    TempDir tmp;
    const std::string talk = tmp.path("talk.wav");

    // One device: the name itself, then the numbered one while it exists.
    EXPECT_EQ(DeviceFileName(talk, false), talk);
    // The call has created the file, so the same request gives the next number at once, before
    // anything is recorded.
    EXPECT_TRUE(Exists(talk));
    EXPECT_EQ(DeviceFileName(talk, false), tmp.path("talk_1.wav"));
    // Device numbering does not continue an existing "_1".
    EXPECT_EQ(DeviceFileName(tmp.path("talk_1.wav"), false), tmp.path("talk_1_1.wav"));
    // Names differ by case: TALK.wav is free.
    EXPECT_EQ(DeviceFileName(tmp.path("TALK.wav"), false), tmp.path("TALK.wav"));

    // Three devices with only rec_2.wav in the way.
    Touch(tmp.path("rec_2.wav"));
    const std::string rec = tmp.path("rec.wav");
    // With true the plain name is passed over although it is free, and numbering starts at 1.
    EXPECT_EQ(DeviceFileName(rec, true), tmp.path("rec_1.wav"));
    EXPECT_EQ(DeviceFileName(rec, true), tmp.path("rec_3.wav"));
    EXPECT_EQ(DeviceFileName(rec, true), tmp.path("rec_4.wav"));
    EXPECT_FALSE(Exists(rec));
    EXPECT_EQ(ReadBytes(tmp.path("rec_3.wav")).size(), 0u);
}

TEST(DeviceFileName, FailsWhenTheFileCannotBeCreated)
{
    TempDir tmp;
    std::filesystem::create_directory(tmp.path("taken_1.wav"));
    Touch(tmp.path("taken.wav"));
    // Without the parent folder no number can succeed, so the search must end with an empty name
    // instead of counting on.
    EXPECT_EQ(DeviceFileName(tmp.path("missing/talk.wav"), false), "");
    EXPECT_EQ(DeviceFileName(tmp.path("missing/talk.wav"), true), "");
    // A folder in the way is skipped like a file.
    EXPECT_EQ(DeviceFileName(tmp.path("taken.wav"), false), tmp.path("taken_2.wav"));
}

TEST(DeviceFileName, RefusesANameThatIsNoUtf8)
{
    // What a text box's lone surrogate or a cut-off character becomes: never a file of another name.
    TempDir tmp;
    // In turn: an encoded surrogate (U+D800), a two-byte character without its second byte, an
    // overlong form of "/", and U+110000, just past the last code point.
    for (const std::string bad : {"take\xED\xA0\x80", "take\xC3", "take\xC0\xAF", "take\xF4\x90\x80\x80"}) {
        EXPECT_EQ(DeviceFileName(tmp.path(bad + ".wav"), false), "");
        EXPECT_TRUE(std::filesystem::is_empty(tmp.dir()));
    }
    EXPECT_EQ(DeviceFileName(tmp.path("дуэт 𝄞.wav"), false), tmp.path("дуэт 𝄞.wav"));
}

TEST(UniqueFileName, CountsPastTakenNames)
{
    struct Case {
        std::vector<std::string> existing;
        std::string name;
        std::string expected;
    };
    // A counter is an underscore and digits only, behind a stem that is not empty: rec_007 goes on
    // to rec_008, and rec_999 grows to rec_1000. Names such as rec_1a3 or _007 have none and start
    // at _001.
    const Case cases[] = {
        {{}, "", ""},
        {{}, "rec.wav", "rec.wav"},
        {{"rec.wav"}, "rec.wav", "rec_001.wav"},
        {{"rec.wav", "rec_001.wav"}, "rec.wav", "rec_002.wav"},
        {{"rec_007.wav"}, "rec_007.wav", "rec_008.wav"},
        {{"rec_007.wav", "rec_008.wav"}, "rec_007.wav", "rec_009.wav"},
        {{"rec_abc.wav"}, "rec_abc.wav", "rec_abc_001.wav"},
        {{"rec_1a3.wav"}, "rec_1a3.wav", "rec_1a3_001.wav"},
        {{"_007.wav"}, "_007.wav", "_007_001.wav"},
        {{"notes"}, "notes", "notes_001"},
        {{"talk.mp3"}, "talk.mp3", "talk_001.mp3"},
        {{"rec_999.wav"}, "rec_999.wav", "rec_1000.wav"},
        {{"a.b.wav"}, "a.b.wav", "a.b_001.wav"},
        {{"Rec.wav"}, "rec.wav", "rec.wav"},
    };
    for (const Case& c : cases) {
        // A fresh folder for each case keeps the files of one from taking names in the next.
        TempDir tmp;
        for (const std::string& name : c.existing)
            Touch(tmp.path(name));
        const std::string name = c.name.empty() ? "" : tmp.path(c.name);
        const std::string expected = c.expected.empty() ? "" : tmp.path(c.expected);
        EXPECT_EQ(UniqueFileName(name), expected) << c.name;
    }
}

TEST(UniqueFileName, ADotInAFolderIsNoExtension)
{
    TempDir tmp;
    // The last dot of the path is the one in "v1.2"; taken for an extension, it would put the
    // counter into the folder's name.
    std::filesystem::create_directory(tmp.path("v1.2"));
    Touch(tmp.path("v1.2/notes"));
    EXPECT_EQ(UniqueFileName(tmp.path("v1.2/notes")), tmp.path("v1.2/notes_001"));
}

} // namespace
