#pragma once
// What the recording tests share: the window of the window tests with fake media players, a Records
// folder in its program folder, and capture that runs on the test's clock.

#include "window_fixture.h"

#include "support/fake_media_player.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace recordtest {

using namespace windowtest;

class RecordTest : public WindowTest {
protected:
    RecordTest();
    ~RecordTest() override;

    // Opens the window with the fake media players; returns once every working card captures.
    TfrmMain& OpenWindow();
    // Ticks the device boxes of the panels given by index.
    void Tick(std::initializer_list<int> panels);
    // Each of the given cards captures that many blocks, one per wake-up of its thread.
    void Capture(const std::vector<int>& cards, int blocks);
    // Stops the recording with `stop` (a click, closing the window, a capture error) while each given
    // card delivers one more block once its file has been taken back: the block that wakes its
    // thread to finish the file, and which the file still gets. Then the test's clock moves on while
    // the window waits, as time would.
    void Stop(const std::vector<int>& cards, const std::function<void()>& stop);
    // Whether every given card's thread takes a block again (its level reports resumed).
    bool Resumed(std::initializer_list<int> cards);
    // The names of the result files.
    std::vector<std::string> Results() const;

    std::string records;               // RecordsDir
    testsupport::FakeMediaPlayers players;
};

// The samples of a WAV file's data chunk.
std::vector<int16_t> Samples(const std::string& path);
int PeakOf(const std::vector<int16_t>& samples);

} // namespace recordtest
