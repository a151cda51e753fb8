#pragma once
// The media player: one hidden player per result file. The window creates players through a factory,
// so the program uses Qt Multimedia (src/app) and the window tests a fake. Positions and lengths are
// in milliseconds. A player plays asynchronously: Play returns at once.

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

enum class MediaMode { NotReady, Stopped, Playing, Paused, Open };

class MediaPlayer {
public:
    virtual ~MediaPlayer() = default;
    // Opens the file; throws Exception with the player's error text when it cannot.
    virtual void Open(const std::string& fileName) = 0;
    // Releases the file, so that it can be deleted; Open may follow again.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Starts from the current position; a player standing at its end starts again from the beginning.
    virtual void Play() = 0;
    // Stops and keeps the position.
    virtual void Stop() = 0;
    virtual int64_t Position() const = 0;
    // Moves to a position; a playing player stops there.
    virtual void SetPosition(int64_t ms) = 0;
    virtual int64_t Length() const = 0;
    virtual MediaMode Mode() const = 0;
};

class MediaPlayerFactory {
public:
    virtual ~MediaPlayerFactory() = default;
    virtual std::unique_ptr<MediaPlayer> Create() = 0;
};

} // namespace platform
