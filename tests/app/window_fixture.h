#pragma once
// What the window tests share: the application (offscreen with Qt), capture devices with their mixers on the
// virtual backends (as a system with sound cards has them), a recorder of what the window asks the
// desktop shell to open, and a main window in a program folder of its own.

#include "UErrors.h"
#include "UMain.h"
#include "application.h"
#include "shell.h"

#include "platform/capture/capture_virtual.h"
#include "platform/system/exception.h"
#include "platform/mixer/mixer_virtual.h"
#include "support/recorders.h"

#include <gtest/gtest.h>

#include <atomic>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace windowtest {

using namespace platform;

// Lets the window process its events until pred holds or timeoutMs pass; returns pred().
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 3000);
// Lets the window process its events for ms milliseconds.
void Pump(int ms);

// One input of a card's recording destination.
struct TInput {
    std::string name;
    uint32_t type = MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
    bool volume = true;      // has its own VOLUME control
    bool mute = true;        // has its own MUTE control
    uint32_t level = 30000;  // its volume
    bool muted = false;
    std::vector<uint32_t> levels = {}; // else: its channels' volumes, one channel each
};

// The recording destination's own controls, and whether its inputs are listed in a MUX.
struct TDestination {
    bool volume = false;
    bool mute = false;
    bool mux = false;
    uint32_t level = 20000;
};

struct TCard {
    std::shared_ptr<VirtualDevice> capture;
    unsigned mixerId = 0;
    std::vector<uint32_t> inputLines;           // line ids of the inputs, in order
    std::vector<uint32_t> inputVolumes;         // control ids (0: none)
    std::vector<uint32_t> inputMutes;           // control ids (0: none)
    uint32_t destVolume = 0, destMute = 0, mux = 0;
};

// The virtual mixers. While vanishing is set, every second count leaves the last mixer device out: the
// mixer list finds it, the device built from the list finds it gone, at every refresh.
class TMixers : public VirtualMixerBackend {
public:
    std::atomic<bool> vanishing{false};
    unsigned numDevs() override
    {
        const unsigned all = VirtualMixerBackend::numDevs();
        return vanishing && !(odd_ = !odd_) ? all - 1 : all;
    }

private:
    bool odd_ = false;
};

// The virtual capture and mixer backends, installed for the object's life, with nothing left over
// from an earlier test in the program's device and mixer lists.
class TVirtualSystem {
public:
    TVirtualSystem();
    ~TVirtualSystem();

    // A capture device and its mixer, paired by name, capturing a quiet tone.
    TCard& AddCard(const std::string& name, const std::vector<TInput>& inputs = {{"Микрофон"}},
                   const TDestination& destination = {});

    VirtualCapture capture;
    std::shared_ptr<TMixers> mixers = std::make_shared<TMixers>();
    std::deque<TCard> cards; // a deque: the cards handed out stay where they are
};

class TShellRecorder : public TShell {
public:
    void Open(const std::string& target) override { opened.push_back(target); }
    bool Start(const std::string& program, const std::vector<std::string>& args, const std::string& workDir) override;

    std::vector<std::string> opened;
    std::vector<std::vector<std::string>> started; // program, the arguments, then the working folder
    std::vector<std::string> installed;            // the programs that start
};

// A window in a program folder of its own (a fresh temporary one). Open makes the window (after the
// test has set up devices and files) and shows it offscreen. A derived fixture that installs sound
// backends closes the window in its destructor, before the backends go.
class TWindowFixture : public ::testing::Test {
protected:
    TWindowFixture();
    ~TWindowFixture() override;

    TfrmMain& Open();
    // Closes the window as the program's end does (settings written, devices ended).
    void Close();
    std::string ReadFile(const std::string& name) const; // a file of the program folder
    void WriteFile(const std::string& name, const std::string& text) const;

    std::string dir; // the program folder, with a trailing "/"
    testsupport::MessageBoxRecorder boxes;
    TShellRecorder shell;
    std::unique_ptr<TfrmMain> window;
    std::unique_ptr<TfrmErrors> errors;
};

// A window on the virtual backends.
class WindowTest : public TWindowFixture {
protected:
    ~WindowTest() override { Close(); }

    TVirtualSystem system;
};

} // namespace windowtest

namespace ui {
inline void PrintTo(const TRect& r, std::ostream* out)
{
    *out << "{" << r.Left << ", " << r.Top << ", " << r.Width << ", " << r.Height << "}";
}
} // namespace ui
