#pragma once
// Mixing the per-device files of a recording into one WAV file: the samples of all inputs are added
// at full level, one second (88200 bytes) at a time, and the sum is clipped to 16 bits.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// How far a merge is: blocks summed of the blocks of the longest input.
using MergeProgress = std::function<void(int64_t Done, int64_t Total)>;

// Why a merge made nothing: an input is not a usable WAV file, or the merged file could not be
// created or completed (a full disk, a failed read). Either way every input is kept.
enum class TMergeFailure { None, BadInput, NotWritten };

// Merges Files (in order) into OutFileName: 1 channel, 16 bits, the sample rate of the first input
// that holds a file (44100 when none does). Inputs that are missing count as silence. Returns
// OutFileName, or empty when nothing was merged (Failure, when given, then says why); every problem
// is shown in a message box first. With DeleteSources the inputs that were opened are deleted, only
// once the merged file is complete. Lets the window process its messages after every block, and
// reports the progress before the first block and after every block.
std::string MergeFiles(const std::vector<std::string>& Files, const std::string& OutFileName, bool DeleteSources,
                       TMergeFailure* Failure = nullptr, const MergeProgress& Progress = {});
