#include "UDevicePanel.h"

#include "take/UDirectSoundRecord.h"
#include "platform/system/language.h"

#include <algorithm>
#include <cmath>

using namespace ui;

namespace {

// The designed panel, 353 wide, and its controls' places; at another width the controls keep their
// distances to the panel's left and right edges.
constexpr int TemplateWidth = 353;
constexpr int DeviceBoxWidth = 233;
constexpr int ChannelLinkWidth = 64; // at the device box's right end, taken from its width
constexpr int LevelBarLeft = 248, LevelBarWidth = 89;
constexpr int SwitchLeft = 24, SwitchWidth = 217;
constexpr int SliderLeft = 244, SliderWidth = 97, SliderHeight = 25;
constexpr int RowHeight = 24, FirstRow = 32, ControlHeight = 17;
constexpr int Stretched = akLeft | akTop | akRight, AtRight = akTop | akRight;

} // namespace

std::string ChannelModeText(TChannelMode mode)
{
    return mode == TChannelMode::Stereo ? platform::tr("стерео")
           : mode == TChannelMode::Split ? platform::tr("раздельно")
                                         : platform::tr("моно");
}

TChannelMode NextChannelMode(TChannelMode mode)
{
    return mode == TChannelMode::Mono ? TChannelMode::Stereo
           : mode == TChannelMode::Stereo ? TChannelMode::Split
                                          : TChannelMode::Mono;
}

int LevelBarPosition(intptr_t level)
{
    const float x = float(level) / 32768.0f;
    return int(std::nearbyint(100.0 * (2.0 * x * (1.0 - x) + double(x) * x)));
}

TDevicePanel::TDevicePanel(TContainer* parent, TAudioMixer* tag, int width)
    : TPanel(parent, "DevicePanel", TBevel::Raised), Tag(tag)
{
    Hide();
    Place(0, 0, width, FirstRow);
}

TCheckBox* TDevicePanel::AddDeviceBox(const std::string& name)
{
    Caption = name;
    DeviceBox = new TCheckBox(this, "cbDeviceName", name);
    DeviceBox->SetFont({.Bold = true});
    DeviceBox->Tag = TagDeviceBox;
    DeviceBox->Place(8, 8, DeviceBoxWidth - ChannelLinkWidth + Width() - TemplateWidth, ControlHeight, Stretched);
    return DeviceBox;
}

TLinkLabel* TDevicePanel::AddChannelLink(const std::string& text)
{
    ChannelLink = new TLinkLabel(this, "lblChannels", text);
    ChannelLink->SetAlignRight(true);
    ChannelLink->Place(8 + DeviceBoxWidth - ChannelLinkWidth + Width() - TemplateWidth, 9, ChannelLinkWidth,
                       ControlHeight, AtRight);
    return ChannelLink;
}

TLevelMeter* TDevicePanel::AddLevelMeter()
{
    LevelMeter = new TLevelMeter(this, "pbrLevel", 100);
    LevelMeter->SetPositions({0});
    LevelMeter->Place(LevelBarLeft + Width() - TemplateWidth, 8, LevelBarWidth, ControlHeight, AtRight);
    return LevelMeter;
}

void TDevicePanel::ShowLevels(const std::vector<int>& levels)
{
    std::vector<int> positions(std::max<size_t>(levels.size(), 1), 0);
    std::ranges::transform(levels, positions.begin(), LevelBarPosition);
    LevelMeter->SetPositions(positions);
}

TButtonControl* TDevicePanel::AddSwitch(bool radio, const std::string& caption, bool checked, int tag)
{
    TButtonControl* lineSwitch = radio ? static_cast<TButtonControl*>(new TRadioButton(this, "rbConnection", caption))
                                       : new TCheckBox(this, "cbConnection", caption);
    lineSwitch->SetChecked(checked);
    lineSwitch->SetEnabled(tag >= TagDestination);
    lineSwitch->Tag = tag;
    lineSwitch->Place(SwitchLeft, FirstRow + RowHeight * rows_, SwitchWidth + Width() - TemplateWidth, ControlHeight,
                      Stretched);
    ++rows_;
    return lineSwitch;
}

TTrackBar* TDevicePanel::AddSlider(int value, int tag)
{
    auto* slider = new TTrackBar(this, "sdrVolume", 0, 65535, 655, 6554);
    slider->SetPosition(value);
    slider->Tag = tag;
    const int top = FirstRow + RowHeight * (rows_ - 1);
    slider->Place(SliderLeft + Width() - TemplateWidth, top - 4, SliderWidth, SliderHeight, AtRight);
    return slider;
}

void TDevicePanel::Finish()
{
    SetSize(Width(), FirstRow + RowHeight * rows_);
    Show();
}
