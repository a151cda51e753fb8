#pragma once
// The system's sound output on Windows: waveOut on the default device (WAVE_MAPPER), which converts
// the file's format to the device's where it must.

#include "pcm_output.h"

#include <memory>

namespace platform {

std::unique_ptr<PcmOutput> WaveOutput();

} // namespace platform
