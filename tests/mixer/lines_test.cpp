// The line operations on the virtual backend: what GetLineState reports and what SetLineState and
// SetLineSwitch write, line kind by line kind.

#include "fixtures.h"

#include "mixer/AMixer.h"

#include <map>

using namespace mixertest;

namespace {

// Runs each line operation of TAudioMixer against three virtual mixers built by BuildMixers,
// mostly as tables of cases. For a row, Select installs a fresh backend with that row's faults,
// makes a mixer object and keeps a snapshot of the control values. The test then compares the
// call's result, and Changed compares the stored values with the snapshot, so a write to an
// unexpected control fails the row just as a missing one does. The expected maps use the control
// ids and source indexes of the enums below, which must stay in step with the order in which
// BuildMixers adds things.
constexpr uint32_t Uniform = MIXERCONTROL_CONTROLF_UNIFORM;
// With both flags a list control holds one value per item, not one per channel: three items on a
// two-channel line take three values.
constexpr uint32_t List = MIXERCONTROL_CONTROLF_UNIFORM | MIXERCONTROL_CONTROLF_MULTIPLE;
constexpr uint32_t Disabled = MIXERCONTROL_CONTROLF_DISABLED;
constexpr uint32_t VOLUME = MIXERCONTROL_CONTROLTYPE_VOLUME;
constexpr uint32_t MUTE = MIXERCONTROL_CONTROLTYPE_MUTE;
constexpr uint32_t MUX = MIXERCONTROL_CONTROLTYPE_MUX;
constexpr uint32_t MIXER = MIXERCONTROL_CONTROLTYPE_MIXER;

// Control ids of mixer 0, in the order they are added below.
enum : uint32_t { RecVolume = 1, RecMute, RecMux, MicVolume, MicMute, LineVolume, CdVolume, CdMute, PhoneMute };
// Mixer 1: a multiple-select list only. Mixer 2: a MUX and then a MIXER over the same two sources.
enum : uint32_t { MixMixer = 1, MixMicVolume };
// The MUX has the lower id because it is added first. The rows about "the next list" depend on
// that order.
enum : uint32_t { TwoMux = 1, TwoMixer };

// Source indexes of mixer 0.
enum { Mic, Line_, Cd, Aux, Phone, Video };

// Control ids count from 1 in each mixer in the order of the addControl calls, and source indexes
// from 0 in the order of addSource, so a control inserted in the middle shifts the ids after it
// and the enums must follow. Sources have to be added before the list that names them, because
// ListOf looks up each line id in the tree.
void BuildMixers(VirtualMixerBackend& mixers)
{
    MixerTree& card = mixers.addMixer(Caps("Card"));
    const uint32_t rec = card.addDestination(Line("Rec", MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 2, "Card In"));
    // The two channels differ, so swapped or merged channels show up in the tests.
    card.addControl(rec, Control(VOLUME), {30000, 40000});
    card.addControl(rec, Control(MUTE, Uniform), {0});
    const uint32_t mic = card.addSource(rec, Line("Mic", MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 1));
    const uint32_t line = card.addSource(rec, Line("Line", MIXERLINE_COMPONENTTYPE_SRC_LINE, 2));
    const uint32_t cd = card.addSource(rec, Line("CD", MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, 2));
    const uint32_t aux = card.addSource(rec, Line("Aux", MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY, 2));
    const uint32_t phone = card.addSource(rec, Line("Phone", MIXERLINE_COMPONENTTYPE_SRC_TELEPHONE, 1));
    card.addSource(rec, Line("Video", MIXERLINE_COMPONENTTYPE_SRC_ANALOG, 2));
    // Only Mic is selected at the start. Positions in the list are not source indexes: Aux is
    // source 3 but the third item, so selecting it alone gives {0, 0, 1}.
    card.addControl(rec, Control(MUX, List), {1, 0, 0}, ListOf(card, {mic, line, aux})); // not CD, Phone, Video
    card.addControl(mic, Control(VOLUME), {5000});
    card.addControl(mic, Control(MUTE, Uniform), {0});
    // One stored value serves both channels of this line, so left and right both read as 7000.
    card.addControl(line, Control(VOLUME, Uniform), {7000});
    card.addControl(cd, Control(VOLUME, Disabled), {8000, 9000});
    // Without UNIFORM the mute has a value for each channel, which is why switching it on gives
    // {1, 1}.
    card.addControl(cd, Control(MUTE), {0, 0});
    // The value is 1 so that a test can tell a disabled mute that was read from one that was
    // skipped, which would leave the switch at -1.
    card.addControl(phone, Control(MUTE, Uniform | Disabled), {1});

    MixerTree& mixing = mixers.addMixer(Caps("Mixing"));
    const uint32_t mixRec = mixing.addDestination(Line("Rec", MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 2, "Mixing In"));
    const uint32_t mixMic = mixing.addSource(mixRec, Line("Mic", MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 1));
    const uint32_t mixLine = mixing.addSource(mixRec, Line("Line", MIXERLINE_COMPONENTTYPE_SRC_LINE, 2));
    // Line starts selected and Mic does not, so adding Mic gives {1, 1}, while a MUX would have
    // given {1, 0}.
    mixing.addControl(mixRec, Control(MIXER, List), {0, 1}, ListOf(mixing, {mixMic, mixLine}));
    mixing.addControl(mixMic, Control(VOLUME), {100});

    MixerTree& two = mixers.addMixer(Caps("Two lists"));
    const uint32_t twoRec = two.addDestination(Line("Rec", MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 2, "Two In"));
    const uint32_t twoMic = two.addSource(twoRec, Line("Mic", MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 1));
    const uint32_t twoLine = two.addSource(twoRec, Line("Line", MIXERLINE_COMPONENTTYPE_SRC_LINE, 1));
    // Both lists start with Mic selected, so the outcome of choosing Line tells them apart: {0, 1}
    // if the MUX took the write, {1, 1} if the MIXER did.
    two.addControl(twoRec, Control(MUX, List), {1, 0}, ListOf(two, {twoMic, twoLine}));
    two.addControl(twoRec, Control(MIXER, List), {1, 0}, ListOf(two, {twoMic, twoLine}));
}

using Values = std::map<std::pair<unsigned, uint32_t>, std::vector<uint32_t>>; // (mixer, control) -> values

// Walks the control ids upward from 1 and stops at the first one not found, so it relies on ids
// without gaps. The values must come back even for a control with a read fault, since Select takes
// its snapshot with the faults already set.
Values Snapshot(VirtualMixerBackend& mixers)
{
    Values all;
    for (unsigned id = 0; id < mixers.numDevs(); ++id)
        for (uint32_t control = 1; mixers.mixer(id).findControl(control); ++control)
            all[{id, control}] = mixers.values(id, control);
    return all;
}

// One failure to inject: the index of the mixer, the operation that fails and the id of the
// control it fails on.
struct Fault {
    unsigned mixer;
    MixerFault fault;
    uint32_t id;
};

// Gives each row its own devices in place of the backend installed by SetUp, so writes and faults
// of one row cannot reach the next. The reference returned by Select lasts until the next Select,
// which destroys the object behind it.
class LineOperations : public VirtualMixers {
protected:
    // A fresh set of mixers with these faults, and a mixer object on mixer `id`.
    TAudioMixer& Select(unsigned id, const std::vector<Fault>& faults = {})
    {
        mixers = std::make_shared<VirtualMixerBackend>();
        BuildMixers(*mixers);
        // The faults are set after the build, so they act on the operation under test and not on
        // the setup.
        for (const Fault& f : faults)
            mixers->fail(f.mixer, f.fault, f.id);
        // The backend is in place before the mixer object is created, so the object meets this
        // row's devices from the start.
        SetMixerBackend(mixers);
        mixer = std::make_unique<TAudioMixer>();
        mixer->SetMixerId(static_cast<int>(id));
        // Taken last, so that nothing done while selecting the mixer counts as a change made by
        // the call.
        before = Snapshot(*mixers);
        return *mixer;
    }

