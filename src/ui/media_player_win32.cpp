// The program's media players on Windows: the platform's MCI players (WAV and MP3).
#include "application.h"

#include "platform/system/media_player_win.h"

namespace ui {

std::unique_ptr<platform::MediaPlayerFactory> SystemMediaPlayers()
{
    return std::make_unique<platform::MciMediaPlayerFactory>();
}

} // namespace ui
