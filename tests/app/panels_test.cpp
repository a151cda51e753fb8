// The device panels: geometry for 0, 1 and 3 devices, ticks kept across rebuilds and for devices that
// come back, the row filter and "Отображать все", the line tags, radio buttons and check boxes wired
// to the mixer, the read-back of changes made elsewhere, and the level meters.
#include "window_fixture.h"

#include "UDevicePanel.h"

#include "take/UDevice.h"
#include "take/UDeviceManager.h"
#include "take/UDirectSoundRecord.h"

#include <functional>

namespace windowtest {
namespace {

class PanelsTest : public WindowTest {
protected:
    std::vector<ui::TButtonControl*> Switches(const TDevicePanel& panel)
    {
        std::vector<ui::TButtonControl*> result;
        for (ui::TControl* c : panel.Controls())
            if (auto* b = dynamic_cast<ui::TButtonControl*>(c); b && b != panel.DeviceBox)
                result.push_back(b);
        return result;
    }
    std::vector<ui::TTrackBar*> Sliders(const TDevicePanel& panel)
    {
        std::vector<ui::TTrackBar*> result;
        for (ui::TControl* c : panel.Controls())
            if (auto* s = dynamic_cast<ui::TTrackBar*>(c))
                result.push_back(s);
        return result;
    }
    std::vector<bool> Ticks()
    {
        std::vector<bool> ticks;
        for (const auto& panel : window->DevicePanels)
            ticks.push_back(panel->DeviceBox->Checked());
        return ticks;
    }
    std::vector<uint32_t> Values(const TCard& card, uint32_t control) { return system.mixers->values(card.mixerId, control); }
};

TEST_F(PanelsTest, WithoutDevicesTheScrollBoxStaysEmpty)
{
    TfrmMain& w = Open();
    EXPECT_TRUE(w.DevicePanels.empty());
    EXPECT_TRUE(w.sbxDevices->Controls().empty());
    EXPECT_FALSE(w.ARecord->Enabled());
}

TEST_F(PanelsTest, ALoneDeviceIsTickedAndItsPanelHasTheDesignedGeometry)
{
    system.AddCard("Карта", {{"Микрофон"}, {"Стерео микшер", MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT}});
    TfrmMain& w = Open();
    ASSERT_EQ(w.DevicePanels.size(), 1u);
    const TDevicePanel& panel = *w.DevicePanels[0];
    const int W = w.sbxDevices->ClientWidth() - 24;
    EXPECT_EQ(W, 540 - 144 - 24); // the scroll box as designed, no scroll bar
    EXPECT_EQ(panel.BoundsRect(), (ui::TRect{0, 0, W, 32 + 24 * 2}));
    EXPECT_EQ(panel.Tag, w.DeviceManager->Items(0)->Mixer());
    EXPECT_TRUE(panel.DeviceBox->Checked());
    EXPECT_TRUE(panel.DeviceBox->Font().Bold);
    EXPECT_EQ(panel.DeviceBox->Caption(), "Карта");
    EXPECT_EQ(panel.DeviceBox->Tag, TagDeviceBox);
    EXPECT_EQ(panel.DeviceBox->BoundsRect(), (ui::TRect{8, 8, W - 184, 17}));
    EXPECT_EQ(panel.ChannelLink->BoundsRect(), (ui::TRect{W - 176, 9, 64, 17})) << "the channel mode at its right";
    EXPECT_EQ(panel.ChannelLink->Caption(), "моно");
    EXPECT_EQ(panel.LevelMeter->BoundsRect(), (ui::TRect{W - 105, 8, 89, 17}));
    EXPECT_EQ(panel.LevelMeter->Max(), 100);
    const auto switches = Switches(panel);
    const auto sliders = Sliders(panel);
    ASSERT_EQ(switches.size(), 2u);
    ASSERT_EQ(sliders.size(), 2u);
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(switches[k]->BoundsRect(), (ui::TRect{24, 32 + 24 * k, W - 136, 17})) << k;
        EXPECT_EQ(sliders[k]->BoundsRect(), (ui::TRect{W - 109, 28 + 24 * k, 97, 25})) << k;
        EXPECT_EQ(sliders[k]->Max(), 65535);
        EXPECT_EQ(sliders[k]->Position(), 30000);
    }
    // Creation order: device box, channel link, level bar, then switch and slider of each row.
    EXPECT_EQ(panel.Controls(), (std::vector<ui::TControl*>{panel.DeviceBox, panel.ChannelLink, panel.LevelMeter,
                                                     switches[0], sliders[0], switches[1], sliders[1]}));
    EXPECT_EQ(w.SelectedDevices.size(), 1u);
    EXPECT_TRUE(w.ARecord->Enabled());

