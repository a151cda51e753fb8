#pragma once
// A media player for window tests: it plays WAV files on the test's clock. Advance(ms) moves every
// playing player on; a player that reaches its end stops there, standing at its length, as a real
// one does. Opening a file that is missing or holds no WAV data fails with an error, as a real
// player's does; the length comes from the file's header and data size.

#include "platform/system/media_player.h"

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class FakeMediaPlayers;

class FakeMediaPlayer : public platform::MediaPlayer {
public:
    explicit FakeMediaPlayer(FakeMediaPlayers& owner);
    ~FakeMediaPlayer() override;

    void Open(const std::string& fileName) override;
    void Close() override;
    bool IsOpen() const override { return open; }
    void Play() override;
    void Stop() override { playing = false; }
    int64_t Position() const override { return position; }
    void SetPosition(int64_t ms) override;
    int64_t Length() const override { return length; }
    platform::MediaMode Mode() const override;

    std::string fileName; // the file last opened
    bool open = false;
    bool playing = false;
    int64_t position = 0;
    int64_t length = 0;

private:
    FakeMediaPlayers& owner_;
};

class FakeMediaPlayers : public platform::MediaPlayerFactory {
public:
    std::unique_ptr<platform::MediaPlayer> Create() override;
    // The playing players move on by ms and stop at their end.
    void Advance(int64_t ms);

    std::vector<FakeMediaPlayer*> players; // the living ones, in order of creation
};

} // namespace testsupport
