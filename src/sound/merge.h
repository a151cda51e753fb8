#pragma once
// Mixing the per-device files of a recording into one WAV file: the samples of all inputs are added
// at full level, one second at a time, and the sum is clipped to the merged file's sample size. Each
// input is read in its own format (8, 16 or 24 bits, mono or stereo); the merged file is stereo when
// any input is (a mono input goes to both channels at its full level) and has 24 bits when any
// input has them. The inputs must share one sample rate.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// How far a merge is: blocks summed of the blocks of the longest input.
using MergeProgress = std::function<void(int64_t Done, int64_t Total)>;

// Why a merge made nothing: an input is not a usable WAV file or its rate differs from the first
// input's, or the merged file could not be created or completed (a full disk, a failed read). Either
// way every input is kept.
enum class TMergeFailure { None, BadInput, NotWritten };

// Merges Files (in order) into OutFileName, at the sample rate of the first input that holds a file
// (44100 when none does). Inputs that are missing count as silence. Returns
// OutFileName, or empty when nothing was merged (Failure, when given, then says why); every problem
// is shown in a message box first. With DeleteSources the inputs that were opened are deleted, only
// once the merged file is complete. Lets the window process its messages after every block, and
// reports the progress before the first block and after every block.
std::string MergeFiles(const std::vector<std::string>& Files, const std::string& OutFileName, bool DeleteSources,
                       TMergeFailure* Failure = nullptr, const MergeProgress& Progress = {});