    // The values that differ from those before the call.
    Values Changed()
    {
        // Only differing values are listed. A write of equal values leaves no entry: false for
        // Line on mixer 1 stores {0, 1} again and gives an empty map.
        Values changed;
        for (const auto& [key, values] : Snapshot(*mixers))
            if (before.at(key) != values)
                changed[key] = values;
        return changed;
    }

    std::unique_ptr<TAudioMixer> mixer;
    Values before;
};

// The outputs of GetLineState in one comparable value. The defaults are what the call reports for
// a line with neither volume nor switch, so rows expecting that just write {}.
struct State {
    int left = -1, right = -1, switchValue = -1;
    bool stereo = false, volumeDisabled = true, switchDisabled = true, isListItem = false;
    bool operator==(const State&) const = default;
};

// Lets a failed EXPECT_EQ print the fields by name.
std::ostream& operator<<(std::ostream& out, const State& s)
{
    return out << "{L " << s.left << ", R " << s.right << ", switch " << s.switchValue << ", stereo " << s.stereo
               << ", volume disabled " << s.volumeDisabled << ", switch disabled " << s.switchDisabled
               << ", list item " << s.isListItem << "}";
}

// For reading, an item in a MUX takes precedence over the line's own mute: Mic reports 1 from the
// MUX although its mute holds 0. If the MUX values or texts cannot be read, the mute is used and
// the line no longer counts as a list item. The stereo flag follows the number of volume values,
// not the channels of the line, so it is false for Line. Connection -1 means the destination line
// itself, and 6 is one past Video.
TEST_F(LineOperations, GetLineStateReportsVolumeAndSwitch)
{
    struct Case {
        const char* what;
        unsigned mixer;
        int destination, connection;
        std::vector<Fault> faults;
        bool result;
        State state;
    } cases[] = {
        {"destination line: stereo volume and own mute", 0, 0, -1, {}, true, {30000, 40000, 0, true, false, false, false}},
        {"MUX item wins over own MUTE", 0, 0, Mic, {}, true, {5000, 5000, 1, false, false, false, true}},
        {"UNIFORM volume on a stereo line", 0, 0, Line_, {}, true, {7000, 7000, 0, false, false, false, true}},
        {"not in the MUX: own mute; disabled volume", 0, 0, Cd, {}, true, {8000, 9000, 0, true, true, false, false}},
        {"list item without a volume", 0, 0, Aux, {}, true, {-1, -1, 0, false, true, false, true}},
        {"disabled mute, no volume", 0, 0, Phone, {}, true, {-1, -1, 1, false, true, true, false}},
        {"neither volume nor switch", 0, 0, Video, {}, true, {}},
        {"connection past the end", 0, 0, 6, {}, true, {}},
        {"destination past the end", 0, 1, -1, {}, false, {}},
        {"MIXER is not read", 1, 0, 1, {}, true, {}},
        {"MIXER is not read, volume is", 1, 0, 0, {}, true, {100, 100, -1, false, false, true, false}},
        {"MUX values unreadable: own mute", 0, 0, Mic, {{0, MixerFault::Values, RecMux}}, true,
         {5000, 5000, 0, false, false, false, false}},
        {"MUX texts unreadable: own mute", 0, 0, Mic, {{0, MixerFault::ListTexts, RecMux}}, true,
         {5000, 5000, 0, false, false, false, false}},
        {"volume unreadable", 0, 0, Cd, {{0, MixerFault::Values, CdVolume}}, true, {-1, -1, 0, false, true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TAudioMixer& m = Select(c.mixer, c.faults);
        // Each field starts out different from its default in State, so an output that the call
        // leaves untouched fails the row, even where the result is false.
        State s{7, 7, 7, true, false, false, true};
        EXPECT_EQ(m.GetLineState(c.destination, c.connection, s.left, s.right, s.switchValue, s.stereo,
                                 s.volumeDisabled, s.switchDisabled, s.isListItem),
                  c.result);
        EXPECT_EQ(s, c.state);
    }
}

// An argument of -1 leaves that part alone, except that a right of -1 with a left value copies the
// left. The switch of a source goes only to the MUX here: CD has its own mute, yet asking for 1
// changes nothing. The result says little about success, since a failed write and a connection
// past the end both still give true; only the missing destination gives false.
TEST_F(LineOperations, SetLineStateWritesVolumeAndSwitch)
{
    struct Case {
        const char* what;
        unsigned mixer;
        int destination, connection, left, right, switchValue;
        std::vector<Fault> faults;
        bool result;
        Values changed;
    } cases[] = {
        {"right -1 takes the left value", 0, 0, -1, 100, -1, -1, {}, true, {{{0, RecVolume}, {100, 100}}}},
        {"both channels and the mute", 0, 0, -1, 100, 200, 1, {}, true,
         {{{0, RecVolume}, {100, 200}}, {{0, RecMute}, {1}}}},
        {"nothing asked, nothing written", 0, 0, -1, -1, -1, -1, {}, true, {}},
        {"one-channel line", 0, 0, Mic, 300, -1, -1, {}, true, {{{0, MicVolume}, {300}}}},
        {"UNIFORM volume takes the left value", 0, 0, Line_, 500, 600, -1, {}, true, {{{0, LineVolume}, {500}}}},
        {"selecting a list item leaves it alone in the MUX", 0, 0, Line_, -1, -1, 1, {}, true,
         {{{0, RecMux}, {0, 1, 0}}}},
        {"deselecting a list item; its own mute is left", 0, 0, Mic, -1, -1, 0, {}, true, {{{0, RecMux}, {0, 0, 0}}}},
        {"not in the MUX: neither MUX nor mute", 0, 0, Cd, -1, -1, 1, {}, true, {}},
        {"disabled volume is still written", 0, 0, Cd, 1, 2, -1, {}, true, {{{0, CdVolume}, {1, 2}}}},
        {"connection past the end", 0, 0, 6, 100, -1, 1, {}, true, {}},
        {"destination past the end", 0, 1, -1, 100, -1, 1, {}, false, {}},
        {"MIXER is not written", 1, 0, 1, -1, -1, 0, {}, true, {}},
        {"failed write not reported", 0, 0, -1, 100, -1, 1, {{0, MixerFault::Write, RecVolume}}, true,
         {{{0, RecMute}, {1}}}},
        {"unreadable MUX is not written", 0, 0, Line_, -1, -1, 1, {{0, MixerFault::Values, RecMux}}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TAudioMixer& m = Select(c.mixer, c.faults);
        EXPECT_EQ(m.SetLineState(c.destination, c.connection, c.left, c.right, c.switchValue), c.result);
        EXPECT_EQ(Changed(), c.changed);
    }
}

// The order is the reverse of reading: a line's own mute is used first, and if writing it fails
// the lists are not tried. A source without a mute goes through the lists of its destination until
// one takes the write. With the MUX failing on mixer 2, choosing Line falls through to the MIXER
// and turns {1, 0} into {1, 1}. In a MUX, false clears all items, not just the line's own.
TEST_F(LineOperations, SetLineSwitchWritesMuteOrListItem)
{
    struct Case {
        const char* what;
        unsigned mixer;
        int destination, connection;
        bool value;
        std::vector<Fault> faults;
        bool result;
        Values changed;
    } cases[] = {
        {"own mute only, though a list item", 0, 0, Mic, true, {}, true, {{{0, MicMute}, {1}}}},
        {"destination line's mute", 0, 0, -1, true, {}, true, {{{0, RecMute}, {1}}}},
        {"stereo mute, one value", 0, 0, Cd, true, {}, true, {{{0, CdMute}, {1, 1}}}},
        {"MUX: the only selected source", 0, 0, Aux, true, {}, true, {{{0, RecMux}, {0, 0, 1}}}},
        {"MUX: false deselects every source", 0, 0, Line_, false, {}, true, {{{0, RecMux}, {0, 0, 0}}}},
        {"not in the MUX: nothing selected or cleared", 0, 0, Video, true, {}, false, {}},
        {"MIXER: true adds to the selection", 1, 0, 0, true, {}, true, {{{1, MixMixer}, {1, 1}}}},
        {"MIXER: false writes it back unchanged", 1, 0, 1, false, {}, true, {}},
        {"failed mute write", 0, 0, Mic, true, {{0, MixerFault::Write, MicMute}}, false, {}},
        {"failed MUX write: the next list", 2, 0, 1, true, {{2, MixerFault::Write, TwoMux}}, true,
         {{{2, TwoMixer}, {1, 1}}}},
        {"unreadable MUX: the next list", 2, 0, 1, true, {{2, MixerFault::Values, TwoMux}}, true,
         {{{2, TwoMixer}, {1, 1}}}},
        {"every list write failed", 2, 0, 1, true,
         {{2, MixerFault::Write, TwoMux}, {2, MixerFault::Write, TwoMixer}}, false, {}},
        {"destination line without mute", 1, 0, -1, true, {}, false, {}},
        {"connection past the end", 0, 0, 6, true, {}, false, {}},
        {"destination past the end", 0, 1, -1, true, {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TAudioMixer& m = Select(c.mixer, c.faults);
        EXPECT_EQ(m.SetLineSwitch(c.destination, c.connection, c.value), c.result);
        EXPECT_EQ(Changed(), c.changed);
    }
}

// The number of volumes returned is the number of values the control stores, so a UNIFORM volume
// gives one even on a stereo line. A missing or unreadable volume gives true with an empty list.
TEST_F(LineOperations, GetLineVolumesReadsEveryChannel)
{
    struct Case {
        const char* what;
        unsigned mixer;
        int destination, connection;
        std::vector<Fault> faults;
        bool result;
        std::vector<int> volumes;
    } cases[] = {
        {"stereo destination line", 0, 0, -1, {}, true, {30000, 40000}},
        {"one-channel line", 0, 0, Mic, {}, true, {5000}},
        {"UNIFORM volume on a stereo line: one value", 0, 0, Line_, {}, true, {7000}},
        {"disabled volume is read", 0, 0, Cd, {}, true, {8000, 9000}},
        {"no volume", 0, 0, Aux, {}, true, {}},
        {"volume unreadable", 0, 0, Cd, {{0, MixerFault::Values, CdVolume}}, true, {}},
        {"connection past the end", 0, 0, 6, {}, true, {}},
        {"destination past the end", 0, 1, -1, {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TAudioMixer& m = Select(c.mixer, c.faults);
        // Longer than any expected list, so leftovers show if the call does not clear the vector.
        std::vector<int> volumes{7, 7, 7};
        EXPECT_EQ(m.GetLineVolumes(c.destination, c.connection, volumes), c.result);
        EXPECT_EQ(volumes, c.volumes);
        EXPECT_TRUE(Changed().empty());
    }
}

// Setting one channel needs the current values of the others: from {30000, 40000}, channel 1 gives
// {30000, 100}. Hence an unreadable volume fails for a single channel but not for channel -1,
// which replaces them all. Unlike SetLineState, this call reports a failed write, a missing volume
// and a connection past the end as false.
TEST_F(LineOperations, SetLineVolumeWritesOneChannelAndKeepsTheOthers)
{
    struct Case {
        const char* what;
        int connection, channel;
        std::vector<Fault> faults;
        bool result;
        Values changed;
    } cases[] = {
        {"the second channel", -1, 1, {}, true, {{{0, RecVolume}, {30000, 100}}}},
        {"the first channel", -1, 0, {}, true, {{{0, RecVolume}, {100, 40000}}}},
        {"every channel", -1, -1, {}, true, {{{0, RecVolume}, {100, 100}}}},
        {"a channel the line lacks", -1, 2, {}, false, {}},
        {"below -1", -1, -2, {}, false, {}},
        {"UNIFORM volume: its one value", Line_, 0, {}, true, {{{0, LineVolume}, {100}}}},
        {"UNIFORM volume has no second channel", Line_, 1, {}, false, {}},
        {"disabled volume is still written", Cd, 1, {}, true, {{{0, CdVolume}, {8000, 100}}}},
        {"no volume", Aux, 0, {}, false, {}},
        {"unreadable: the other channel cannot be kept", -1, 1, {{0, MixerFault::Values, RecVolume}}, false, {}},
        {"unreadable, every channel: nothing to keep", -1, -1, {{0, MixerFault::Values, RecVolume}}, true,
         {{{0, RecVolume}, {100, 100}}}},
        {"failed write", -1, 1, {{0, MixerFault::Write, RecVolume}}, false, {}},
        {"connection past the end", 6, 0, {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows all use destination 0 of mixer 0 and the volume 100, which differs from each
        // stored value there.
        TAudioMixer& m = Select(0, c.faults);
        EXPECT_EQ(m.SetLineVolume(0, c.connection, c.channel, 100), c.result);
        EXPECT_EQ(Changed(), c.changed);
    }
    // Stands outside the table because the rows have no destination of their own.
    EXPECT_FALSE(Select(0).SetLineVolume(1, -1, 0, 100)) << "destination past the end";
}

// The two ends of the range behave differently. An index past the end gives an ordinary result in
// the tables above, while a destination below 0 or a connection below -1 throws.
TEST_F(LineOperations, IndexesBelowMinusOneAreErrorsOnTheTrail)
{
    TAudioMixer& m = Select(0);
    int i = 0;
    bool b = false;
    // The same variables can stand for several outputs because these calls throw and the values
    // are not looked at.
    ExpectErrors({
        {[&] { m.GetLineState(-1, -1, i, i, i, b, b, b, b); },
         "AMixer.@32-149@: AMixer.@25-162@: AMixer.@6-671@: List index out of bounds (-1)"},
        {[&] { m.SetLineState(0, -2, 1, 1, 1); },
         "AMixer.@33-874@: AMixer.@18-367@: AMixer.@6-671@: List index out of bounds (-2)"},
        {[&] { m.SetLineSwitch(-1, 0, true); },
         "AMixer.@35-772@: AMixer.@25-162@: AMixer.@6-671@: List index out of bounds (-1)"},
    });
    // The calls must fail before anything is written.
    EXPECT_TRUE(Changed().empty());
}

// The values change after the mixer object was created, so an object that kept earlier readings
// would still report 30000 and 40000.
TEST_F(LineOperations, ReadsBackWhatAnotherProgramChanged)
{
    TAudioMixer& m = Select(0);
    mixers->change(0, RecVolume, {123, 456});
    mixers->change(0, RecMux, {0, 0, 1});
    State s;
    ASSERT_TRUE(m.GetLineState(0, -1, s.left, s.right, s.switchValue, s.stereo, s.volumeDisabled,
                               s.switchDisabled, s.isListItem));
    EXPECT_EQ(s.left, 123);
    EXPECT_EQ(s.right, 456);
    ASSERT_TRUE(m.GetLineState(0, Aux, s.left, s.right, s.switchValue, s.stereo, s.volumeDisabled,
                               s.switchDisabled, s.isListItem));
    // Aux is the third item of the MUX, so {0, 0, 1} has switched it on; before the change it read
    // 0.
    EXPECT_EQ(s.switchValue, 1);
}

} // namespace
