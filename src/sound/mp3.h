#pragma once
// Conversion of WAV files to MP3 by the lame encoder, one child process per file, waited for while the
// window stays responsive. The encoder is looked for beside the program first, then on PATH.

#include "platform/files/wavfmt.h"
#include "platform/system/process.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Bit rate in kbit/s for each position 0..10 of the bit-rate slider.
constexpr std::array<int, 11> BitRates = {8, 16, 24, 32, 48, 64, 96, 128, 160, 192, 256};

// The encoder beside the program (whatever its mode: a file there that cannot run is a failed start),
// else the first on PATH; empty when there is none.
std::string FindEncoder();

// The encoder's arguments: -h -b <BitRate> --cbr --resample <22.05 below 32 kbit/s, else the input's
// rate: 48 for 48 kHz, 44.1 for any other>, -m j for a stereo input (joint stereo), <wav> <mp3>. The
// encoder reads the channels and the sample size from the WAV file's header (the extensible form of
// 24 bits included).
std::vector<std::string> EncoderArguments(const std::string& Encoder, int BitRate, const std::string& WavFile,
                                          const std::string& Mp3File, const platform::wav::SoundFormat& Input = {});
// The same as one line for messages and logs: "<encoder>" -h -b 128 --cbr --resample 44.1 "<wav>" "<mp3>".
std::string EncoderCommandLine(const std::vector<std::string>& Arguments);

// Waits until the process has ended, sleeping 10 ms per pass and letting the window process its
// messages every tenth pass instead. Does nothing for null.
void WaitForProcess(platform::Process* Process);

// Converts WavFile at BitRate (8..320 kbit/s) into a free name with the extension ".mp3" beside it and
// returns that name; empty when nothing was started. The name is returned even when the encoder made
// no file, or failed and its partial file was removed (after a warning box): callers test that the
// file exists. The WAV file stays.
std::string ConvertToMp3(const std::string& WavFile, int BitRate);

// One conversion under way: the encoder's process and the files it reads and writes.
struct Mp3Conversion {
    std::string Wav;
    std::string Mp3;
    int BitRate = 0;
    std::vector<std::string> Arguments;
    std::unique_ptr<platform::Process> Process;
    double WavSeconds = 0; // from the WAV file's header when the encoder started
    double Seconds() const;        // the length of the WAV file's sound
    double EncodedSeconds() const; // how much of it the encoder has written, from the MP3's size
};

// How far a conversion of several files is: seconds encoded of the total, and the WAV files whose
// encoders run.
using ConvertProgress = std::function<void(double Done, double Total, const std::vector<std::string>& Running)>;

// Converts every entry of Files that names an existing file, as ConvertToMp3 does, with up to Parallel
// encoders at once; the MP3 names are the same as converting one after another gives. An entry whose
// MP3 file was made is replaced by its name. Waits as WaitForProcess does, and reports the progress
// once the first encoders have started, at every tenth pass and at the end.
void ConvertAll(std::vector<std::string>& Files, int BitRate, unsigned Parallel, const ConvertProgress& Progress = {});
