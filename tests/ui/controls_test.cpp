// The window's controls as the window uses them, whatever the backend: anchors, the handlers that a
// change from code runs as the user's would, actions and their buttons, clicks, timers, messages
// from other threads, texts in Cyrillic.
#include "application.h"
#include "controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#ifdef _WIN32
#include "native_win32.h"
#endif

namespace ui {

void PrintTo(const TRect& r, std::ostream* out)
{
    *out << "{" << r.Left << ", " << r.Top << ", " << r.Width << ", " << r.Height << "}";
}

namespace {

// The one application object of the test program.
bool StartApplication()
{
    static int argc = 1;
    static char name[] = "controls_test";
    static char* argv[] = {name, nullptr};
    static TApplication* app = new TApplication(argc, argv);
    return app != nullptr;
}

class ControlsTest : public ::testing::Test {
protected:
    ControlsTest()
    {
        form.Resize(300, 200);
        form.Show();
    }
    bool WaitUntil(const std::function<bool()>& pred)
    {
        for (int i = 0; i < 1000 && !pred(); ++i)
            TApplication::ProcessMessages(2);
        return pred();
    }

    bool started = StartApplication();
    TForm form{"frmTest", TFormStyle::Main};
};

TEST_F(ControlsTest, ChildrenKeepTheirDistancesToTheEdgesTheyAreAnchoredTo)
{
    auto* panel = new TPanel(&form, "pnl", TBevel::Raised);
    panel->Place(0, 0, 300, 200, akLeft | akTop | akRight | akBottom);
    struct Case {
        int anchors;
        TRect after; // at 400 × 260, placed at (10, 20, 50, 30) at 300 × 200
    } cases[] = {
        {akTopLeft, {10, 20, 50, 30}},
        {akTop | akRight, {110, 20, 50, 30}},
        {akLeft | akTop | akRight, {10, 20, 150, 30}},
        {akRight | akBottom, {110, 80, 50, 30}},
        {akLeft | akTop | akRight | akBottom, {10, 20, 150, 90}},
    };
    std::vector<TControl*> controls;
    for (const Case& c : cases) {
        controls.push_back(new TEdit(panel, "edt"));
        controls.back()->Place(10, 20, 50, 30, c.anchors);
    }
    form.Resize(400, 260);
    ASSERT_TRUE(WaitUntil([&] { return panel->Width() == 400; }));
    for (size_t i = 0; i < controls.size(); ++i)
        EXPECT_EQ(controls[i]->BoundsRect(), cases[i].after) << cases[i].anchors;
    form.Resize(300, 200);
    ASSERT_TRUE(WaitUntil([&] { return panel->Width() == 300; }));
    for (TControl* c : controls)
        EXPECT_EQ(c->BoundsRect(), (TRect{10, 20, 50, 30}));
    // A child deleted first leaves its parent; the parent deletes the rest.
    delete controls[0];
    EXPECT_EQ(panel->Controls().size(), std::size(cases) - 1);
    EXPECT_EQ(form.Find("pnl"), panel);
}

TEST_F(ControlsTest, TicksFromCodeRunTheHandlersAsTheUsersClicksDo)
{
    auto* box = new TCheckBox(&form, "cb", "Отображать все & прочее");
    box->Place(8, 8, 200, 17);
    auto* one = new TRadioButton(&form, "rb1", "В один файл");
    one->Place(8, 30, 140, 17);
    auto* two = new TRadioButton(&form, "rb2", "В разные файлы");
    two->Place(150, 30, 140, 17);
    int boxClicks = 0, oneClicks = 0, twoClicks = 0;
    box->OnClick = [&] { ++boxClicks; };
    one->OnClick = [&] { ++oneClicks; };
    two->OnClick = [&] { ++twoClicks; };
    EXPECT_EQ(box->Caption(), "Отображать все & прочее");

    box->SetChecked(true);
    box->Click();
    EXPECT_FALSE(box->Checked());
    EXPECT_EQ(boxClicks, 2);
    one->SetChecked(true);
    two->Click();
    EXPECT_TRUE(two->Checked());
    EXPECT_FALSE(one->Checked());
    EXPECT_EQ(oneClicks, 1);
    EXPECT_EQ(twoClicks, 1);
    two->SetChecked(false); // a radio button can be unticked from code, which is no click
    EXPECT_FALSE(two->Checked() || one->Checked());
    EXPECT_EQ(twoClicks, 1);
    // A disabled control takes no click.
    box->SetEnabled(false);
    box->Click();
    EXPECT_EQ(boxClicks, 2);

    auto* slider = new TTrackBar(&form, "sdr", 0, 10, 1, 1, true);
    int changes = 0;
    slider->OnChange = [&] { ++changes; };
    slider->SetPosition(7);
    slider->SetPosition(7);
    slider->SetPosition(15);
    EXPECT_EQ(slider->Position(), 10);
    EXPECT_EQ(changes, 2);
}

TEST_F(ControlsTest, AButtonShowsItsActionAndAClickExecutesIt)
{
    auto* record = new TAction(&form, "ARecord", "Запись", "Начать запись");
    int executed = 0;
    record->OnExecute = [&] { ++executed; };
    auto* button = new TButton(&form, "btnRecord", record);
    button->Place(8, 8, 89, 25);
    EXPECT_EQ(button->Caption(), "Запись");
    EXPECT_EQ(button->Hint(), "Начать запись");
    button->Click();
    EXPECT_EQ(executed, 1);
    record->SetEnabled(false);
    EXPECT_FALSE(button->Enabled());
    button->Click();
    record->Execute();
    EXPECT_EQ(executed, 1);
    record->SetVisible(false);
    EXPECT_FALSE(button->Visible());
    // What a handler throws goes to the application's handler, not through the message loop.
    record->SetEnabled(true);
    record->OnExecute = [] { throw std::runtime_error("сбой"); };
    button->Click();
}

TEST_F(ControlsTest, LabelsLinksImagesAndBarsReportClicks)
{
    auto* link = new TLinkLabel(&form, "lblHelp", "Справка");
    link->Place(8, 8);
    EXPECT_GT(link->Width(), 0);
    EXPECT_TRUE(link->Font().Underline);
    EXPECT_EQ(link->TextColor(), clBlue);
    EXPECT_EQ(link->Cursor(), TCursor::HandPoint);
    int clicks = 0;
    link->OnClick = [&] { ++clicks; };
    link->Click();
    EXPECT_EQ(clicks, 1);

    auto* image = new TImage(&form, "img", 40, 20);
    image->Place(100, 8, 40, 20);
    image->FillRect({0, 0, 10, 10}, clRed);
    image->TextOut({0, 0, 40, 20}, "norvane", {.PixelSize = 11}, clBlack);
    image->OnClick = [&] { ++clicks; };
    image->Click();
    EXPECT_EQ(clicks, 2);

    auto* bar = new TProgressBar(&form, "pbr", 1000);
    bar->Place(8, 40, 200, 15);
    int pressedAt = -1;
    bar->OnMouseDown = [&](int x) { pressedAt = x; };
    bar->ClickAt(50, 7);
    EXPECT_EQ(pressedAt, 50);
    bar->SetPosition(250);
    EXPECT_EQ(bar->Position(), 250);
    EXPECT_EQ(bar->Max(), 1000);

    // A text too long for its room is cut at its end.
    auto* label = new TLabel(&form, "lbl", "Объединение потоков...");
    const std::string cut = label->Elided("Объединение потоков... запись_с_длинным_именем.wav", 80);
    EXPECT_LT(cut.size(), std::string("Объединение потоков... запись_с_длинным_именем.wav").size());
    EXPECT_EQ(label->Elided("Стоп", 200), "Стоп");
}

// A level meter in a panel's level place (89 × 17) lays out any number of channels so that each bar
// stays apart and at least 2 pixels across: rows while each keeps 3 pixels, columns beyond.
TEST_F(ControlsTest, ALevelMeterShowsEveryChannelApart)
{
    auto* meter = new TLevelMeter(&form, "pbrLevel", 100);
    meter->Place(8, 8, 89, 17);
    const struct {
        size_t channels;
        bool rows;
        TRect first, last;
    } cases[] = {
        {1, true, {1, 1, 87, 15}, {1, 1, 87, 15}},
        {2, true, {1, 1, 87, 7}, {1, 9, 87, 7}},
        {4, true, {1, 1, 87, 3}, {1, 13, 87, 3}},
        {5, false, {1, 1, 16, 15}, {71, 1, 17, 15}},
        {8, false, {1, 1, 10, 15}, {78, 1, 10, 15}},
        {32, false, {1, 1, 2, 15}, {85, 1, 3, 15}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        meter->SetBars(std::vector<TMeterBar>(c.channels, {50, 50, false}));
        const std::vector<TRect> bars = meter->BarRects();
        ASSERT_EQ(bars.size(), c.channels);
        EXPECT_EQ(bars.front(), c.first);
        EXPECT_EQ(bars.back(), c.last);
        for (size_t i = 0; i < bars.size(); ++i) {
            const TRect& b = bars[i];
            EXPECT_GE(std::min(b.Width, b.Height), 2) << i;
            EXPECT_TRUE(b.Left >= 1 && b.Top >= 1 && b.Right() <= 88 && b.Top + b.Height <= 16) << i;
            if (i > 0) { // after the one before, not over it
                EXPECT_GE(c.rows ? b.Top : b.Left, c.rows ? bars[i - 1].Top + bars[i - 1].Height : bars[i - 1].Right()) << i;
            }
        }
    }

    // Positions are held to 0..max; each bar is filled from its low end by its share, in colour while
    // enabled and grey while not.
    meter->SetBars({{150, 150, false}, {-5, -5, false}});
    EXPECT_EQ(meter->Positions(), (std::vector<int>{100, 0}));
    EXPECT_EQ(meter->Bars()[0].Hold, 100);
    meter->SetBars({{50, 0, false}, {0, 0, false}, {100, 0, false}, {20, 0, false}, {0, 0, false}});
    const auto picture = meter->Picture(true);
    const std::vector<TRect> bars = meter->BarRects();
    const auto filled = [&](const TRect& bar) { // the height drawn over the bar's track, from its bottom
        for (size_t i = 0; i + 1 < picture.size(); ++i) {
            const TRect& r = picture[i + 1].first;
            if (picture[i].first == bar && r.Left == bar.Left && r.Width == bar.Width &&
                r.Top + r.Height == bar.Top + bar.Height)
                return r.Height;
        }
        return 0;
    };
    EXPECT_EQ(filled(bars[0]), 7);
    EXPECT_EQ(filled(bars[1]), 0);
    EXPECT_EQ(filled(bars[2]), 15);
    EXPECT_EQ(filled(bars[3]), 3);
    EXPECT_EQ(picture.front().first, (TRect{0, 0, 89, 17})) << "the frame first";
    EXPECT_NE(picture[2].second, meter->Picture(false)[2].second) << "the first bar's fill is not greyed when disabled";
}

// Over a bar's fill: its held peak as a line across it, and its clip mark at its far end in red; the
// scale's marks lie under the fill. In rows and in columns alike.
TEST_F(ControlsTest, ALevelMeterShowsHoldClipAndScaleMarks)
{
    auto* meter = new TLevelMeter(&form, "pbrLevel", 100);
    meter->Place(8, 8, 89, 17);
    meter->SetMarks({50, 10});
    const auto has = [&](const TRect& r, TColor color) {
        const auto picture = meter->Picture(true);
        return std::ranges::find(picture, std::pair{r, color}) != picture.end();
    };
    const auto colorAt = [&](int x, int y) { // the last rectangle drawn over the pixel
        TColor color = 0;
        for (const auto& [r, c] : meter->Picture(true))
            if (x >= r.Left && x < r.Right() && y >= r.Top && y < r.Top + r.Height)
                color = c;
        return color;
    };
    meter->SetBars({{25, 75, true}}); // one row, 87 pixels long
    const TColor track = colorAt(80, 8), fill = colorAt(5, 8), mark = colorAt(43, 8);
    EXPECT_NE(fill, track);
    EXPECT_NE(mark, track) << "the scale's mark in the empty part";
    EXPECT_EQ(colorAt(8, 8), fill) << "a mark under the fill";
    EXPECT_NE(colorAt(65, 8), track) << "the hold line at three quarters";
    EXPECT_EQ(colorAt(62, 8), track);
    EXPECT_EQ(colorAt(87, 8), 0xE81123u) << "the clip mark at the far end";
    EXPECT_TRUE(has({1, 1, 87, 15}, track));

    meter->SetBars({{0, 0, false}, {0, 0, true}, {0, 0, false}, {0, 0, false}, {0, 0, false}, {0, 0, false}, {0, 0, false}, {0, 0, false}});
    const TRect second = meter->BarRects()[1];
    EXPECT_EQ(colorAt(second.Left, second.Top), 0xE81123u) << "a column's clip mark at its top";
    EXPECT_NE(colorAt(meter->BarRects()[0].Left, 1), 0xE81123u);
}

TEST_F(ControlsTest, MemoKeepsItsLines)
{
    auto* memo = new TMemo(&form, "Memo");
    EXPECT_TRUE(memo->ReadOnly());
    EXPECT_TRUE(memo->Lines().empty());
    memo->Add("Не удалось создать файл");
    memo->Add("Связь с устройством потеряна");
    EXPECT_EQ(memo->Lines(), (std::vector<std::string>{"Не удалось создать файл", "Связь с устройством потеряна"}));
    memo->Clear();
    EXPECT_TRUE(memo->Lines().empty());
}

TEST_F(ControlsTest, TimersTickAndMessagesFromOtherThreadsArriveInOrder)
{
    auto* timer = new TTimer(&form, "tmr", 10);
    int ticks = 0;
    timer->OnTimer = [&] { ++ticks; };
    EXPECT_TRUE(WaitUntil([&] { return ticks >= 3; }));
    timer->SetEnabled(false);
    const int stopped = ticks;
    TApplication::ProcessMessages(50);
    EXPECT_EQ(ticks, stopped);

    std::vector<std::pair<uint32_t, intptr_t>> got;
    form.OnMessage = [&](uint32_t message, uintptr_t, intptr_t lParam) { got.emplace_back(message, lParam); };
    std::thread capture([&] {
        for (int i = 0; i < 3; ++i)
            form.PostMessage(0x040B, 7, i);
    });
    capture.join();
    bool queued = false;
    form.Queue([&] { queued = true; });
    EXPECT_TRUE(WaitUntil([&] { return got.size() == 3 && queued; }));
    EXPECT_EQ(got, (std::vector<std::pair<uint32_t, intptr_t>>{{0x040B, 0}, {0x040B, 1}, {0x040B, 2}}));
}

// A path in UTF-8, as the controls take and give names (the system's own code page may not hold
// Cyrillic).
std::string Utf8Of(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The save dialog as a user answers it: a name typed without extension gets the default one; a
// cancel leaves the name as it was.
TEST_F(ControlsTest, TheSaveDialogAddsTheDefaultExtension)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / u8"norvane-controls-записи";
    std::filesystem::create_directories(dir);
    TSaveDialog dialog;
    dialog.Filter = "Wav files (*.wav)|*.wav";
    dialog.DefaultExt = "wav";
    dialog.InitialDir = Utf8Of(dir);
    TSaveDialog::AnswerNext({});
    EXPECT_FALSE(dialog.Execute(&form));
    EXPECT_EQ(dialog.FileName, "");
    TSaveDialog::AnswerNext("take");
    ASSERT_TRUE(dialog.Execute(&form));
    EXPECT_EQ(dialog.FileName, Utf8Of(dir / "take.wav"));
    std::filesystem::remove_all(dir);
}

#ifdef _WIN32
// A window moved to a monitor of another DPI takes the rectangle Windows suggests and draws its
// controls at their designed places and fonts scaled to that DPI.
TEST_F(ControlsTest, AFormMovedToAMonitorOfAnotherDpiScalesItsControls)
{
    auto* label = new TLabel(&form, "lbl", "Устройства записи");
    label->Place(10, 20, 120, 16);
    auto* edit = new TEdit(&form, "edt");
    edit->Place(10, 40, 280, 21, akLeft | akTop | akRight);
    const HWND hwnd = form.Native().hwnd;
    auto pixelWidth = [](const TControl* c) {
        RECT r;
        GetWindowRect(c->Native().hwnd, &r);
        return int(r.right - r.left);
    };
    auto fontHeight = [](const TControl* c) {
        LOGFONTW font{};
        GetObjectW(HFONT(SendMessageW(c->Native().hwnd, WM_GETFONT, 0, 0)), sizeof font, &font);
        return int(font.lfHeight);
    };
    struct Case {
        int dpi, clientWidth, clientHeight, editWidth, fontHeight; // in the monitor's pixels
    } cases[] = {{144, 450, 300, 420, -17}, {192, 600, 400, 560, -22}, {96, 300, 200, 280, -11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        RECT suggested{20, 30, 20 + c.clientWidth, 30 + c.clientHeight};
        AdjustWindowRectEx(&suggested, DWORD(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE,
                           DWORD(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
        SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(c.dpi, c.dpi), LPARAM(&suggested));
        RECT now;
        GetWindowRect(hwnd, &now);
        EXPECT_TRUE(EqualRect(&now, &suggested));
        EXPECT_EQ(form.ClientWidth(), 300);
        EXPECT_EQ(label->BoundsRect(), (TRect{10, 20, 120, 16}));
        EXPECT_EQ(edit->BoundsRect(), (TRect{10, 40, 280, 21}));
        EXPECT_EQ(pixelWidth(edit), c.editWidth);
        EXPECT_EQ(fontHeight(label), c.fontHeight);
    }
}
#endif

} // namespace
} // namespace ui
