// The mixer service on the virtual backend: what the front end and the shared tree check, and what
// the virtual backend does on demand.

#include "fixtures.h"
#include "support/recorders.h"

using namespace mixertest;

namespace {

// The fixture builds one virtual mixer, "Card", with a volume, a MUX and two source lines, and
// keeps their IDs and an open handle for the tests. These call the mixer functions with good and
// bad requests and compare the result codes, the filled records and the values held by the
// backend. The source lines are added before the MUX, because its list is made from their IDs.
// Tests may change values freely, as SetUp builds the card again for each of them.
class MixerService : public VirtualMixers {
protected:
    void SetUp() override
    {
        VirtualMixers::SetUp();
        MixerTree& card = mixers->addMixer(Caps("Card", 2));
        rec = card.addDestination(Line("Rec", MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 2, "Card In"));
        volume = card.addControl(rec, Control(MIXERCONTROL_CONTROLTYPE_VOLUME), {100, 200});
        mic = card.addSource(rec, Line("Mic", MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 1));
        line = card.addSource(rec, Line("Line", MIXERLINE_COMPONENTTYPE_SRC_LINE, 2));
        // One value per list item, shared by the channels, so requests for it use one channel and
        // two items. {0, 1} selects the second item, "Line".
        mux = card.addControl(rec, Control(MIXERCONTROL_CONTROLTYPE_MUX, MIXERCONTROL_CONTROLF_UNIFORM |
                                                                              MIXERCONTROL_CONTROLF_MULTIPLE),
                              {0, 1}, ListOf(card, {mic, line}));
        // Opened without a callback window, so this handle gets no change messages.
        ASSERT_EQ(mixerOpen(&handle, 0, nullptr, 0), MMSYSERR_NOERROR);
    }

    // The span refers to the caller's buffer: reads land there and writes take their values from
    // there, so it must outlive the details. Items is 0 for a control without a list.
    MixerControlDetails Values(uint32_t control, uint32_t channels, uint32_t items, std::span<uint32_t> buffer)
    {
        return {control, channels, items, buffer, {}};
    }

