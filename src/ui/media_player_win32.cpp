// The program's media players on Windows: WAV files through the program's own reader into waveOut
// (every file the recorder writes, RF64 past 4 GB too), MP3 files through MCI.
#include "application.h"

#include "platform/system/media_player_win.h"
#include "platform/system/pcm_output_win.h"
#include "sound/wav_player.h"

namespace ui {

std::unique_ptr<platform::MediaPlayerFactory> SystemMediaPlayers()
{
    return std::make_unique<WavPlayerFactory>(platform::WaveOutput, std::make_unique<platform::MciMediaPlayerFactory>());
}

} // namespace ui
