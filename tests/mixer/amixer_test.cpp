// The mixer object model on the virtual backend: selecting mixers, reading the tree, the mixer list.

#include "fixtures.h"

#include "mixer/AMixer.h"

#include <thread>

using namespace mixertest;

namespace {

// Line ids as the tree gave them out, for tests that add controls or faults later; sources holds
// Mic, Line and CD in that order.
struct Card {
    uint32_t rec = 0;
    std::vector<uint32_t> sources;
};

// A mixer with a speaker destination (one source) and then a recording destination with three
// source lines, each with a volume and a mute.
Card AddCard(VirtualMixerBackend& mixers, MixerCaps caps, std::string target)
{
    MixerTree& tree = mixers.addMixer(std::move(caps));
    const uint32_t speakers = tree.addDestination(Line("Speakers", MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 2));
    tree.addSource(speakers, Line("Wave", MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 2));
    Card card;
    // The speakers were added first, so this destination has index 1 in the list of destinations.
    // The target is the device name that the mixer list shows.
    card.rec = tree.addDestination(Line("Rec", MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 2, std::move(target)));
    // This is the first control added to the mixer, which gives it control id 1. The change tests
    // below rely on that id when they report a change and when they check the event.
    tree.addControl(card.rec, Control(MIXERCONTROL_CONTROLTYPE_VOLUME), {1000, 2000});
    for (const char* name : {"Mic", "Line", "CD"}) {
        const uint32_t source = tree.addSource(card.rec, Line(name, MIXERLINE_COMPONENTTYPE_SRC_ANALOG, 2));
        tree.addControl(source, Control(MIXERCONTROL_CONTROLTYPE_VOLUME));
        tree.addControl(source, Control(MIXERCONTROL_CONTROLTYPE_MUTE, MIXERCONTROL_CONTROLF_UNIFORM));
        card.sources.push_back(source);
    }
    return card;
}

// A mixer with only a speaker destination.
void AddPlaybackOnly(VirtualMixerBackend& mixers)
{
    MixerTree& tree = mixers.addMixer(Caps("Playback"));
    tree.addDestination(Line("Speakers", MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 2));
}

using AudioMixer = VirtualMixers;

TEST_F(AudioMixer, WithoutMixerDevicesStaysClosed)
{
    TAudioMixer mixer;
    EXPECT_EQ(mixer.MixerCount(), 0);
    EXPECT_EQ(mixer.MixerId(), -1);
    // With nothing open the list of destinations is empty but never null here, so a caller can ask
    // for its count without a check.
    ASSERT_NE(mixer.Destinations(), nullptr);
    EXPECT_EQ(mixer.Destinations()->Count(), 0);
    EXPECT_EQ(mixer.WaveInDestination(), -1);
    // Even 0 is out of range when there are no devices, so the call changes nothing.
    mixer.SetMixerId(0);
    EXPECT_EQ(mixer.MixerId(), -1);
    RefreshMixerList();
    EXPECT_TRUE(MixerList.empty());
}

TEST_F(AudioMixer, SelectsTheFirstMixerAndReadsItsTree)
{
    const Card card = AddCard(*mixers, Caps("Card", 1, 42, 0x0503), "Card In");
    // Constructing the object already opens mixer 0; no call to SetMixerId is needed first.
    TAudioMixer mixer;
    EXPECT_EQ(mixer.MixerCount(), 1);
    EXPECT_EQ(mixer.MixerId(), 0);
    EXPECT_EQ(mixer.ProductName(), "Card");
    EXPECT_EQ(mixer.ProductId(), 42);
    EXPECT_EQ(mixer.DriverVersion(), 0x0503u);
    // The count covers the two destinations, not the four source lines below them.
    EXPECT_EQ(mixer.NumberOfLine(), 2);
    EXPECT_EQ(mixer.Manufacturer(), "Microsoft");

    const TMixerDestinations& destinations = *mixer.Destinations();
    ASSERT_EQ(destinations.Count(), 2);
    // This is an index into the list of destinations and not a line id; the id of the same line is
    // compared two lines further on.
    EXPECT_EQ(mixer.WaveInDestination(), 1);
    const TMixerDestination& rec = *destinations.Items(1);
    EXPECT_EQ(rec.LineInfo().dwLineID, card.rec);
    EXPECT_EQ(rec.LineInfo().Target.szPname, "Card In");
    EXPECT_EQ(rec.Controls().Count(), 1);
    EXPECT_EQ(rec.Controls().Items(0)->dwControlType, MIXERCONTROL_CONTROLTYPE_VOLUME);
    ASSERT_EQ(rec.Connections().Count(), 3);
    const TMixerConnection& line = *rec.Connections().Items(1);
    EXPECT_EQ(line.LineInfo().szName, "Line");
    ASSERT_EQ(line.Controls().Count(), 2);
    EXPECT_EQ(line.Controls().Items(1)->dwControlType, MIXERCONTROL_CONTROLTYPE_MUTE);
    EXPECT_EQ(destinations.Items(0)->Connections().Count(), 1);
}

TEST_F(AudioMixer, NamesTheManufacturer)
{
    // Among these ids only 1 has a name; the rest are shown as the number with "= Unknown". 65535
    // checks that the id is treated as unsigned and does not turn into -1.
    const std::pair<uint16_t, std::string> cases[] = {
        {1, "Microsoft"}, {2, "2 = Unknown"}, {0, "0 = Unknown"}, {65535, "65535 = Unknown"}};
    for (const auto& [wMid, manufacturer] : cases)
        AddCard(*mixers, Caps("", wMid), "x");
    TAudioMixer mixer;
    for (int id = 0; id < 4; ++id) {
        mixer.SetMixerId(id);
        EXPECT_EQ(mixer.Manufacturer(), cases[id].second);
    }
}

TEST_F(AudioMixer, IdsOutOfRangeLeaveTheOpenMixerAlone)
{
    AddCard(*mixers, Caps("A"), "A In");
    AddCard(*mixers, Caps("B"), "B In");
    TAudioMixer mixer;
    mixer.SetMixerId(1);
    // The same handle and the same list pointer after each call prove that the mixer was not
    // closed and opened again behind an unchanged id. -1 is refused like the others, so it cannot
    // be used to close the mixer; CloseMixer does that.
    const MixerHandle handle = mixer.MixerHandle();
    const TMixerDestinations* destinations = mixer.Destinations();
    for (int id : {-2, -1, 2, 100}) {
        mixer.SetMixerId(id);
        EXPECT_EQ(mixer.MixerId(), 1) << id;
        EXPECT_EQ(mixer.MixerHandle(), handle);
        EXPECT_EQ(mixer.Destinations(), destinations);
    }
    EXPECT_EQ(mixers->openHandles(), 1);
}

TEST_F(AudioMixer, OpensWithoutChangeMessagesOrNotAtAllWhenTheDeviceRefuses)
{
    // Selecting a mixer takes up to three attempts to open it. With 0 or 1 failures an attempt
    // that asks for change messages succeeds; with 2 the mixer opens but its changes are not
    // reported; with 3 nothing is opened.
    struct Case {
        unsigned failingOpens;
        int mixerId;
        bool toldOfChanges;
    } cases[] = {{0, 1, true}, {1, 1, true}, {2, 1, false}, {3, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failingOpens);
        auto backend = std::make_shared<VirtualMixerBackend>();
        AddCard(*backend, Caps("Good", 1), "Good In");
        AddCard(*backend, Caps("Moody", 2), "Moody In");
        SetMixerBackend(backend);
        // The constructor opens device 0 before any failure is set up, so the failures meet only
        // the switch to device 1.
        TAudioMixer mixer;
        int changes = 0;
        mixer.OnControlChange = [&](TAudioMixer* sender, int32_t handle, int32_t id) {
            EXPECT_EQ(sender, &mixer);
            EXPECT_EQ(handle, mixer.MixerHandle());
            EXPECT_EQ(id, 1);
            ++changes;
        };
        backend->failOpens(1, c.failingOpens);
        mixer.SetMixerId(1);
        EXPECT_EQ(mixer.MixerId(), c.mixerId);
        backend->change(1, 1, {5, 5});
        // Changes wait until they are delivered, so the count would be 0 in every case without
        // this call.
        mixer.DeliverChanges();
        EXPECT_EQ(changes, c.toldOfChanges ? 1 : 0);
        if (c.mixerId == -1) {
            EXPECT_EQ(mixer.Destinations()->Count(), 0);
            EXPECT_EQ(mixer.WaveInDestination(), -1);
            EXPECT_EQ(mixer.ProductName(), "Good") << "the last device's description stays";
            // The handle of the first device is gone too: a failed switch ends with no mixer open
            // and does not go back to the previous one.
            EXPECT_EQ(backend->openHandles(), 0);
        }
    }
}

// The device reports changes on a thread of its own; the events run on the thread that delivers
// them, each change once however often it came.
TEST_F(AudioMixer, ChangesReachTheEventsOnTheDeliveringThread)
{
    auto backend = std::make_shared<VirtualMixerBackend>();
    AddCard(*backend, Caps("Card", 1), "Card In");
    SetMixerBackend(backend);
    TAudioMixer mixer;
    std::vector<std::thread::id> calls;
    mixer.OnControlChange = [&](TAudioMixer*, int32_t, int32_t id) {
        EXPECT_EQ(id, 1);
        calls.push_back(std::this_thread::get_id());
    };
    std::thread server([&] {
        backend->change(0, 1, {5, 5});
        backend->change(0, 1, {6, 6});
    });
    // Joining first makes sure that both changes have been reported before anything is checked, so
    // an empty list here means that they are waiting and not that they are late.
    server.join();
    EXPECT_TRUE(calls.empty());
    mixer.DeliverChanges();
    // One entry for two reports of the same control shows that they were merged, and its thread id
    // shows who ran the event.
    EXPECT_EQ(calls, std::vector<std::thread::id>{std::this_thread::get_id()});
    // The first delivery used up what was waiting, so the second one runs no event.
    mixer.DeliverChanges();
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(AudioMixer, PassesOnLineChangesAndIgnoresOtherMessages)
{
    AddCard(*mixers, Caps(""), "x");
    TAudioMixer mixer;
    std::vector<int32_t> ids;
    mixer.OnLineChange = [&](TAudioMixer*, int32_t, int32_t id) { ids.push_back(id); };
    // The message is passed in directly, without the backend. The id needs more than 16 bits, so a
    // handler that cut it down would hand on 1 instead of 0x10001.
    EXPECT_EQ(mixer.MixerWndProc(MM_MIXM_LINE_CHANGE, mixer.MixerHandle(), 0x10001), 0);
    EXPECT_EQ(mixer.MixerWndProc(0x0010, 0, 0), 0);
    EXPECT_EQ(ids, std::vector<int32_t>{0x10001});
    // An error thrown by an event handler is not swallowed: it reaches the caller of MixerWndProc
    // with that method's place put in front of the message.
    mixer.OnLineChange = [](TAudioMixer*, int32_t, int32_t) { throw Exception("boom"); };
    ExpectErrors({{[&] { mixer.MixerWndProc(MM_MIXM_LINE_CHANGE, 0, 0); }, "AMixer.@31-481@: boom"}});
}

TEST_F(AudioMixer, ReadsTheFirstWaveInDestinationOnly)
{
    AddCard(*mixers, Caps("Card"), "First In");
    // The second recording destination must be added before the mixer object is built, because the
    // tree is read when the mixer is opened. It would have index 2, yet 1 is reported.
    mixers->mixer(0).addDestination(Line("Rec 2", MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 2, "Second In"));
    AddPlaybackOnly(*mixers);
    TAudioMixer mixer;
    EXPECT_EQ(mixer.WaveInDestination(), 1);
    mixer.SetMixerId(1);
    EXPECT_EQ(mixer.WaveInDestination(), -1);
    RefreshMixerList();
    ASSERT_EQ(MixerList.size(), 1u);
    EXPECT_EQ(MixerList[0].Name, "First In");
    EXPECT_EQ(MixerList[0].MixerId, 0);
}

TEST_F(AudioMixer, ListsRecordingMixersByTheirDeviceName)
{
    // The first three hold nothing but spaces and control characters and are listed as "NoName".
    // Spaces around a real name are kept, so "Card " and " Card" stay different entries.
    const std::string targets[] = {"", "   ", "\t\x01 ", "Card ", " Card", "Микрофон USB"};
    for (const std::string& target : targets)
        AddCard(*mixers, Caps(""), target);
    AddPlaybackOnly(*mixers);                       // id 6: no recording destination
    AddCard(*mixers, Caps(""), "Unopenable");             // id 7
    mixers->failOpens(7);
    // Device names hold 31 characters and a terminator, so 40 characters are cut to 31. The entry
    // keeps device id 8 although it is the seventh in the list: mixers left out do not shift the
    // ids.
    AddCard(*mixers, Caps(""), std::string(40, 'x'));     // id 8

    RefreshMixerList();
    const std::vector<std::pair<std::string, int>> expected = {
        {"NoName", 0}, {"NoName", 1}, {"NoName", 2}, {"Card ", 3},
        {" Card", 4},  {"Микрофон USB", 5}, {std::string(31, 'x'), 8}};
    std::vector<std::pair<std::string, int>> listed;
    for (const TMixerDesc& desc : MixerList)
        listed.emplace_back(desc.Name, desc.MixerId);
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(mixers->openHandles(), 0) << "the list's own mixer is gone";
    ClearMixerList();
    EXPECT_TRUE(MixerList.empty());
}

TEST_F(AudioMixer, LeavesOutLinesThatCannotBeRead)
{
    const Card card = AddCard(*mixers, Caps(""), "x");
    // The two faults have different results. A source without line information disappears from the
    // list; one whose controls cannot be read stays, with an empty list of controls.
    mixers->fail(0, MixerFault::LineInfo, card.sources[1]);
    mixers->fail(0, MixerFault::LineControls, card.sources[2]);
    mixers->fail(0, MixerFault::LineInfo, 0xFFFF0000); // the speakers
    TAudioMixer mixer;
    ASSERT_EQ(mixer.Destinations()->Count(), 1);
    EXPECT_EQ(mixer.WaveInDestination(), 0) << "the recording destination moved up";
    const TMixerConnections& sources = mixer.Destinations()->Items(0)->Connections();
    ASSERT_EQ(sources.Count(), 2);
    EXPECT_EQ(sources.Items(0)->LineInfo().szName, "Mic");
    EXPECT_EQ(sources.Items(1)->LineInfo().szName, "CD");
    // CD has moved up to index 1 but its dwSource is still 2, so an index in this list must not be
    // taken for the source number on the device.
    EXPECT_EQ(sources.Items(1)->LineInfo().dwSource, 2u);
    EXPECT_EQ(sources.Items(1)->Controls().Count(), 0);
    EXPECT_EQ(sources.Items(0)->Controls().Count(), 2);
}

TEST_F(AudioMixer, ItemsPastTheEndAreMissingAndBelowZeroAnError)
{
    AddCard(*mixers, Caps(""), "x");
    TAudioMixer mixer;
    const TMixerDestinations& destinations = *mixer.Destinations();
    const TMixerDestination& rec = *destinations.Items(1);
    // Each index here is exactly one past the end: two destinations, three connections and one
    // control.
    EXPECT_EQ(destinations.Items(2), nullptr);
    EXPECT_EQ(rec.Connections().Items(3), nullptr);
    EXPECT_EQ(rec.Controls().Items(1), nullptr);

    // The trail grows on the way out: the shared list code reports the bad index, then the list
    // that was asked puts its own place in front. That is why the second part is the same in all
    // three messages.
    ExpectErrors({
        {[&] { destinations.Items(-1); }, "AMixer.@25-162@: AMixer.@6-671@: List index out of bounds (-1)"},
        {[&] { rec.Connections().Items(-1); }, "AMixer.@18-367@: AMixer.@6-671@: List index out of bounds (-1)"},
        {[&] { rec.Controls().Items(-3); }, "AMixer.@11-82@: AMixer.@6-671@: List index out of bounds (-3)"},
    });
}

TEST_F(AudioMixer, SelectingAgainReadsAgainAndDestructionCloses)
{
    const Card card = AddCard(*mixers, Caps(""), "x");
    {
        TAudioMixer mixer;
        const MixerHandle first = mixer.MixerHandle();
        // The open mixer object has already read the tree, so the new control shows up only after
        // selecting again. Selecting the current id is therefore not a shortcut that does nothing.
        mixers->mixer(0).addControl(card.rec, Control(MIXERCONTROL_CONTROLTYPE_MUTE));
        mixer.SetMixerId(0);
        EXPECT_NE(mixer.MixerHandle(), first);
        EXPECT_EQ(mixer.Destinations()->Items(1)->Controls().Count(), 2);
        // One handle shows that the old one was closed when the new one was opened.
        EXPECT_EQ(mixers->openHandles(), 1);
        mixer.CloseMixer();
        EXPECT_EQ(mixer.MixerId(), -1);
        EXPECT_EQ(mixers->openHandles(), 0);
        // The mixer is opened once more so that the destructor has a handle to close at the end of
        // the scope.
        mixer.SetMixerId(0);
    }
    EXPECT_EQ(mixers->openHandles(), 0);
}

} // namespace
