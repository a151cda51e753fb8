#pragma once
// One device's panel: the device box (tick to record), the level bar, and one row per shown input of
// the device's mixer: a switch (check box or radio button) and a volume slider. Every control carries
// a Tag: the index of the mixer line it operates on, -1 for the recording destination line, -2 for
// none, -3 for the device box.

#include <QFrame>

#include <cstdint>
#include <string>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QProgressBar;
class QSlider;
class TAudioMixer;

enum : int { TagDestination = -1, TagNone = -2, TagDeviceBox = -3 };

int ControlTag(const QWidget* control);

// The level bar's position 0..100 for a block's level 0..32768: 100 × (1 − (1 − x)²) for the level's
// share x of full scale, rounded half to even. Quiet signals are lifted: a quarter of full scale shows
// as 44, half scale as 75.
int LevelBarPosition(intptr_t level);

class TDevicePanel : public QFrame {
public:
    // Tag: the device's mixer. The panel is built hidden; Finish shows it.
    TDevicePanel(QWidget* parent, TAudioMixer* tag, int width);

    TAudioMixer* const Tag;
    std::string Caption; // the device box's caption: the device's name
    QCheckBox* DeviceBox = nullptr;
    QProgressBar* LevelBar = nullptr;
    std::vector<QWidget*> Controls; // in creation order

    QCheckBox* AddDeviceBox(const std::string& name);
    QProgressBar* AddLevelBar();
    // A row for one input: first its switch, a radio button or a check box captioned with the line's
    // name (enabled only when it operates on a line), then its volume slider, 0..65535.
    QAbstractButton* AddSwitch(bool radio, const std::string& caption, bool checked, int tag);
    QSlider* AddSlider(int value, int tag);
    // Sets the height for the rows added and shows the panel.
    void Finish();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Arrange(); // the places for the current width: the controls keep their distances to the edges
    void Add(QWidget* control, int tag);

    struct Row {
        QAbstractButton* lineSwitch;
        QSlider* slider;
    };
    std::vector<Row> rows_;
};
