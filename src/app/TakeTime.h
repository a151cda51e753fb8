#pragma once
// The times the command bar shows: a take's elapsed time, and how long the disk that holds it lasts
// at the rate the take writes.

#include <cstdint>
#include <string>
#include <vector>

// "hh:nn:ss" of a time in milliseconds; the milliseconds are dropped and a day wraps around to 00.
std::string FormatTime(int64_t ms);

// The bytes a take writes per second: its WAV files' (each device's, its split files together, and
// the sum's) and its MP3s' at `bitRate` kbit/s.
uint64_t TakeBytesPerSecond(const std::vector<uint32_t>& wavBytesPerSecond, int mp3s, int bitRate);
// How many seconds `freeBytes` last at that rate; -1 when that cannot be told.
int64_t SecondsLeft(int64_t freeBytes, uint64_t bytesPerSecond);
// Below this the time left shows in red.
constexpr int64_t LowSecondsLeft = 10 * 60;
// "осталось h:nn:ss", the hours as many as there are.
std::string TimeLeftText(int64_t seconds);
