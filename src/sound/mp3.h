#pragma once
// Conversion of WAV files to MP3 by the lame encoder, one child process per file, waited for while the
// window stays responsive. The encoder is looked for beside the program first, then on PATH.

#include "platform/process.h"

#include <array>
#include <string>
#include <vector>

// Bit rate in kbit/s for each position 0..10 of the bit-rate slider.
constexpr std::array<int, 11> BitRates = {8, 16, 24, 32, 48, 64, 96, 128, 160, 192, 256};

// The encoder's arguments: -h -b <BitRate> --cbr --resample <22.05 below 32 kbit/s, else 44.1> <wav> <mp3>.
std::vector<std::string> EncoderArguments(const std::string& Encoder, int BitRate, const std::string& WavFile,
                                          const std::string& Mp3File);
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