    // A wider window: the panel stretches, the bar and the sliders keep their distance to the right.
    w.Resize(700, 513);
    Pump(0);
    const int wider = w.sbxDevices->ClientWidth() - 24;
    EXPECT_EQ(wider, W + 160);
    EXPECT_EQ(panel.Width(), wider);
    EXPECT_EQ(panel.LevelMeter->BoundsRect(), (ui::TRect{wider - 105, 8, 89, 17}));
    EXPECT_EQ(panel.ChannelLink->BoundsRect(), (ui::TRect{wider - 176, 9, 64, 17}));
    EXPECT_EQ(sliders[1]->BoundsRect(), (ui::TRect{wider - 109, 52, 97, 25}));
    EXPECT_EQ(switches[1]->Width(), wider - 136);
}

TEST_F(PanelsTest, SeveralDevicesAreStackedUntickedAndKeepTheirTicksAcrossRebuilds)
{
    system.AddCard("Карта A", {{"Микрофон"}});
    system.AddCard("Карта B", {});
    system.AddCard("Карта C", {{"Микрофон"}, {"Стерео микшер", MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT}});
    TfrmMain& w = Open();
    ASSERT_EQ(w.DevicePanels.size(), 3u);
    EXPECT_EQ(w.DevicePanels[0]->Top(), 0);
    EXPECT_EQ(w.DevicePanels[0]->Height(), 56);
    EXPECT_EQ(w.DevicePanels[1]->Top(), 56);
    EXPECT_EQ(w.DevicePanels[1]->Height(), 32); // no rows
    EXPECT_EQ(w.DevicePanels[2]->Top(), 88);
    EXPECT_EQ(w.DevicePanels[2]->Height(), 80);
    EXPECT_EQ(Ticks(), (std::vector<bool>{false, false, false}));

    w.DevicePanels[0]->DeviceBox->SetChecked(true);
    w.DevicePanels[2]->DeviceBox->SetChecked(true);
    system.AddCard("карта D"); // plugged in
    w.tmrDevicesTimer();
    EXPECT_EQ(Ticks(), (std::vector<bool>{true, false, true, false}));
    w.cbShowAll->SetChecked(true);
    EXPECT_EQ(Ticks(), (std::vector<bool>{true, false, true, false}));
    w.post(WM_CAPTURE_ERROR, 0, 4);
    EXPECT_TRUE(WaitUntil([&] { return w.lblErrors->Visible(); }));
    EXPECT_EQ(Ticks(), (std::vector<bool>{true, false, true, false}));
    ASSERT_EQ(w.SelectedDevices.size(), 2u);
    EXPECT_EQ(w.SelectedDevices[1].Name, "Карта C");
    EXPECT_EQ(w.SelectedDevices[1].Device, w.DeviceManager->Items(2));

    // While recording the device list is left alone.
    w.SetState(stRecording);
    system.cards[3].capture->Unplug();
    w.tmrDevicesTimer();
    EXPECT_EQ(w.DevicePanels.size(), 4u);
    w.SetState(stIdle);
    w.tmrDevicesTimer();
    EXPECT_EQ(w.DevicePanels.size(), 3u);
}

// Ticked devices that go away (unplugged, or all of them with their sound server) are ticked again
// when they come back, also after other rebuilds meanwhile, unless the user changed the selection.
TEST_F(PanelsTest, TickedDevicesThatComeBackAreTickedAgain)
{
    std::vector<std::shared_ptr<VirtualDevice>> cards;
    for (const char* name : {"Карта A", "Карта B", "Карта C"})
        cards.push_back(system.AddCard(name).capture);
    TfrmMain& w = Open();
    w.DevicePanels[0]->DeviceBox->SetChecked(true);
    w.DevicePanels[1]->DeviceBox->SetChecked(true);
    const auto goAndComeBack = [&](const std::vector<int>& gone, bool serverRestart, const std::function<void()>& meanwhile) {
        for (int i : gone) {
            if (serverRestart)
                cards[i]->Lose();
            cards[i]->Unplug();
        }
        w.tmrDevicesTimer();
        EXPECT_EQ(w.DevicePanels.size(), cards.size() - gone.size());
        w.cbShowAll->SetChecked(!w.cbShowAll->Checked()); // another rebuild without them
        meanwhile();
        for (int i : gone)
            cards[i]->Plug();
        w.tmrDevicesTimer();
        EXPECT_EQ(w.DevicePanels.size(), cards.size());
    };

    goAndComeBack({1}, false, [] {});
    EXPECT_EQ(Ticks(), (std::vector<bool>{true, true, false}));
    goAndComeBack({0, 1, 2}, true, [] {});
    EXPECT_EQ(Ticks(), (std::vector<bool>{true, true, false}));
    ASSERT_EQ(w.SelectedDevices.size(), 2u);
    EXPECT_EQ(w.SelectedDevices[1].Device, w.DeviceManager->Items(1));

    goAndComeBack({1}, false, [&] { w.DevicePanels[1]->DeviceBox->SetChecked(true); }); // the user ticks C
    EXPECT_EQ(Ticks(), (std::vector<bool>{true, false, true}));
}

TEST_F(PanelsTest, OnlyTheUsualInputsShowUnlessAllAreAskedFor)
{
    using namespace platform;
    system.AddCard("Карта", {{"Микрофон", MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE},
                             {"Линейный вход", MIXERLINE_COMPONENTTYPE_SRC_LINE},
                             {"Стерео микшер", MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT},
                             {"CD", MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC},
                             {"Динамик", MIXERLINE_COMPONENTTYPE_SRC_PCSPEAKER},
                             {"Аналоговый", MIXERLINE_COMPONENTTYPE_SRC_ANALOG}});
    TfrmMain& w = Open();
    auto rows = [&] {
        std::vector<std::pair<std::string, int>> result;
        for (ui::TButtonControl* s : Switches(*w.DevicePanels[0]))
            result.emplace_back(s->Caption(), s->Tag);
        return result;
    };
    using Rows = std::vector<std::pair<std::string, int>>;
    EXPECT_EQ(rows(), (Rows{{"Микрофон", 0}, {"Стерео микшер", 2}, {"Динамик", 4}, {"Аналоговый", 5}}));
    w.cbShowAll->SetChecked(true);
    EXPECT_EQ(rows(), (Rows{{"Микрофон", 0}, {"Линейный вход", 1}, {"Стерео микшер", 2}, {"CD", 3}, {"Динамик", 4},
                            {"Аналоговый", 5}}));
    EXPECT_EQ(w.DevicePanels[0]->Height(), 32 + 24 * 6);
    w.cbShowAll->SetChecked(false);
    EXPECT_EQ(rows().size(), 4u);
}

TEST_F(PanelsTest, ALineWithoutControlsUsesTheDestinationsOrNone)
{
    const TInput bare{"Линия 2", MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, false, false};
    TCard& a = system.AddCard("Карта A", {{"Линия 1"}, bare}, {.volume = true, .mute = true, .level = 20000});
    system.AddCard("Карта B", {bare});
    TfrmMain& w = Open();
    const TDevicePanel& pa = *w.DevicePanels[0];
    const TDevicePanel& pb = *w.DevicePanels[1];

    EXPECT_EQ(Switches(pa)[1]->Tag, TagDestination);
    EXPECT_TRUE(Switches(pa)[1]->Enabled());
    EXPECT_EQ(Sliders(pa)[1]->Tag, TagDestination);
    EXPECT_EQ(Sliders(pa)[1]->Position(), 20000);
    Sliders(pa)[1]->SetPosition(41000); // the destination's volume
    EXPECT_EQ(Values(a, a.destVolume), std::vector<uint32_t>{41000});
    EXPECT_EQ(Values(a, a.inputVolumes[0]), std::vector<uint32_t>{30000});
    Switches(pa)[1]->SetChecked(false); // the destination's mute
    EXPECT_EQ(Values(a, a.destMute), std::vector<uint32_t>{1});

    ui::TButtonControl* none = Switches(pb)[0];
    EXPECT_EQ(none->Tag, TagNone);
    EXPECT_TRUE(dynamic_cast<ui::TCheckBox*>(none));
    EXPECT_TRUE(none->Checked());
    EXPECT_FALSE(none->Enabled());
    ui::TTrackBar* dead = Sliders(pb)[0];
    EXPECT_EQ(dead->Tag, TagNone);
    EXPECT_EQ(dead->Position(), 0);
    dead->SetPosition(5000); // changes nothing, and the next read-back puts it back
    w.tmrUpdateVolumeTimer();
    EXPECT_EQ(dead->Position(), 0);
}

TEST_F(PanelsTest, SwitchesAndSlidersWriteToTheMixer)
{
    const TInput listed{"Микрофон", MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, true, false};
    TCard& mux = system.AddCard("Карта A", {listed, {"Стерео микшер", MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, true, false}},
                                {.mux = true});
    TCard& mute = system.AddCard("Карта B", {{"Микрофон"}});
    TfrmMain& w = Open();

    // Inputs listed in the destination's single-select list: radio buttons, one selected.
    const auto radios = Switches(*w.DevicePanels[0]);
    ASSERT_TRUE(dynamic_cast<ui::TRadioButton*>(radios[0]) && dynamic_cast<ui::TRadioButton*>(radios[1]));
    EXPECT_TRUE(radios[0]->Checked());
    EXPECT_FALSE(radios[1]->Checked());
    EXPECT_EQ(Values(mux, mux.mux), (std::vector<uint32_t>{1, 0})); // building wrote nothing
    radios[1]->Click();
    EXPECT_EQ(Values(mux, mux.mux), (std::vector<uint32_t>{0, 1}));
    EXPECT_FALSE(radios[0]->Checked());

    // An input with its own mute: a check box, ticked while the input is heard.
    auto* box = dynamic_cast<ui::TCheckBox*>(Switches(*w.DevicePanels[1])[0]);
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->Checked());
    box->Click();
    EXPECT_EQ(Values(mute, mute.inputMutes[0]), std::vector<uint32_t>{1});
    box->Click();
    EXPECT_EQ(Values(mute, mute.inputMutes[0]), std::vector<uint32_t>{0});
    Sliders(*w.DevicePanels[1])[0]->SetPosition(65535);
    EXPECT_EQ(Values(mute, mute.inputVolumes[0]), std::vector<uint32_t>{65535});
}

