// The error log (stamp, entries, nothing shown) and the errors window with its link.
#include "window_fixture.h"

#include "ErrorLog.h"
#include "UDevicePanel.h"

#include "take/DirectSound.h"
#include "take/UDirectSoundRecord.h"

#include <regex>

namespace windowtest {
namespace {

// The stamp has a fixed width, on which the tests below rely when they cut an entry at position
// 20: ten characters of date, a space, eight of time and a closing space.
TEST(ErrorLogTest, StampIsYearMonthDayThenTime)
{
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from 0, so month 2 must print as 03; the one-digit
    // values show the padding with zeros.
    t.tm_year = 2024 - 1900, t.tm_mon = 2, t.tm_mday = 7, t.tm_hour = 9, t.tm_min = 5, t.tm_sec = 1;
    EXPECT_EQ(ErrorLogStamp(t), "2024.03.07 09:05:01 ");
    t.tm_year = 1999 - 1900, t.tm_mon = 11, t.tm_mday = 31, t.tm_hour = 23, t.tm_min = 59, t.tm_sec = 59;
    EXPECT_EQ(ErrorLogStamp(t), "1999.12.31 23:59:59 ");
}

using ErrorsTest = WindowTest;

// The entries of a log: each is a stamp of 20 characters, the message, then CR LF.
std::vector<std::string> Entries(const std::string& log)
{
    std::vector<std::string> entries;
    // Only CR LF ends an entry, so a bare LF inside a message does not split it. Text after the
    // last CR LF is dropped, and an empty log gives no entries.
    for (size_t at = 0, end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2)
        entries.push_back(log.substr(at, end - at));
    return entries;
}

TEST_F(ErrorsTest, ALogIsCreatedEmptyAndAnExistingOneIsOnlyAppendedTo)
{
    Open();
    Close();
    EXPECT_TRUE(std::filesystem::exists(dir + "Error.log"));
    EXPECT_EQ(ReadFile("Error.log"), "");

    const std::string earlier = "2020.01.01 00:00:00 earlier\r\n";
    WriteFile("Error.log", earlier);
    TfrmMain& w = Open();
    EXPECT_EQ(ReadFile("Error.log"), earlier); // nothing failed: byte for byte as it was
    // Calls the handler directly instead of throwing. The bare LF in the message has to reach the
    // file unchanged, with CR LF added only at the end.
    w.ApplicationEventsException("first line\nsecond line");
    Close();
    const std::string log = ReadFile("Error.log");
    // An assertion, since substr with a start beyond the end of a shorter log would throw.
    ASSERT_EQ(log.substr(0, earlier.size()), earlier);
    const std::string entry = log.substr(earlier.size());
    // 20 for the stamp plus 24 for the text with its CR LF, 44 in all.
    EXPECT_EQ(entry.size(), 20 + std::string("first line\nsecond line\r\n").size());
    EXPECT_TRUE(std::regex_match(entry.substr(0, 20), std::regex(R"(\d{4}\.\d\d\.\d\d \d\d:\d\d:\d\d )"))) << entry;
    EXPECT_EQ(entry.substr(20), "first line\nsecond line\r\n");
}

TEST_F(ErrorsTest, AnExceptionInATimerTickIsLoggedOncePerTickAndShownToNobody)
{
    system.AddCard("Карта");
    system.mixers->vanishing = true; // every build of the devices fails
    TfrmMain& w = Open();
    int ticks = 0;
    // The wrapper keeps a copy of the original handler, because calling OnTimer from inside would
    // call the wrapper again. The count goes up before the call, so a tick that throws is counted
    // too.
    const auto tick = w.tmrDevices->OnTimer;
    w.tmrDevices->OnTimer = [&, tick] {
        ++ticks;
        tick();
    };
    w.tmrDevices->SetInterval(20);
    EXPECT_TRUE(WaitUntil([&] { return ticks >= 3; }));
    // Stopped before the log is read, so that no further tick comes between the count and the
    // entries.
    w.tmrDevices->SetEnabled(false);
    auto entries = Entries(ReadFile("Error.log"));
    // Opening the window fails to build the devices once as well, hence the extra entry: 3 ticks
    // leave 4.
    ASSERT_EQ(int(entries.size()), 1 + ticks);
    EXPECT_EQ(entries[0].substr(20), "UMain.@95-576@: UMain.@97-285@: UDeviceManager.@82-287@: UDevice.@74-749@: Operation aborted");
    for (size_t i = 1; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].substr(20), "UMain.@100-739@: UMain.@97-285@: UDeviceManager.@82-287@: UDevice.@74-749@: "
                                         "Operation aborted");
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_FALSE(w.lblErrors->Visible());
    EXPECT_TRUE(errors->Lines().empty());
    EXPECT_TRUE(w.DevicePanels.empty()); // none stands on a device the failed refresh destroyed
}

// No sound server at start: the window opens as usual and says so once; a server that comes later
// is picked up by the next check of the device list.
TEST_F(ErrorsTest, WithoutASoundServerTheWindowSaysSoOnceAndPicksItUpWhenItComes)
{
    system.AddCard("Карта");
    system.capture.missingEnumerate = true;
    UnloadDirectSound();
    LoadDirectSound();
    TfrmMain& w = Open();
    EXPECT_TRUE(w.SettingsRead);
    EXPECT_TRUE(w.DevicePanels.empty());
    EXPECT_TRUE(w.lblErrors->Visible());
    // Three more checks with the server still away must not add a second line.
    for (int i = 0; i < 3; ++i)
        w.tmrDevicesTimer();
    Pump(20);
    EXPECT_EQ(errors->Lines(), std::vector<std::string>{"Звуковой сервер не отвечает"});
    EXPECT_FALSE(errors->Visible());

    system.capture.missingEnumerate = false; // the server came
    w.tmrDevicesTimer();
    ASSERT_EQ(w.DevicePanels.size(), 1u);
    EXPECT_EQ(w.DevicePanels[0]->Caption, "Карта");
    EXPECT_TRUE(w.ARecord->Enabled());
    EXPECT_EQ(errors->Lines().size(), 1);
    Close();
    EXPECT_EQ(ReadFile("Error.log"), "");
}

TEST_F(ErrorsTest, CaptureErrorsAreListedBehindTheLink)
{
    TCard& broken = system.AddCard("Сломанная карта");
    broken.capture->failCreate = true;
    system.AddCard("Карта");
    TfrmMain& w = Open();
    EXPECT_FALSE(errors->Visible());
    EXPECT_TRUE(WaitUntil([&] { return w.lblErrors->Visible(); }));
    EXPECT_EQ(errors->Lines(), std::vector<std::string>{"Не удалось создать объект для захвата звука для Сломанная карта"});
    EXPECT_FALSE(errors->Visible());

    // Code 9 has no text and must add no line, so four posts lengthen the list by three.
    const std::pair<intptr_t, const char*> codes[] = {
        {2, "Ошибка при создании буфера записи"}, {3, "Ошибка при старте потока для записи"},
        {4, "Не удалось создать файл"}, {9, nullptr}};
    std::vector<std::string> expected = errors->Lines();
    for (const auto& [code, line] : codes) {
        w.post(WM_CAPTURE_ERROR, 0, code);
        if (line)
            expected.push_back(line);
    }
    Pump(50);
    EXPECT_EQ(errors->Lines(), expected);

    w.lblErrors->Click();
    EXPECT_TRUE(errors->Visible());
    EXPECT_EQ(errors->Caption(), "Внимание");
    EXPECT_EQ(errors->Width(), 392);
    EXPECT_EQ(errors->Height(), 216);
    EXPECT_EQ(errors->Style(), ui::TFormStyle::Dialog); // fixed size, above the other windows
    EXPECT_TRUE(errors->Memo->ReadOnly());
    EXPECT_EQ(errors->Memo->BoundsRect(), (ui::TRect{8, 8, 376, 161}));
    // Rectangles are left, top, width, height: the button ends at 311 + 73 = 384, flush with the
    // memo (8 + 376) and 8 short of the window's width.
    EXPECT_EQ(errors->btnOK->BoundsRect(), (ui::TRect{311, 183, 73, 25}));
    errors->btnOK->Click();
    EXPECT_FALSE(errors->Visible());
    // Closing with OK only hides the window, so the link brings back the same lines.
    w.lblErrors->Click();
    EXPECT_TRUE(errors->Visible());
    EXPECT_EQ(errors->Lines(), expected);

    // A new recording empties the list; the link stays.
    errors->Clear();
    EXPECT_TRUE(w.lblErrors->Visible());
    errors->btnOK->Click();
    w.lblErrors->Click();
    EXPECT_TRUE(errors->Lines().empty());
}

} // namespace
} // namespace windowtest
