// The window as designed: every control by its name with its text and its place, the places after
// a resize (anchors), the size limits, and the links' look.
#include "window_fixture.h"

namespace windowtest {
namespace {

using LayoutTest = WindowTest;

// The text is read through the concrete type, so each kind of control that has a caption is tried
// in turn.
std::string TextOf(ui::TControl* w)
{
    if (auto* label = dynamic_cast<ui::TLabel*>(w))
        return label->Caption();
    if (auto* box = dynamic_cast<ui::TButtonControl*>(w))
        return box->Caption();
    if (auto* button = dynamic_cast<ui::TButton*>(w))
        return button->Caption();
    // Other controls, such as edits, images and bars, give an empty string; their rows in the
    // table below carry a null text, so the result is not compared for them.
    return {};
}

TEST_F(LayoutTest, EveryControlHasItsTextAndItsPlaceAndFollowsItsAnchors)
{
    TfrmMain& w = Open();
    EXPECT_EQ(w.Caption(), "Norvane v1.5");
    // Here the rectangle holds two sizes, not a place: the smallest window is 540 × 513 and the
    // largest 700 × 800. The check below runs at both ends.
    EXPECT_EQ(w.SizeLimits(), (ui::TRect{540, 513, 700, 800}));
    EXPECT_EQ(w.Style(), ui::TFormStyle::Main); // minimise, no maximise

    // One row per control. Places count from the parent, so controls in different parents may have
    // equal coordinates, while btnRecord and btnStopRecord really do share one place, as do
    // btnPlay and btnStopPlay.
    struct Case {
        const char* name;
        const char* text;   // null: not checked
        ui::TRect designed; // in its parent, at 540 × 513 (width 0: only the place is checked)
        // The window gains 700 - 540 = 160 in width and 800 - 513 = 287 in height, so a control
        // moves by the whole gain or not at all. lblErrors, for example, goes from top 159 to 446.
        struct {
            int x, y;
        } moved;            // how far it moves at 700 × 800
        // A control that stretches takes the whole 160: edtFileName grows from 487 to 647 and ends
        // at 655, exactly where btnFileName has moved to (495 + 160).
        int grown;          // how much wider it gets at 700 × 800
    } cases[] = {
        {"Label1", "Утилита для записи звука", {8, 2, 0, 0}, {0, 0}, 0},
        {"Label2", "- запись с нескольких устройств одновременно\n- форматы WAV и mp3", {16, 16, 0, 0}, {0, 0}, 0},
        {"lblHelp", "Справка", {297, 28, 0, 0}, {160, 0}, 0},
        {"imgKestrova", nullptr, {350, 1, 180, 46}, {160, 0}, 0},
        {"Label7", "Устройства записи", {8, 6, 0, 0}, {0, 0}, 0},
        {"cbShowAll", "Отображать все", {8, 0, 0, 0}, {0, 0}, 0},
        {"Label3", "1. Отметьте устройства с которых нужно записывать звук", {8, 29, 0, 0}, {0, 0}, 0},
        {"Label5", "2. Укажите имя файла", {8, 76, 0, 0}, {0, 0}, 0},
        {"Label6", "3. Нажмите \"Запись\"", {8, 97, 0, 0}, {0, 0}, 0},
        {"lblDeviceNotFound", "Нет нужного\nустройства?", {8, 121, 0, 0}, {0, 0}, 0},
        {"lblErrors", "Есть ошибки", {8, 159, 0, 0}, {0, 287}, 0},
        {"lblSoundSettings", "Настройка звука", {8, 185, 0, 0}, {0, 287}, 0},
        {"Label8", "Сохранять в файл(ы)", {8, 8, 0, 0}, {0, 0}, 0},
        {"edtFileName", nullptr, {8, 32, 487, 21}, {0, 0}, 160},
        {"btnFileName", "...", {495, 32, 21, 21}, {160, 0}, 0},
        {"Panel5", nullptr, {8, 56, 321, 33}, {0, 0}, 0},
        {"rbSingleFile", "В один файл", {8, 8, 0, 0}, {0, 0}, 0},
        {"rbMultiplyFiles", "В разные файлы", {160, 8, 0, 0}, {0, 0}, 0},
        {"cb48KHz", "48 кГц", {340, 55, 80, 17}, {0, 0}, 0},
        {"cb24Bit", "24 бит", {340, 74, 80, 17}, {0, 0}, 0},
        {"lblOpenFolder", "Открыть папку", {440, 60, 0, 0}, {160, 0}, 0},
        {"cbMp3", "Конвертировать в mp3", {8, 100, 0, 0}, {0, 0}, 0},
        {"sdrBitRate", nullptr, {152, 96, 150, 33}, {0, 0}, 0},
        {"lblBitRate", "128 Кб/сек", {304, 104, 0, 0}, {0, 0}, 0},
        {"Label4", "[?]", {367, 104, 0, 0}, {0, 0}, 0},
        {"btnConvert", "Конвертировать", {392, 100, 124, 25}, {0, 0}, 0},
        {"btnRecord", "Запись", {8, 8, 89, 25}, {0, 0}, 0},
        {"btnStopRecord", "Стоп", {8, 8, 89, 25}, {0, 0}, 0},
        {"btnPlay", "Проиграть", {104, 8, 89, 25}, {0, 0}, 0},
        {"btnStopPlay", "Стоп", {104, 8, 89, 25}, {0, 0}, 0},
        {"lblRecording", "Идет запись ...", {200, 9, 0, 0}, {0, 0}, 0},
        {"lblConverting", "Конвертирование (wav -> mp3)...", {200, 12, 0, 0}, {0, 0}, 0},
        {"lblTotaling", "Объединение потоков...", {224, 12, 0, 0}, {0, 0}, 0},
        {"pbrPlay", nullptr, {200, 14, 217, 15}, {0, 0}, 160},
        {"pbrWork", nullptr, {200, 33, 316, 5}, {0, 0}, 160},
        {"lblTime", "00:00:00 | 00:00:00", {0, 16, 0, 0}, {160, 0}, 0},
    };
    // Resizes the window and compares every row, adding the shifts and the growth only away from
    // the designed size. Only the two sizes used below are valid, since the table has no values
    // for others.
    auto check = [&](int width, int height) {
        const bool designed = width == 540 && height == 513;
        w.Resize(width, height);
        Pump(0);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            ui::TControl* control = w.Find(c.name);
            // A failed assertion returns from the lambda only: the remaining rows of this size are
            // skipped, but the next size is still checked.
            ASSERT_TRUE(control);
            if (c.text && designed) {
                EXPECT_EQ(TextOf(control), c.text);
            }
            const ui::TRect r = control->BoundsRect();
            // The time label is held by its right edge, so its left depends on how wide the text
            // is drawn. The right edge is compared instead, 516 as designed and 676 in the wide
            // window; the left and top in its row are not used.
            if (std::string(c.name) == "lblTime") {
                EXPECT_EQ(r.Right(), 516 + (designed ? 0 : c.moved.x));
            } else {
                EXPECT_EQ(r.Left, c.designed.Left + (designed ? 0 : c.moved.x));
                EXPECT_EQ(r.Top, c.designed.Top + (designed ? 0 : c.moved.y));
            }
            // Rows with width 0 leave the size unchecked. For the others the height must stay as
            // designed even in the taller window.
            if (c.designed.Width) {
                EXPECT_EQ(r.Width, c.designed.Width + (designed ? 0 : c.grown));
                EXPECT_EQ(r.Height, c.designed.Height);
            }
        }
    };
    check(540, 513);
    check(700, 800);
    // Back to the first size: growing and shrinking again must leave no control displaced.
    check(540, 513);
}

TEST_F(LayoutTest, LinksAreBlueUnderlinedWithTheHandCursorAndErrorsRed)
{
    TfrmMain& w = Open();
    for (ui::TLinkLabel* link : {w.lblHelp, w.lblDeviceNotFound, w.lblSoundSettings, w.lblOpenFolder, w.Label4, w.lblErrors}) {
        SCOPED_TRACE(link->Name());
        EXPECT_TRUE(link->Font().Underline);
        EXPECT_EQ(link->Cursor(), ui::TCursor::HandPoint);
        // The errors link is the one exception in colour; it shares the underline and the cursor
        // with the rest.
        EXPECT_EQ(link->TextColor(), link == w.lblErrors ? ui::clRed : ui::clBlue);
    }
    // Nothing has failed yet, so the link is there but hidden.
    EXPECT_FALSE(w.lblErrors->Visible());
    EXPECT_EQ(w.imgKestrova->Cursor(), ui::TCursor::HandPoint);
    EXPECT_EQ(w.pbrPlay->Cursor(), ui::TCursor::HandPoint);
    EXPECT_EQ(w.sdrBitRate->Min(), 0);
    EXPECT_EQ(w.sdrBitRate->Max(), 10);
    EXPECT_TRUE(w.rbSingleFile->Checked());
    EXPECT_EQ(w.btnRecord->Hint(), "Запись");
    EXPECT_EQ(w.btnStopRecord->Hint(), "Остановить запись");
    EXPECT_EQ(w.btnPlay->Hint(), "Проиграть записанный звук");
    EXPECT_EQ(w.btnStopPlay->Hint(), "Остановить воспроизведение");
    EXPECT_TRUE(w.btnRecord->Font().Bold);
    // The timers already run when the window has opened. A test that needs ticks sooner shortens
    // the interval or calls the handler itself.
    const std::pair<ui::TTimer*, int> timers[] = {{w.tmrDevices, 2000}, {w.tmrUpdateVolume, 500}, {w.tmrProgress, 200}};
    for (const auto& [timer, interval] : timers) {
        EXPECT_TRUE(timer->Enabled());
        EXPECT_EQ(timer->Interval(), interval);
    }
}

} // namespace
} // namespace windowtest
