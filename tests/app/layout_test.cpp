// The window as designed: every control by its name with its text and its place, the places after
// a resize (anchors), the size limits, and the links' look.
#include "window_fixture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QSlider>

namespace windowtest {
namespace {

using LayoutTest = WindowTest;

QString TextOf(QWidget* w)
{
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text();
    return {};
}

TEST_F(LayoutTest, EveryControlHasItsTextAndItsPlaceAndFollowsItsAnchors)
{
    TfrmMain& w = Open();
    EXPECT_EQ(w.windowTitle(), "Norvane v1.5");
    EXPECT_EQ(w.minimumSize(), QSize(540, 513));
    EXPECT_EQ(w.maximumSize(), QSize(700, 800));
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);

    struct Case {
        const char* name;
        const char* text;   // null: not checked
        QRect designed;     // in its parent, at 540 × 513 (width 0: only the place is checked)
        QPoint moved;       // how far it moves at 700 × 800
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
    auto check = [&](QSize size) {
        const bool designed = size == QSize(540, 513);
        w.resize(size);
        QCoreApplication::processEvents();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            auto* widget = w.findChild<QWidget*>(c.name);
            ASSERT_TRUE(widget);
            if (c.text && designed) {
                EXPECT_EQ(TextOf(widget), QString::fromUtf8(c.text));
            }
            const QPoint at = c.designed.topLeft() + (designed ? QPoint() : c.moved);
            if (std::string(c.name) == "lblTime") {
                EXPECT_EQ(widget->geometry().right() + 1, 516 + (designed ? 0 : c.moved.x()));
            } else {
                EXPECT_EQ(widget->pos(), at);
            }
            if (c.designed.width()) {
                EXPECT_EQ(widget->size(), c.designed.size() + QSize(designed ? 0 : c.grown, 0));
            }
        }
    };
    check({540, 513});
    check({700, 800});
    check({540, 513});
}

TEST_F(LayoutTest, LinksAreBlueUnderlinedWithTheHandCursorAndErrorsRed)
{
    TfrmMain& w = Open();
    for (TLinkLabel* link : {w.lblHelp, w.lblDeviceNotFound, w.lblSoundSettings, w.lblOpenFolder, w.Label4, w.lblErrors}) {
        SCOPED_TRACE(link->objectName().toStdString());
        EXPECT_TRUE(link->font().underline());
        EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
        EXPECT_EQ(link->palette().color(QPalette::WindowText), link == w.lblErrors ? QColor(Qt::red) : QColor(Qt::blue));
    }
    EXPECT_TRUE(w.lblErrors->isHidden());
    EXPECT_EQ(w.imgKestrova->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(w.pbrPlay->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(w.sdrBitRate->minimum(), 0);
    EXPECT_EQ(w.sdrBitRate->maximum(), 10);
    EXPECT_TRUE(w.rbSingleFile->isChecked());
    EXPECT_EQ(w.btnRecord->toolTip(), "Запись");
    EXPECT_EQ(w.btnStopRecord->toolTip(), "Остановить запись");
    EXPECT_EQ(w.btnPlay->toolTip(), "Проиграть записанный звук");
    EXPECT_EQ(w.btnStopPlay->toolTip(), "Остановить воспроизведение");
    EXPECT_TRUE(w.btnRecord->font().bold());
    const std::pair<QTimer*, int> timers[] = {{w.tmrDevices, 2000}, {w.tmrUpdateVolume, 500}, {w.tmrProgress, 200}};
    for (const auto& [timer, interval] : timers) {
        EXPECT_TRUE(timer->isActive());
        EXPECT_EQ(timer->interval(), interval);
    }
}

} // namespace
} // namespace windowtest