TEST_F(PanelsTest, ChangesMadeElsewhereShowWithinTheReadBack)
{
    TCard& mux = system.AddCard("Карта A", {{"Микрофон", MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, true, false},
                                            {"Стерео микшер", MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, true, false}},
                                {.mux = true});
    TCard& card = system.AddCard("Карта B", {{"Микрофон"}});
    TfrmMain& w = Open();
    ui::TTrackBar* slider = Sliders(*w.DevicePanels[1])[0];
    ui::TButtonControl* box = Switches(*w.DevicePanels[1])[0];
    const auto radios = Switches(*w.DevicePanels[0]);

    system.mixers->change(card.mixerId, card.inputVolumes[0], {12345});
    system.mixers->change(card.mixerId, card.inputMutes[0], {1});
    system.mixers->change(mux.mixerId, mux.mux, {0, 1});
    EXPECT_TRUE(WaitUntil([&] { return slider->Position() == 12345 && !box->Checked() && radios[1]->Checked(); }, 5000));
    EXPECT_FALSE(radios[0]->Checked());
    // What was read is not written back.
    EXPECT_EQ(Values(card, card.inputVolumes[0]), std::vector<uint32_t>{12345});
    EXPECT_EQ(Values(card, card.inputMutes[0]), std::vector<uint32_t>{1});
    EXPECT_EQ(Values(mux, mux.mux), (std::vector<uint32_t>{0, 1}));

    // A list with no line selected leaves no radio button selected.
    system.mixers->change(mux.mixerId, mux.mux, {0, 0});
    w.tmrUpdateVolumeTimer();
    EXPECT_FALSE(radios[0]->Checked());
    EXPECT_FALSE(radios[1]->Checked());
}

