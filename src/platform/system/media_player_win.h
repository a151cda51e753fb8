#pragma once
// The MP3 player on Windows: the Media Control Interface's DirectShow device ("mpegvideo"), with
// position and seek (on Windows with its own MP3 decoder; under Wine with Wine's DirectShow and its
// MP3 decoder). It reads WAV files in the RIFF form only: the program plays WAV files with its own
// reader (sound/wav_player.h).

#include "media_player.h"

namespace platform {

class MciMediaPlayerFactory : public MediaPlayerFactory {
public:
    std::unique_ptr<MediaPlayer> Create() override;
};

} // namespace platform
