#pragma once
// A media player for the WAV files the recorder writes (RIFF and RF64, any channel count and sample
// size the header states): the program's own reader (TWAVFile) feeds the system's sound output, so
// every file that can be recorded can be played, and a move lands on the exact sample. Other files
// (MP3) go to the players of another factory.

#include "platform/system/media_player.h"
#include "platform/system/pcm_output.h"

#include <functional>
#include <memory>

class WavPlayerFactory : public platform::MediaPlayerFactory {
public:
    using OutputFactory = std::function<std::unique_ptr<platform::PcmOutput>()>;
    WavPlayerFactory(OutputFactory outputs, std::unique_ptr<platform::MediaPlayerFactory> others);
    // A player that plays a ".wav" file itself and hands any other to a player of the other factory.
    std::unique_ptr<platform::MediaPlayer> Create() override;

private:
    OutputFactory outputs_;
    std::shared_ptr<platform::MediaPlayerFactory> others_; // shared with the players it made
};
