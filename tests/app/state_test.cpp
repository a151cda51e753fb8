// The window's activity state: what every state-dependent control shows, as a table of cases, and
// SetState's refresh.
#include "window_fixture.h"

#include "UDevicePanel.h"

#include <functional>
#include <string>

namespace windowtest {
namespace {

// Helpers for the tests below: a window over three simulated cards, and a way to tick the first
// few of its device panels. Ticks go through the checkboxes, so the window learns of them by its
// own handlers, as from a user.
class StateTest : public WindowTest {
protected:
    TfrmMain& OpenWithThreeDevices()
    {
        // The cards belong to the fixture and outlive a window, so a test that opens several
        // windows in turn must add them only once; otherwise its second window would have six
        // panels and the check below would fail.
        if (system.cards.empty())
            for (const char* name : {"Карта A", "Карта B", "Карта C"})
                system.AddCard(name);
        TfrmMain& w = Open();
        EXPECT_EQ(w.DevicePanels.size(), 3u);
        return w;
    }
    // Needs an open window and a count no greater than its number of panels. Ticks from the first
    // panel on and unticks nothing.
    void Tick(int count)
    {
        for (int i = 0; i < count; ++i)
            window->DevicePanels[i]->DeviceBox->SetChecked(true);
    }
};

TEST_F(StateTest, EveryControlFollowsTheStateTheTicksAndTheResults)
{
    // The rows below fill these by position, so a field added or moved here shifts the meaning of
    // every row. The last field has a default, which lets a row stop after thirteen values; the
    // recording row alone gives the fourteenth.
    struct Shown {
        bool recordEnabled, recordVisible, stopRecordVisible, playEnabled, playVisible, stopPlayVisible;
        bool modesEnabled, convertEnabled, recordingLabel, playBar, devicesEnabled, totaling, converting;
        bool markVisible = false; // "Метка", in the place of "Проиграть" while recording
    };
    struct Case {
        TState state;
        int ticked;
        // Its extension decides whether converting is offered: "/r/talk.WAV" counts as a wave file
        // whatever its case, "/r/talk.MP3" can be played but not converted, and "/r.wav/talk" has
        // its ".wav" in the folder name only, so it does not count either.
        const char* result; // the first result file, or none
        Shown shown;
    } cases[] = {
        {stIdle, 0, nullptr, {false, true, false, false, true, false, false, false, false, true, true, false, false}},
        {stIdle, 1, nullptr, {true, true, false, false, true, false, false, false, false, true, true, false, false}},
        {stIdle, 2, "/r/talk.WAV", {true, true, false, true, true, false, true, true, false, true, true, false, false}},
        {stIdle, 3, "/r/talk.MP3", {true, true, false, true, true, false, true, false, false, true, true, false, false}},
        {stIdle, 1, "/r.wav/talk", {true, true, false, true, true, false, false, false, false, true, true, false, false}},
        {stRecording, 2, nullptr, {false, false, true, false, false, false, true, false, true, false, false, false, false, true}},
        {stPlaying, 1, "/r/talk.wav", {false, true, false, false, false, true, false, true, false, true, true, false, false}},
        {stMerging, 2, "/r/talk.wav", {false, true, false, false, true, false, true, true, false, false, true, true, false}},
        {stConverting, 2, "/r/talk.wav", {false, true, false, false, true, false, true, true, false, false, true, false, true}},
        // "Запись" in the place of "Стоп", answering nothing until the take's results are whole.
        {stStopping, 2, nullptr, {false, true, false, false, true, false, true, false, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << int(c.state) << ", " << c.ticked << " ticked, "
                                        << (c.result ? c.result : "no result"));
        TfrmMain& w = OpenWithThreeDevices();
        Tick(c.ticked);
        if (c.result)
            w.ResultFiles.push_back({c.result, nullptr});
        w.SetState(c.state);
        // The window opens idle and SetState does nothing when the state stays the same, so in the
        // idle rows only this call makes the controls take note of the result file pushed in
        // directly above.
        w.UpdateControls();
        const Shown& s = c.shown;
        EXPECT_EQ(w.SelectedDevices.size(), size_t(c.ticked));
        EXPECT_EQ(w.ARecord->Enabled(), s.recordEnabled);
        EXPECT_EQ(w.btnRecord->Enabled(), s.recordEnabled);
        EXPECT_EQ(w.btnRecord->Visible(), s.recordVisible);
        EXPECT_EQ(w.btnStopRecord->Visible(), s.stopRecordVisible);
        EXPECT_EQ(w.btnPlay->Enabled(), s.playEnabled);
        EXPECT_EQ(w.btnPlay->Visible(), s.playVisible);
        EXPECT_EQ(w.btnStopPlay->Visible(), s.stopPlayVisible);
        EXPECT_EQ(w.btnMark->Visible(), s.markVisible);
        // The choice between one file and several depends on the ticks alone: in every row it is
        // open from two ticked devices up, even while recording or merging.
        EXPECT_EQ(w.rbSingleFile->Enabled(), s.modesEnabled);
        EXPECT_EQ(w.rbMultiplyFiles->Enabled(), s.modesEnabled);
        EXPECT_EQ(w.btnConvert->Enabled(), s.convertEnabled);
        EXPECT_EQ(w.lblRecording->Visible(), s.recordingLabel);
        EXPECT_EQ(w.pbrPlay->Visible(), s.playBar);
        // While a take runs its meters stay in sight: the device panels scroll, each one's meter in
        // colour; the rest of the device area waits.
        EXPECT_EQ(w.Panel4->Enabled(), s.devicesEnabled);
        EXPECT_TRUE(w.sbxDevices->Enabled());
        EXPECT_EQ(w.DevicePanels[0]->DeviceBox->Enabled(), s.devicesEnabled);
        EXPECT_EQ(w.DevicePanels[0]->ChannelLink->Enabled(), s.devicesEnabled);
        EXPECT_TRUE(w.DevicePanels[0]->LevelMeter->Enabled());
        EXPECT_EQ(w.edtFileName->Enabled(), s.devicesEnabled);
        EXPECT_EQ(w.btnFileName->Enabled(), s.devicesEnabled);
        EXPECT_EQ(w.lblTotaling->Visible(), s.totaling);
        EXPECT_EQ(w.lblConverting->Visible(), s.converting);
        // While a merge or a conversion runs, its bar stands under the label in the place of the time.
        EXPECT_EQ(w.pbrWork->Visible(), s.totaling || s.converting);
        EXPECT_EQ(!w.lblTime->Visible(), s.totaling || s.converting);
        // Each row gets a new window, so ticks, results and state of one row cannot leak into the
        // next.
        Close();
    }
}

TEST_F(StateTest, SetStateRefreshesOnlyOnAChange)
{
    TfrmMain& w = OpenWithThreeDevices();
    ui::TCheckBox* box = w.DevicePanels[0]->DeviceBox;
    const auto handler = std::exchange(box->OnClick, nullptr); // ticked without its handler: the
    box->SetChecked(true);                                     // controls do not know yet
    box->OnClick = handler;
    // Idle to idle is no change: the box is ticked, yet the selection stays empty and recording
    // stays disabled.
    w.SetState(stIdle);
    EXPECT_FALSE(w.ARecord->Enabled());
    EXPECT_TRUE(w.SelectedDevices.empty());
    // A real change reads the ticks again, so the device ticked behind the window's back is now
    // selected; back in idle, that one device is enough to enable recording.
    w.SetState(stPlaying);
    EXPECT_EQ(w.State, stPlaying);
    EXPECT_EQ(w.SelectedDevices.size(), 1u);
    w.SetState(stIdle);
    EXPECT_TRUE(w.ARecord->Enabled());
}

TEST_F(StateTest, OneTickedDeviceSelectsOneFileAndASecondKeepsTheChoice)
{
    TfrmMain& w = OpenWithThreeDevices();
    Tick(2);
    w.rbMultiplyFiles->SetChecked(true);
    // Leaves one device ticked, which forces the single file and locks both buttons. Ticking
    // another unlocks them but does not bring back the earlier choice of several files.
    w.DevicePanels[1]->DeviceBox->SetChecked(false);
    EXPECT_TRUE(w.rbSingleFile->Checked());
    EXPECT_FALSE(w.rbSingleFile->Enabled());
    EXPECT_FALSE(w.rbMultiplyFiles->Enabled());
    w.DevicePanels[2]->DeviceBox->SetChecked(true);
    EXPECT_TRUE(w.rbSingleFile->Checked());
    EXPECT_TRUE(w.rbMultiplyFiles->Enabled());
    w.rbMultiplyFiles->SetChecked(true); // the user's choice, which a refresh keeps
    w.cbMp3->SetChecked(true);
    EXPECT_TRUE(w.rbMultiplyFiles->Checked());
}

TEST_F(StateTest, ARebuildOfThePanelsKeepsSeparateFiles)
{
    // Each cause runs in the same window after the one before, so the two ticks and the choice of
    // files have to survive three rebuilds in a row. The timer and message handlers are called
    // directly, which spares the test any waiting.
    struct Cause {
        const char* name;
        std::function<void(TfrmMain&)> rebuild;
    } causes[] = {
        {"a device plugged in", [this](TfrmMain& w) { system.AddCard("Карта " + std::to_string(system.cards.size())); w.tmrDevicesTimer(); }},
        {"\"Отображать все\"", [](TfrmMain& w) { w.cbShowAll->Click(); }},
        {"a capture error", [](TfrmMain& w) { w.WMCaptureError(0, 4); }},
    };
    TfrmMain& w = OpenWithThreeDevices();
    Tick(2);
    w.rbMultiplyFiles->SetChecked(true);
    for (const Cause& cause : causes) {
        SCOPED_TRACE(cause.name);
        w.DevicePanels[0]->SetHint("before"); // a panel built anew has none
        cause.rebuild(w);
        // Stops the test if the old panel is still there, since the checks after it would then
        // pass without any rebuild having taken place.
        ASSERT_EQ(w.DevicePanels[0]->Hint(), "") << "the panels were rebuilt";
        // Still two after the first cause, although a fourth card has joined: a new device arrives
        // unticked. Had the selection dropped to one on the way, the single file would have been
        // forced, as in the test above, and the next check would show it.
        EXPECT_EQ(w.SelectedDevices.size(), 2u);
        EXPECT_TRUE(w.rbMultiplyFiles->Checked());
        EXPECT_TRUE(w.rbMultiplyFiles->Enabled());
    }
}

} // namespace
} // namespace windowtest