    uint32_t rec = 0, volume = 0, mic = 0, line = 0, mux = 0;
    MixerHandle handle = 0;
};

// Uses TEST instead of the fixture, whose SetUp adds a mixer.
TEST(MixerServiceWithoutBackend, HasNoDevice)
{
    MixerHandle handle = 0;
    // Filled beforehand, so the checks below can tell a cleared record from an untouched one.
    MixerCaps caps = Caps("stale", 7);
    EXPECT_EQ(mixerGetNumDevs(), 0u);
    EXPECT_NE(mixerOpen(&handle, 0, nullptr, 0), MMSYSERR_NOERROR);
    EXPECT_NE(mixerGetDevCaps(0, caps), MMSYSERR_NOERROR);
    EXPECT_EQ(caps.wMid, 0) << "a failed read leaves no stale capabilities";
    EXPECT_EQ(caps.szPname, "");
}

TEST_F(MixerService, ReadsLinesByDestinationAndSource)
{
    MixerLine read;
    read.dwDestination = 0;
    ASSERT_EQ(mixerGetLineInfo(handle, read, MIXER_GETLINEINFOF_DESTINATION), MMSYSERR_NOERROR);
    EXPECT_EQ(read.dwLineID, rec);
    EXPECT_EQ(read.cConnections, 2u);
    EXPECT_EQ(read.cControls, 2u);
    EXPECT_EQ(read.Target.szPname, "Card In");

    // Sources are counted from 0 within the destination, and dwDestination is still 0 from the
    // read above. Source 1 is the second line added.
    read.dwSource = 1;
    ASSERT_EQ(mixerGetLineInfo(handle, read, MIXER_GETLINEINFOF_SOURCE), MMSYSERR_NOERROR);
    EXPECT_EQ(read.dwLineID, line);
    EXPECT_EQ(read.szName, "Line");

    // One past the last of the two sources.
    read.dwSource = 2;
    EXPECT_EQ(mixerGetLineInfo(handle, read, MIXER_GETLINEINFOF_SOURCE), MIXERR_INVALLINE);
    // A number that no open call has returned.
    EXPECT_EQ(mixerGetLineInfo(handle + 100, read, MIXER_GETLINEINFOF_DESTINATION), MMSYSERR_INVALHANDLE);
}

TEST_F(MixerService, ReadsControlsAllOrOneByType)
{
    std::vector<MixerControl> all(2);
    MixerLineControls request{rec, 0, all};
    ASSERT_EQ(mixerGetLineControls(handle, request, MIXER_GETLINECONTROLSF_ALL), MMSYSERR_NOERROR);
    EXPECT_EQ(all[0].dwControlID, volume);
    EXPECT_EQ(all[1].dwControlID, mux);
    EXPECT_EQ(all[1].cMultipleItems, 2u);

    // Room for one control where the line has two: the request is refused, not answered with a
    // part of the list.
    request.controls = std::span(all).first(1);
    EXPECT_EQ(mixerGetLineControls(handle, request, MIXER_GETLINECONTROLSF_ALL), MMSYSERR_INVALPARAM);

    MixerControl one;
    MixerLineControls byType{rec, MIXERCONTROL_CONTROLTYPE_MUX, std::span(&one, 1)};
    ASSERT_EQ(mixerGetLineControls(handle, byType, MIXER_GETLINECONTROLSF_ONEBYTYPE), MMSYSERR_NOERROR);
    EXPECT_EQ(one.dwControlID, mux);
    // The line exists but has no mute control, so the error names the control, not the line.
    byType.dwControlType = MIXERCONTROL_CONTROLTYPE_MUTE;
    EXPECT_EQ(mixerGetLineControls(handle, byType, MIXER_GETLINECONTROLSF_ONEBYTYPE), MIXERR_INVALCONTROL);
}

// Room is how much of the buffer the request may use, in values, and read is what a successful
// request must deliver. The order of the cases matters: "both channels" has to see {100, 200}
// before the write after "as one channel" makes the two equal.
TEST_F(MixerService, ChecksChannelAndItemCountsOfValueReadsAndWrites)
{
    std::vector<uint32_t> buffer(4, 9);
    struct Case {
        const char* what;
        uint32_t control, channels, items;
        std::size_t room;
        int result;
        std::vector<uint32_t> read;
    } cases[] = {
        {"both channels", volume, 2, 0, 4, MMSYSERR_NOERROR, {100, 200}},
        {"as one channel", volume, 1, 0, 4, MMSYSERR_NOERROR, {100}},
        {"three channels of two", volume, 3, 0, 4, MMSYSERR_INVALPARAM, {}},
        {"items of a single control", volume, 2, 2, 4, MMSYSERR_INVALPARAM, {}},
        {"buffer too small", volume, 2, 0, 1, MMSYSERR_INVALPARAM, {}},
        {"list items", mux, 1, 2, 4, MMSYSERR_NOERROR, {0, 1}},
        {"list without its items", mux, 1, 0, 4, MMSYSERR_INVALPARAM, {}},
        {"unknown control", 99, 1, 0, 4, MIXERR_INVALCONTROL, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Restores the filler, so that values left by the case before cannot pass for a successful
        // read.
        std::ranges::fill(buffer, 9);
        MixerControlDetails details = Values(c.control, c.channels, c.items, std::span(buffer).first(c.room));
        ASSERT_EQ(mixerGetControlDetails(handle, details, MIXER_GETCONTROLDETAILSF_VALUE), c.result);
        if (c.result == MMSYSERR_NOERROR) {
            // Only the delivered values are compared; a one-channel read yields just the first
            // channel, 100.
            EXPECT_EQ(std::vector(buffer.begin(), buffer.begin() + c.read.size()), c.read);
        }
        // Writes back what was read.
        EXPECT_EQ(mixerSetControlDetails(handle, details, MIXER_SETCONTROLDETAILSF_VALUE), c.result);
    }
    // The one-channel write gave both channels its value.
    EXPECT_EQ(mixers->values(0, volume), (std::vector<uint32_t>{100, 100}));
}

TEST_F(MixerService, ReadsListTextsOfListControlsOnly)
{
    std::vector<MixerListText> texts(2);
    // The values span stays empty, as a text request fills only the texts. Each text's dwParam1 is
    // the ID of the source line it stands for.
    MixerControlDetails details{mux, 1, 2, {}, texts};
    ASSERT_EQ(mixerGetControlDetails(handle, details, MIXER_GETCONTROLDETAILSF_LISTTEXT), MMSYSERR_NOERROR);
    EXPECT_EQ(texts[0].dwParam1, mic);
    EXPECT_EQ(texts[1].dwParam1, line);
    EXPECT_EQ(texts[1].szName, "Line");

    // The counts are right for the volume, so the refusal comes from its having no list.
    MixerControlDetails ofVolume{volume, 2, 0, {}, texts};
    EXPECT_EQ(mixerGetControlDetails(handle, ofVolume, MIXER_GETCONTROLDETAILSF_LISTTEXT), MMSYSERR_INVALPARAM);
}

// Product and target names keep 31 characters, line names 63. Seventy letters are thus cut to 31
// and to 63, while the 41 Cyrillic characters are cut in the first two and stay whole in the line
// name. The cut keeps a trailing space, and a name also ends at an embedded zero.
TEST_F(MixerService, CutsNamesToTheirRecords)
{
    const std::string cyrillic41 = "Встроенный микрофон и линейный вход ПК №1"; // 41 characters
    struct Case {
        std::string name, product, target;
    } cases[] = {
        {"short", "short", "short"},
        {std::string(70, 'a'), std::string(31, 'a'), std::string(31, 'a')},
        {cyrillic41, "Встроенный микрофон и линейный ", "Встроенный микрофон и линейный "},
        {std::string("ab\0cd", 5), "ab", "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a backend of its own with a single mixer, so device 0 is the one named by
        // this case.
        auto named = std::make_shared<VirtualMixerBackend>();
        MixerTree& card = named->addMixer(Caps(c.name));
        card.addDestination(Line(c.name, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 1, c.name));
        SetMixerBackend(named);
        MixerCaps caps;
        ASSERT_EQ(mixerGetDevCaps(0, caps), MMSYSERR_NOERROR);
        EXPECT_EQ(caps.szPname, c.product);
        MixerHandle h = 0;
        ASSERT_EQ(mixerOpen(&h, 0, nullptr, 0), MMSYSERR_NOERROR);
        MixerLine read;
        ASSERT_EQ(mixerGetLineInfo(h, read, MIXER_GETLINEINFOF_DESTINATION), MMSYSERR_NOERROR);
        EXPECT_EQ(read.Target.szPname, c.target);
        EXPECT_EQ(read.szName, CutName(c.name, 63));
    }
    EXPECT_EQ(CutName(cyrillic41, 63), cyrillic41);
}

TEST_F(MixerService, FailsOnDemand)
{
    // The next two opens of device 0 fail and the third works again. The handle opened in SetUp is
    // not affected.
    mixers->failOpens(0, 2);
    MixerHandle other = 0;
    EXPECT_NE(mixerOpen(&other, 0, nullptr, 0), MMSYSERR_NOERROR);
    EXPECT_NE(mixerOpen(&other, 0, nullptr, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(mixerOpen(&other, 0, nullptr, 0), MMSYSERR_NOERROR);

    // Each fault is tied to one kind of call and one ID. Source 1 fails while source 0 still
    // reads, and the volume cannot be read but can still be written.
    mixers->fail(0, MixerFault::LineInfo, line);
    mixers->fail(0, MixerFault::Values, volume);
    mixers->fail(0, MixerFault::Write, mux);
    MixerLine read;
    read.dwSource = 1;
    EXPECT_NE(mixerGetLineInfo(handle, read, MIXER_GETLINEINFOF_SOURCE), MMSYSERR_NOERROR);
    read.dwSource = 0;
    EXPECT_EQ(mixerGetLineInfo(handle, read, MIXER_GETLINEINFOF_SOURCE), MMSYSERR_NOERROR);
    // Differs from the MUX's {0, 1}, so the last check would notice if the failed write had
    // changed anything.
    uint32_t values[2] = {1, 0};
    MixerControlDetails ofVolume = Values(volume, 2, 0, values);
    EXPECT_NE(mixerGetControlDetails(handle, ofVolume, MIXER_GETCONTROLDETAILSF_VALUE), MMSYSERR_NOERROR);
    EXPECT_EQ(mixerSetControlDetails(handle, ofVolume, MIXER_SETCONTROLDETAILSF_VALUE), MMSYSERR_NOERROR);
    MixerControlDetails ofMux = Values(mux, 1, 2, values);
    EXPECT_NE(mixerSetControlDetails(handle, ofMux, MIXER_SETCONTROLDETAILSF_VALUE), MMSYSERR_NOERROR);
    EXPECT_EQ(mixers->values(0, mux), (std::vector<uint32_t>{0, 1}));
}

// Two sources of change are tried: one made in the backend, as if by another program, and one
// written through a different handle. The window must hear of both.
TEST_F(MixerService, TellsOpenCallbackWindowsOfChangesUntilClosed)
{
    testsupport::MessageQueue window;
    MixerHandle watching = 0;
    ASSERT_EQ(mixerOpen(&watching, 0, &window, CALLBACK_WINDOW), MMSYSERR_NOERROR);

    // Stores the values as well as sending the message, so a window that reads on being told gets
    // the new ones.
    mixers->change(0, volume, {7, 8});
    EXPECT_EQ(mixers->values(0, volume), (std::vector<uint32_t>{7, 8}));
    uint32_t values[2] = {1, 0};
    MixerControlDetails ofMux = Values(mux, 1, 2, values);
    ASSERT_EQ(mixerSetControlDetails(handle, ofMux, MIXER_SETCONTROLDETAILSF_VALUE), MMSYSERR_NOERROR);

    const std::vector<testsupport::PostedMessage> posted = window.take();
    ASSERT_EQ(posted.size(), 2u) << "only the handle opened with a callback window is told";
    EXPECT_EQ(posted[0].message, MM_MIXM_CONTROL_CHANGE);
    // The message carries the handle that was opened with the window, not the one that made the
    // change, and the control's ID in lParam.
    EXPECT_EQ(posted[0].wParam, uintptr_t(watching));
    EXPECT_EQ(posted[0].lParam, intptr_t(volume));
    EXPECT_EQ(posted[1].lParam, intptr_t(mux));

    // From here on changes post nothing to the window, and the closed handle is refused when it is
    // closed again.
    ASSERT_EQ(mixerClose(watching), MMSYSERR_NOERROR);
    mixers->change(0, volume, {1, 1});
    EXPECT_TRUE(window.take().empty());
    EXPECT_EQ(mixerClose(watching), MMSYSERR_INVALHANDLE);
    // The one left is the handle from SetUp.
    EXPECT_EQ(mixers->openHandles(), 1);
}

} // namespace