// A mixer that cannot be read (its sound server went away) writes nothing back: no volume 0, no mute.
TEST_F(PanelsTest, AMixerThatCannotBeReadKeepsWhatThePanelShows)
{
    TCard& card = system.AddCard("Карта", {{"Микрофон"}});
    TfrmMain& w = Open();
    ui::TTrackBar* slider = Sliders(*w.DevicePanels[0])[0];
    ui::TButtonControl* box = Switches(*w.DevicePanels[0])[0];
    ASSERT_EQ(slider->Position(), 30000);
    ASSERT_TRUE(box->Checked());
    system.mixers->fail(card.mixerId, MixerFault::Values, card.inputVolumes[0]);
    system.mixers->fail(card.mixerId, MixerFault::Values, card.inputMutes[0]);
    w.tmrUpdateVolumeTimer();
    EXPECT_EQ(slider->Position(), 30000);
    EXPECT_TRUE(box->Checked());
    EXPECT_EQ(Values(card, card.inputVolumes[0]), std::vector<uint32_t>{30000});
    EXPECT_EQ(Values(card, card.inputMutes[0]), std::vector<uint32_t>{0});
}

// A device's meter shows its own blocks' peak (the fixture's tone of 1000, -30.3 dBFS); the others
// stay where they are.
TEST_F(PanelsTest, PeaksGoToTheMeterOfTheirDevice)
{
    system.AddCard("Карта A");
    TCard& b = system.AddCard("Карта B");
    TfrmMain& w = Open();
    ASSERT_TRUE(b.capture->WaitForStarts(1));
    EXPECT_TRUE(WaitUntil([&] {
        b.capture->Deliver(1);
        return w.DevicePanels[1]->LevelMeter->Positions().at(0) > 0;
    }));
    EXPECT_NEAR(w.DevicePanels[1]->LevelMeter->Positions().at(0), MeterPosition(PeakDb(1000 / 32768.0f)), 1);
    EXPECT_EQ(w.DevicePanels[0]->LevelMeter->Positions().at(0), 0);
}

