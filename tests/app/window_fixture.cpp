/*
 * Builds the surroundings in which the window tests run the real main window: virtual sound cards,
 * a recording shell and a temporary program folder. The virtual system installs its backends
 * before the window opens and must outlive it, because closing the window still ends devices.
 * Opening and closing also maintain the global form pointers, which are valid only between the two
 * calls. Events are processed only while a test pumps or waits, on the calling thread.
 */
#include "window_fixture.h"

#include "take/DirectSound.h"
#include "take/UDirectSoundRecord.h"
#include "mixer/AMixer.h"
#include "platform/system/language.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace windowtest {

namespace {

// The one application object of the test program, offscreen unless the caller chose a platform.
ui::TApplication& App()
{
    static int argc = 1;
    static char name[] = "window_test";
    static char* argv[] = {name, nullptr};
    // Created on the first call and never deleted, so every test in the process shares it; the
    // arguments are static to last as long.
    static ui::TApplication* app = [] {
        // The final 0 keeps a value already in the environment, and the variable must be set
        // before the application is constructed.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new ui::TApplication(argc, argv);
    }();
    return *app;
}

MixerLine Line(const std::string& name, uint32_t type, const std::string& target = {}, size_t channels = 1)
{
    MixerLine line;
    line.szName = name;
    line.dwComponentType = type;
    line.cChannels = uint32_t(channels);
    line.Target.szPname = target;
    return line;
}

MixerControl Control(uint32_t type, uint32_t flags = 0)
{
    return {0, type, flags, 0};
}

} // namespace

bool WaitUntil(const std::function<bool()>& pred, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        // Checked only after pred has failed, so pred runs at least once, even with a timeout of
        // 0.
        if (std::chrono::steady_clock::now() > end)
            return false;
        ui::TApplication::ProcessMessages(2);
    }
    return true;
}

void Pump(int ms)
{
    ui::TApplication::ProcessMessages(ms);
}

TVirtualSystem::TVirtualSystem()
{
    SetMixerBackend(mixers);
    ClearCaptureDeviceList();
    ClearMixerList();
    LoadDirectSound();
}

TVirtualSystem::~TVirtualSystem()
{
    // The body runs before the members are destroyed, so the library and both lists are released
    // while the backends still exist.
    UnloadDirectSound();
    ClearCaptureDeviceList();
    ClearMixerList();
    SetMixerBackend(nullptr);
}

TCard& TVirtualSystem::AddCard(const std::string& name, const std::vector<TInput>& inputs,
                               const TDestination& destination)
{
    TCard card;
    card.capture = capture.AddDevice(name, VirtualCapture::Tone(440, 1000));
    // The index before insertion: the first card gets 0, the second 1. This matches the mixer's
    // position only while mixers are added solely here.
    card.mixerId = unsigned(cards.size());
    MixerTree& tree = mixers->addMixer(MixerTree({.wMid = 1, .szPname = name}));
    const uint32_t dest = tree.addDestination(Line("Запись", MIXERLINE_COMPONENTTYPE_DST_WAVEIN, name));
    for (const TInput& input : inputs) {
        // A non-empty levels replaces level and sets the channel count: {100, 200} makes a
        // two-channel line, while the default makes one channel at 30000.
        const std::vector<uint32_t> levels = input.levels.empty() ? std::vector{input.level} : input.levels;
        const uint32_t line = tree.addSource(dest, Line(input.name, input.type, {}, levels.size()));
        card.inputLines.push_back(line);
        // A 0 is stored for an absent control, keeping the vectors parallel to inputs.
        card.inputVolumes.push_back(input.volume ? tree.addControl(line, Control(MIXERCONTROL_CONTROLTYPE_VOLUME), levels) : 0);
        card.inputMutes.push_back(input.mute ? tree.addControl(line, Control(MIXERCONTROL_CONTROLTYPE_MUTE, MIXERCONTROL_CONTROLF_UNIFORM), {input.muted ? 1u : 0u}) : 0);
    }
    if (destination.volume)
        card.destVolume = tree.addControl(dest, Control(MIXERCONTROL_CONTROLTYPE_VOLUME), {destination.level});
    if (destination.mute)
        card.destMute = tree.addControl(dest, Control(MIXERCONTROL_CONTROLTYPE_MUTE, MIXERCONTROL_CONTROLF_UNIFORM), {0});
    if (destination.mux) {
        std::vector<MixerListText> items;
        std::vector<uint32_t> selected;
        for (size_t i = 0; i < inputs.size(); ++i) {
            items.push_back({card.inputLines[i], 0, inputs[i].name});
            // Only the first input starts selected: three inputs give 1, 0, 0.
            selected.push_back(i == 0 ? 1 : 0);
        }
        card.mux = tree.addControl(dest, Control(MIXERCONTROL_CONTROLTYPE_MUX, MIXERCONTROL_CONTROLF_UNIFORM | MIXERCONTROL_CONTROLF_MULTIPLE),
                                   selected, items);
    }
    cards.push_back(card);
    return cards.back();
}

bool TShellRecorder::Start(const std::string& program, const std::vector<std::string>& args, const std::string& workDir)
{
    std::vector<std::string> call{program};
    call.insert(call.end(), args.begin(), args.end());
    call.push_back(workDir);
    // Recorded even when the start is then refused; nothing is really run.
    started.push_back(call);
    return std::find(installed.begin(), installed.end(), program) != installed.end();
}

TWindowFixture::TWindowFixture()
{
    // The window's texts as the tests read them, whatever the machine's locale.
    platform::SetLanguage("ru");
    App();
    char pattern[] = "/tmp/norvane-window-XXXXXX";
    dir = std::string(mkdtemp(pattern)) + "/";
    InitAppPaths(dir);
}

TWindowFixture::~TWindowFixture()
{
    // Must precede the folder's removal, since closing writes settings there. Repeating it after a
    // derived destructor's Close is harmless.
    Close();
    std::filesystem::remove_all(dir);
}

TfrmMain& TWindowFixture::Open()
{
    // As at program start: the device manager's first refresh finds every device new.
    ClearCaptureDeviceList();
    ClearMixerList();
    window = std::make_unique<TfrmMain>(TfrmMainServices{.Shell = &shell});
    frmMain = window.get();
    errors = std::make_unique<TfrmErrors>(window.get());
    frmErrors = errors.get();
    window->Show();
    ui::TApplication::ProcessMessages();
    return *window;
}

void TWindowFixture::Close()
{
    // Reverse order of creation: the errors form was constructed with the window.
    errors.reset();
    frmErrors = nullptr;
    window.reset();
    frmMain = nullptr;
}

std::string TWindowFixture::ReadFile(const std::string& name) const
{
    // A missing file reads as an empty string.
    std::ifstream in(dir + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void TWindowFixture::WriteFile(const std::string& name, const std::string& text) const
{
    // Replaces existing content; the temporary stream closes at the end of the statement, so the
    // text can be read back at once.
    std::ofstream(dir + name, std::ios::binary) << text;
}

} // namespace windowtest
