#include "UDevicePanel.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QProgressBar>
#include <QRadioButton>
#include <QSlider>
#include <QVariant>

#include <cmath>

namespace {

// The designed panel, 353 wide, and its controls' places; at another width the controls keep their
// distances to the panel's left and right edges.
constexpr int TemplateWidth = 353;
constexpr int DeviceBoxWidth = 233;
constexpr int LevelBarLeft = 248, LevelBarWidth = 89;
constexpr int SwitchLeft = 24, SwitchWidth = 217;
constexpr int SliderLeft = 244, SliderWidth = 97, SliderHeight = 25;
constexpr int RowHeight = 24, FirstRow = 32, ControlHeight = 17;

QString Mnemonicless(const std::string& text)
{
    return QString::fromStdString(text).replace('&', "&&");
}

} // namespace

int LevelBarPosition(intptr_t level)
{
    const float x = float(level) / 32768.0f;
    return int(std::nearbyint(100.0 * (2.0 * x * (1.0 - x) + double(x) * x)));
}

int ControlTag(const QWidget* control)
{
    return control->property("Tag").toInt();
}

TDevicePanel::TDevicePanel(QWidget* parent, TAudioMixer* tag, int width) : QFrame(parent), Tag(tag)
{
    setObjectName("DevicePanel");
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    hide();
    resize(width, FirstRow);
}

void TDevicePanel::Add(QWidget* control, int tag)
{
    control->setProperty("Tag", tag);
    Controls.push_back(control);
}

QCheckBox* TDevicePanel::AddDeviceBox(const std::string& name)
{
    Caption = name;
    DeviceBox = new QCheckBox(Mnemonicless(name), this);
    DeviceBox->setObjectName("cbDeviceName");
    QFont bold = DeviceBox->font();
    bold.setBold(true);
    DeviceBox->setFont(bold);
    Add(DeviceBox, TagDeviceBox);
    Arrange();
    return DeviceBox;
}

QProgressBar* TDevicePanel::AddLevelBar()
{
    LevelBar = new QProgressBar(this);
    LevelBar->setObjectName("pbrLevel");
    LevelBar->setRange(0, 100);
    LevelBar->setValue(0);
    LevelBar->setTextVisible(false);
    Add(LevelBar, 0);
    Arrange();
    return LevelBar;
}

QAbstractButton* TDevicePanel::AddSwitch(bool radio, const std::string& caption, bool checked, int tag)
{
    QAbstractButton* lineSwitch = radio ? static_cast<QAbstractButton*>(new QRadioButton(this)) : new QCheckBox(this);
    lineSwitch->setObjectName(radio ? "rbConnection" : "cbConnection");
    lineSwitch->setText(Mnemonicless(caption));
    lineSwitch->setChecked(checked);
    lineSwitch->setEnabled(tag >= TagDestination);
    Add(lineSwitch, tag);
    rows_.push_back({lineSwitch, nullptr});
    Arrange();
    return lineSwitch;
}

QSlider* TDevicePanel::AddSlider(int value, int tag)
{
    auto* slider = new QSlider(Qt::Horizontal, this);
    slider->setObjectName("sdrVolume");
    slider->setRange(0, 65535);
    slider->setSingleStep(655);
    slider->setPageStep(6554);
    slider->setValue(value);
    Add(slider, tag);
    rows_.back().slider = slider;
    Arrange();
    return slider;
}

void TDevicePanel::Finish()
{
    resize(width(), FirstRow + RowHeight * int(rows_.size()));
    show();
}

void TDevicePanel::Arrange()
{
    const int grow = width() - TemplateWidth;
    if (DeviceBox)
        DeviceBox->setGeometry(8, 8, DeviceBoxWidth + grow, ControlHeight);
    if (LevelBar)
        LevelBar->setGeometry(LevelBarLeft + grow, 8, LevelBarWidth, ControlHeight);
    for (size_t k = 0; k < rows_.size(); ++k) {
        const int top = FirstRow + RowHeight * int(k);
        rows_[k].lineSwitch->setGeometry(SwitchLeft, top, SwitchWidth + grow, ControlHeight);
        if (rows_[k].slider)
            rows_[k].slider->setGeometry(SliderLeft + grow, top - 4, SliderWidth, SliderHeight);
    }
}

void TDevicePanel::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    Arrange();
}