// A device recorded in stereo or split shows a bar per channel on its level meter, each with its
// channel's level; set back to mono it has one bar again. Any number of channels is shown at once.
TEST_F(PanelsTest, ADeviceOfSeveralChannelsShowsEachChannelsLevel)
{
    TCard& card = system.AddCard("Карта");
    card.capture->channels = 2;
    card.capture->channelGains = {1, 0.25};
    WriteFile("Settings.ini", "[Channels]\nКарта=stereo\n");
    TfrmMain& w = Open();
    const int W = w.sbxDevices->ClientWidth() - 24;
    const auto deliverUntil = [&](const std::function<bool()>& shown) {
        return WaitUntil([&] {
            card.capture->Deliver(1);
            return shown();
        });
    };
    TDevicePanel* panel = w.DevicePanels[0].get();
    const auto positions = [&] { return panel->LevelMeter->Positions(); };
    ASSERT_TRUE(deliverUntil([&] { return positions().size() == 2 && positions()[1] > 0; }));
    EXPECT_EQ(panel->LevelMeter->BoundsRect(), (ui::TRect{W - 105, 8, 89, 17}));
    // The tone of the fixture's cards, and a quarter of it: 12 dB, a fifth of the scale, lower.
    const int left = positions()[0], right = positions()[1];
    EXPECT_NEAR(left, MeterPosition(PeakDb(1000 / 32768.0f)), 1);
    EXPECT_NEAR(left - right, 20, 1);

    // Split: each file's channel its bar; mono: one bar. A click builds the device anew in the next
    // mode.
    const auto next = [&](TChannelMode mode) {
        w.ChannelLinkClick(panel);
        EXPECT_TRUE(WaitUntil([&] { return w.DeviceManager->Items(0)->Recorder()->ChannelMode == mode; }));
        panel = w.DevicePanels[0].get();
    };
    next(TChannelMode::Split);
    ASSERT_TRUE(deliverUntil([&] { return positions().size() == 2 && positions()[1] > 0; }));
    next(TChannelMode::Mono);
    ASSERT_TRUE(deliverUntil([&] { return positions().size() == 1 && positions()[0] > 0; }));

    for (const size_t channels : {8, 32, 1}) {
        TMeterReading reading{.Blocks = 1, .Peaks = std::vector<float>(channels, 0.5f), .Clips = std::vector<uint8_t>(channels, 0)};
        panel->ShowMeter(reading, TMeterClock::now());
        EXPECT_EQ(positions(), std::vector<int>(channels, MeterPosition(PeakDb(0.5f))));
        EXPECT_EQ(panel->LevelMeter->Bars().size(), channels);
    }
}

