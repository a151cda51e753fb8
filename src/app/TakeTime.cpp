/*
 * Does the arithmetic and formatting for elapsed time, write rate and remaining disk time, keeping
 * no state.
 */
#include "TakeTime.h"

#include "platform/system/language.h"

#include <algorithm>
#include <cstdio>

std::string FormatTime(int64_t ms)
{
    const int64_t seconds = std::max<int64_t>(ms, 0) / 1000;
    char text[16];
    // 90061000 ms is 25:01:01 and shows as "01:01:01".
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", int(seconds / 3600 % 24), int(seconds / 60 % 60),
                  int(seconds % 60));
    return text;
}

uint64_t TakeBytesPerSecond(const std::vector<uint32_t>& wavBytesPerSecond, int mp3s, int bitRate)
{
    // Kilobits to bytes: two MP3s at 192 give 2 * 192 * 1000 / 8 = 48000. Negative counts or rates
    // add nothing.
    uint64_t rate = uint64_t(std::max(mp3s, 0)) * uint64_t(std::max(bitRate, 0)) * 1000 / 8;
    for (const uint32_t wav : wavBytesPerSecond)
        rate += wav;
    return rate;
}

int64_t SecondsLeft(int64_t freeBytes, uint64_t bytesPerSecond)
{
    // The zero rate must be caught before the division.
    if (freeBytes < 0 || bytesPerSecond == 0)
        return -1;
    return int64_t(uint64_t(freeBytes) / bytesPerSecond);
}

std::string TimeLeftText(int64_t seconds)
{
    char text[40];
    std::snprintf(text, sizeof text, "%lld:%02d:%02d", static_cast<long long>(seconds / 3600), int(seconds / 60 % 60),
                  int(seconds % 60));
    return platform::tr("осталось %1", {text});
}
