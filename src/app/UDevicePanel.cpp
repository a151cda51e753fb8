/*
 * Builds a device's panel row by row and keeps its meter, warning and enabled states up to date.
 * rows_ counts the input rows used so far and sets where the next control goes, so the order of
 * the Add calls is the layout: AddSwitch opens a row, then either AddSlider fills that row or
 * AddChannelSliders adds rows beneath it. Finish sizes the panel from rows_ and shows it. Readings
 * pass through ShowMeter into Meter and come back as bars for LevelMeter.
 */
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
// At the designed width the box spans 8 to 177 and the link 177 to 241.
constexpr int ChannelLinkWidth = 64; // at the device box's right end, taken from its width
constexpr int LevelBarLeft = 248, LevelBarWidth = 89;
constexpr int SwitchLeft = 24, SwitchWidth = 217;
constexpr int SliderLeft = 244, SliderWidth = 97, SliderHeight = 25;
// A channel's slider: the right one of a row where the line's slider is, the left one a column before;
// each with its mark just before it.
constexpr int ChannelColumn = 120, MarkWidth = 16, MarkGap = 4;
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

// With six volume values a mono device gets 1 slider, a stereo one 2 and a split one 6. A volume
// with no values still gives 1.
size_t SliderChannels(TChannelMode mode, size_t volumeChannels)
{
    const size_t recorded = mode == TChannelMode::Stereo ? std::min<size_t>(volumeChannels, 2)
                            : mode == TChannelMode::Split ? volumeChannels
                                                          : 1;
    return std::max<size_t>(recorded, 1);
}

TDevicePanel::TDevicePanel(TContainer* parent, TAudioMixer* tag, int width)
    : TPanel(parent, "DevicePanel", TBevel::Raised), Tag(tag)
{
    Hide();
    // The width must stand before any control is added, since the Add methods compute their places
    // from Width().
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
    LevelMeter = new TLevelMeter(this, "pbrLevel", MeterTop);
    LevelMeter->SetBars({{}});
    LevelMeter->SetMarks(MeterMarks());
    LevelMeter->OnClick = [this] { ClearClips(); };
    LevelMeter->Place(LevelBarLeft + Width() - TemplateWidth, 8, LevelBarWidth, ControlHeight, AtRight);
    return LevelMeter;
}

std::vector<size_t> TDevicePanel::ShowMeter(const TMeterReading& reading, TMeterClock::time_point now)
{
    std::vector<size_t> clipped = Meter.Show(reading, now);
    std::vector<TMeterBar> bars = Meter.Bars();
    // Meter has no channels until the first block arrives. Until then the control keeps as many
    // bars as it has, at least one, all at their defaults.
    if (bars.empty())
        bars.resize(std::max<size_t>(LevelMeter->Bars().size(), 1));
    LevelMeter->SetBars(bars);
    return clipped;
}

void TDevicePanel::ClearClips()
{
    // The mark is cleared in both places: left in Meter it would return with the next reading, and
    // left in the bars it would stay drawn until then. The drawn bars are edited rather than
    // rebuilt, so their levels stay as they are.
    Meter.ClearClips();
    std::vector<TMeterBar> bars = LevelMeter->Bars();
    for (TMeterBar& bar : bars)
        bar.Clip = false;
    LevelMeter->SetBars(bars);
}

bool TDevicePanel::ShowWarning(const std::string& text)
{
    // The label is created with the first real warning, so a panel that never warns has none.
    if (!Warning) {
        if (text.empty())
            return false;
        Warning = new TLabel(this, "lblWarning", "");
        Warning->SetTextColor(clRed);
        Warning->SetFont({.Bold = true});
        Warning->Hide();
    }
    if (Warning->Caption() == text)
        return false;
    // Read before SetVisible changes it: the height changes only when the row appears or goes.
    // Replacing one warning text with another returns false.
    const bool shown = Warning->Visible();
    Warning->SetCaption(text);
    // The row just below the last input row; FitHeight adds its height while the label is visible.
    Warning->Place(SwitchLeft, FirstRow + RowHeight * rows_, Width() - SwitchLeft - 8, ControlHeight, Stretched);
    Warning->SetVisible(!text.empty());
    if (shown == !text.empty())
        return false;
    FitHeight();
    return true;
}