// A device recorded stereo or split has a slider per recorded channel, marked as its files are, each
// showing and setting its own channel's volume; a mono device one slider for the line. Reading the
// mixer back writes nothing, so a gain set elsewhere on one channel stays as it was set.
TEST_F(PanelsTest, EachRecordedChannelHasASliderThatKeepsItsOwnGain)
{
    const std::vector<uint32_t> gains{1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000};
    TCard& card = system.AddCard("Карта", {{.name = "Микрофон", .levels = gains}});
    card.capture->channels = 8;
    WriteFile("Settings.ini", "[Channels]\nКарта=stereo\n");
    TfrmMain& w = Open();
    const int W = w.sbxDevices->ClientWidth() - 24;
    const uint32_t volume = card.inputVolumes[0];
    TDevicePanel* panel = w.DevicePanels[0].get();
    const auto marks = [&] {
        std::vector<std::string> captions;
        for (ui::TControl* c : panel->Controls())
            if (auto* l = dynamic_cast<ui::TLabel*>(c); l && l->Name() == "lblChannel")
                captions.push_back(l->Caption());
        return captions;
    };
    const auto positions = [&] {
        std::vector<uint32_t> shown;
        for (ui::TTrackBar* s : Sliders(*panel))
            shown.push_back(uint32_t(s->Position()));
        return shown;
    };
    const auto next = [&](TChannelMode mode) {
        w.ChannelLinkClick(panel);
        EXPECT_TRUE(WaitUntil([&] { return w.DeviceManager->Items(0)->Recorder()->ChannelMode == mode; }));
        panel = w.DevicePanels[0].get();
    };

    // Stereo: the first two channels, side by side on a row under the input's switch.
    EXPECT_EQ(marks(), (std::vector<std::string>{"L", "R"}));
    EXPECT_EQ(positions(), (std::vector<uint32_t>{1000, 2000}));
    ASSERT_EQ(Sliders(*panel).size(), 2u);
    EXPECT_EQ(Sliders(*panel)[0]->BoundsRect(), (ui::TRect{W - 229, 52, 97, 25}));
    EXPECT_EQ(Sliders(*panel)[1]->BoundsRect(), (ui::TRect{W - 109, 52, 97, 25}));
    EXPECT_EQ(Switches(*panel)[0]->BoundsRect(), (ui::TRect{24, 32, W - 136, 17}));
    EXPECT_EQ(panel->Height(), 32 + 24 * 2);

    // Set elsewhere: each channel shows its own, and the read-back leaves the mixer as it is.
    system.mixers->change(card.mixerId, volume, {1000, 2500, 3000, 4000, 5000, 6000, 7000, 8000});
    for (int tick = 0; tick < 3; ++tick)
        w.tmrUpdateVolumeTimer();
    EXPECT_EQ(positions(), (std::vector<uint32_t>{1000, 2500}));
    EXPECT_EQ(Values(card, volume), (std::vector<uint32_t>{1000, 2500, 3000, 4000, 5000, 6000, 7000, 8000}));
    // Moved: its channel only.
    Sliders(*panel)[1]->SetPosition(30000);
    Sliders(*panel)[0]->SetPosition(20000);
    EXPECT_EQ(Values(card, volume), (std::vector<uint32_t>{20000, 30000, 3000, 4000, 5000, 6000, 7000, 8000}));

    // Split: every channel, two to a row.
    next(TChannelMode::Split);
    EXPECT_EQ(marks(), (std::vector<std::string>{"L", "R", "3", "4", "5", "6", "7", "8"}));
    EXPECT_EQ(positions(), (std::vector<uint32_t>{20000, 30000, 3000, 4000, 5000, 6000, 7000, 8000}));
    EXPECT_EQ(Sliders(*panel)[6]->BoundsRect(), (ui::TRect{W - 229, 52 + 3 * 24, 97, 25}));
    EXPECT_EQ(Sliders(*panel)[7]->BoundsRect(), (ui::TRect{W - 109, 52 + 3 * 24, 97, 25}));
    EXPECT_EQ(panel->Height(), 32 + 24 * 5);
    Sliders(*panel)[4]->SetPosition(50000);
    system.mixers->change(card.mixerId, volume, {20000, 30000, 3000, 4000, 50000, 6000, 7000, 9000});
    w.tmrUpdateVolumeTimer();
    EXPECT_EQ(positions(), (std::vector<uint32_t>{20000, 30000, 3000, 4000, 50000, 6000, 7000, 9000}));
    EXPECT_EQ(Values(card, volume), (std::vector<uint32_t>{20000, 30000, 3000, 4000, 50000, 6000, 7000, 9000}));

    // Mono: one slider on the switch's row, for every channel; the read-back writes nothing there
    // either.
    next(TChannelMode::Mono);
    EXPECT_TRUE(marks().empty());
    EXPECT_EQ(positions(), std::vector<uint32_t>{20000});
    EXPECT_EQ(panel->Height(), 32 + 24);
    system.mixers->change(card.mixerId, volume, {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000});
    w.tmrUpdateVolumeTimer();
    EXPECT_EQ(positions(), std::vector<uint32_t>{1000});
    EXPECT_EQ(Values(card, volume), (std::vector<uint32_t>{1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000}));
    Sliders(*panel)[0]->SetPosition(40000);
    EXPECT_EQ(Values(card, volume), std::vector<uint32_t>(8, 40000));
}

} // namespace
} // namespace windowtest
