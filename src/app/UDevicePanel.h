#pragma once
// One device's panel: the device box (tick to record), the level meter, one row per shown input of
// the device's mixer: a switch (check box or radio button) and a volume slider, and below them, while
// it has one, the device's warning. Every control carries a Tag: the index of the mixer line it
// operates on, -1 for the recording destination line, -2 for none, -3 for the device box.

#include "DeviceMeter.h"
#include "controls.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TAudioMixer;

enum : int { TagDestination = -1, TagNone = -2, TagDeviceBox = -3 };

// What a device panel's channel link says for a channel mode, and the mode a click chooses next.
enum class TChannelMode;
std::string ChannelModeText(TChannelMode mode);
TChannelMode NextChannelMode(TChannelMode mode);
// How many channels of a line whose volume has `volumeChannels` values get a slider of their own in a
// device recorded in `mode`: those recorded apart (stereo: the first two; split: every one); 1 for a
// mono device or a volume that is one for all channels (its one slider sets every channel).
size_t SliderChannels(TChannelMode mode, size_t volumeChannels);

// A volume slider and the channel of its line that it reads and sets (-1: every channel).
struct TVolumeSlider {
    ui::TTrackBar* Slider;
    int Channel;
};

class TDevicePanel : public ui::TPanel {
public:
    // Tag: the device's mixer. The panel is built hidden; Finish shows it. Its controls (Controls(),
    // in creation order) keep their distances to the panel's left and right edges.
    TDevicePanel(ui::TContainer* parent, TAudioMixer* tag, int width);

    TAudioMixer* const Tag;
    std::string Caption; // the device box's caption: the device's name
    ui::TCheckBox* DeviceBox = nullptr;
    ui::TLinkLabel* ChannelLink = nullptr; // the device's channel mode; a click chooses the next one
    // One bar per recorded channel, on the dBFS scale of DeviceMeter.h, and what it shows.
    ui::TLevelMeter* LevelMeter = nullptr;
    TDeviceMeter Meter;
    ui::TLabel* Warning = nullptr; // red, in a row of its own while it says something

    ui::TCheckBox* AddDeviceBox(const std::string& name);
    // The link at the device box's right end, captioned with the mode's text (ChannelModeText).
    ui::TLinkLabel* AddChannelLink(const std::string& text);
    ui::TLevelMeter* AddLevelMeter();
    // Hands a reading of the device to Meter and shows it; returns the channels whose clip mark lit.
    std::vector<size_t> ShowMeter(const TMeterReading& reading, TMeterClock::time_point now);
    // The meter's clip marks go out (also a click on the meter).
    void ClearClips();
    // Shows the warning, or hides its row for ""; true when the panel's height changed.
    bool ShowWarning(const std::string& text);
    // While recording, everything but the meter and the warning is disabled.
    void SetRecording(bool recording);
    // A row for one input: first its switch, a radio button or a check box captioned with the line's
    // name (enabled only when it operates on a line), then its volume: one slider for the whole line
    // on the switch's row, or a slider per channel (values: each channel's) in rows of two under it,
    // each captioned with the channel's mark as the split files have it (L, R, 3, 4, ...). Sliders
    // go 0..65535.
    ui::TButtonControl* AddSwitch(bool radio, const std::string& caption, bool checked, int tag);
    ui::TTrackBar* AddSlider(int value, int tag);
    std::vector<ui::TTrackBar*> AddChannelSliders(const std::vector<int>& values, int tag);
    // Every volume slider, in the order added.
    const std::vector<TVolumeSlider>& Sliders() const { return sliders_; }
    // The channel a slider of the panel sets (-1: every channel).
    int ChannelOf(const ui::TTrackBar* slider) const;
    // Sets the height for the rows added and shows the panel.
    void Finish();

private:
    int rows_ = 0;
    std::vector<TVolumeSlider> sliders_;
    void FitHeight();
};
