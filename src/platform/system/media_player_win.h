#pragma once
// The media player on Windows: the Media Control Interface's DirectShow device ("mpegvideo"), which
// plays WAV and MP3 files with position and seek (on Windows with its own MP3 decoder; under Wine
// with Wine's DirectShow and its MP3 decoder).

#include "media_player.h"

namespace platform {

class MciMediaPlayerFactory : public MediaPlayerFactory {
public:
    std::unique_ptr<MediaPlayer> Create() override;
};

} // namespace platform
