/*
 * Plays WAV files without sound, by moving a position in milliseconds between 0 and the file's
 * length. Opening reads the whole file once to work out that length; afterwards only the numbers
 * are used. Each player enters itself in its factory's list, and the factory's clock moves the
 * players through that list, so the factory must outlive them.
 */
#include "fake_media_player.h"

#include "wavfiles.h"

#include "platform/system/exception.h"

#include <algorithm>

namespace testsupport {

namespace {

// The length in ms of a WAV file's data: its data size over the fmt chunk's bytes per second; -1
// when the file has no fmt or data chunk.
int64_t WavLength(const Bytes& file)
{
    uint32_t bytesPerSecond = 0;
    for (size_t at = 12; at + 8 <= file.size();) {
        const std::string id(file.begin() + at, file.begin() + at + 4);
        const uint32_t size = LE32(file, at + 4);
        if (id == "fmt " && at + 20 <= file.size())
            bytesPerSecond = LE32(file, at + 16);
        // 88200 bytes at 44100 per second give 2000 ms. A data chunk met before the fmt chunk is
        // passed over, as no rate is known yet.
        if (id == "data" && bytesPerSecond > 0)
            return int64_t(size) * 1000 / bytesPerSecond;
        // Chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return -1;
}

} // namespace

FakeMediaPlayer::FakeMediaPlayer(FakeMediaPlayers& owner) : owner_(owner)
{
    owner_.players.push_back(this);
}

FakeMediaPlayer::~FakeMediaPlayer()
{
    std::erase(owner_.players, this);
}

void FakeMediaPlayer::Open(const std::string& name)
{
    // Closing first leaves the player not ready if the open fails, though fileName keeps its
    // former value.
    Close();
    if (!Exists(name))
        throw Exception("The specified file was not found: " + name);
    const Bytes file = ReadBytes(name);
    const int64_t ms = file.size() >= 12 ? WavLength(file) : -1;
    if (ms < 0)
        throw Exception("Could not open file");
    fileName = name;
    open = true;
    length = ms;
}

void FakeMediaPlayer::Close()
{
    open = playing = false;
    position = length = 0;
}

void FakeMediaPlayer::Play()
{
    if (!open)
        return;
    // Playing from the end starts over.
    if (position >= length)
        position = 0;
    playing = true;
}

void FakeMediaPlayer::SetPosition(int64_t ms)
{
    playing = false;
    position = std::clamp<int64_t>(ms, 0, length);
}

platform::MediaMode FakeMediaPlayer::Mode() const
{
    if (!open)
        return platform::MediaMode::NotReady;
    return playing ? platform::MediaMode::Playing : platform::MediaMode::Stopped;
}

std::unique_ptr<platform::MediaPlayer> FakeMediaPlayers::Create()
{
    return std::make_unique<FakeMediaPlayer>(*this);
}

void FakeMediaPlayers::Advance(int64_t ms)
{
    for (FakeMediaPlayer* player : players) {
        if (!player->playing)
            continue;
        player->position = std::min(player->position + ms, player->length);
        // From 900 of 1000, a step of 300 ends at 1000 and stops.
        player->playing = player->position < player->length;
    }
}

} // namespace testsupport