void TDevicePanel::SetRecording(bool recording)
{
    for (TControl* control : Controls()) {
        if (control == LevelMeter || control == Warning)
            continue;
        // A switch without a line of its own stays disabled.
        const auto* lineSwitch = dynamic_cast<TButtonControl*>(control);
        // The device box has tag -3, below TagDestination, so it is let through by name. Controls
        // that are not buttons depend on the recording flag alone.
        control->SetEnabled(!recording && (!lineSwitch || control == DeviceBox || lineSwitch->Tag >= TagDestination));
    }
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
    // From here on rows_ - 1 is this switch's row, which is where AddSlider looks for it.
    ++rows_;
    return lineSwitch;
}

TTrackBar* TDevicePanel::AddSlider(int value, int tag)
{
    auto* slider = new TTrackBar(this, "sdrVolume", 0, 65535, 655, 6554);
    slider->SetPosition(value);
    slider->Tag = tag;
    // Needs a switch added before it; with rows_ at 0 the slider would land above the first row.
    // The 4 pixels taken off the top centre the 25 pixel slider on the 17 pixel switch: for the
    // first row both have their middle at 40.5.
    const int top = FirstRow + RowHeight * (rows_ - 1);
    slider->Place(SliderLeft + Width() - TemplateWidth, top - 4, SliderWidth, SliderHeight, AtRight);
    sliders_.push_back({slider, -1});
    return slider;
}

std::vector<TTrackBar*> TDevicePanel::AddChannelSliders(const std::vector<int>& values, int tag)
{
    const std::vector<std::string> marks = SplitMarks(uint16_t(values.size())); // "-L", "-R", "-3", ...
    std::vector<TTrackBar*> added;
    for (size_t c = 0; c < values.size(); ++c) {
        const int column = int(c % 2), top = FirstRow + RowHeight * rows_;
        // At the designed width an even channel's slider starts at 124 and an odd one's at 244.
        // The marks take the 16 pixels ending 4 before each, 104 to 120 and 224 to 240, clear of
        // the left slider's end at 221.
        const int left = SliderLeft - ChannelColumn * (1 - column) + Width() - TemplateWidth;
        // The leading hyphen belongs to file names and is dropped for the caption.
        auto* mark = new TLabel(this, "lblChannel", marks[c].substr(1));
        mark->SetAlignRight(true);
        mark->Place(left - MarkGap - MarkWidth, top, MarkWidth, ControlHeight, AtRight);
        auto* slider = new TTrackBar(this, "sdrVolume", 0, 65535, 655, 6554);
        slider->SetPosition(values[c]);
        slider->Tag = tag;
        slider->Place(left, top - 4, SliderWidth, SliderHeight, AtRight);
        sliders_.push_back({slider, int(c)});
        added.push_back(slider);
        rows_ += column; // a row is full with its second slider
    }
    // An odd count leaves its last row half filled, and that row must be counted too: three
    // channels add one row in the loop and one here.
    rows_ += int(values.size() % 2);
    return added;
}

int TDevicePanel::ChannelOf(const TTrackBar* slider) const
{
    const auto found = std::ranges::find(sliders_, slider, &TVolumeSlider::Slider);
    // A slider that is not in the list also gives -1, the same answer as one that sets the whole
    // line.
    return found == sliders_.end() ? -1 : found->Channel;
}

void TDevicePanel::Finish()
{
    FitHeight();
    Show();
}

void TDevicePanel::FitHeight()
{
    // Two input rows give 32 + 2 * 24 = 80, and 104 with a warning showing.
    SetSize(Width(), FirstRow + RowHeight * (rows_ + (Warning && Warning->Visible() ? 1 : 0)));
}
