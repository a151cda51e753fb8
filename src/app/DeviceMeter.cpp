/*
 * Turns readings of a device's blocks into bar positions, hold marks and clip marks, and into the
 * text of its warnings. Show takes in a reading and stamps the time; Bars then draws from the same
 * state at that stamp, so both agree on how far a bar has fallen. Quiet combines the last reading
 * with the time since its block and the start of the take.
 */
#include "DeviceMeter.h"

#include "platform/system/language.h"

#include <algorithm>
#include <cmath>

double PeakDb(float peak)
{
    return peak > 0 ? 20.0 * std::log10(double(peak)) : -1000.0;
}

int MeterPosition(double db)
{
    // The scale is linear in dB and clamped at both ends: -20 dB gives (-20 + 60) / 60 * 100 =
    // 66.7, so 67, and -90 dB gives 0.
    return int(std::lround(std::clamp((db - MeterFloorDb) / -MeterFloorDb, 0.0, 1.0) * MeterTop));
}

std::vector<int> MeterMarks()
{
    return {MeterPosition(-40), MeterPosition(-20), MeterPosition(-6)};
}

double TDeviceMeter::Fallen(const TChannel& channel, TMeterClock::time_point now) const
{
    return channel.db - MeterFallDbPerSecond * std::chrono::duration<double>(now - lastBlockAt_).count();
}

double TDeviceMeter::Shown(const TChannel& channel, TMeterClock::time_point now) const
{
    return now - lastBlockAt_ >= MeterStall ? Fallen(channel, now) : channel.db;
}

std::vector<size_t> TDeviceMeter::Show(const TMeterReading& reading, TMeterClock::time_point now)
{
    shownAt_ = now;
    std::vector<size_t> clipped;
    if (reading.Blocks > 0) {
        channels_.resize(reading.Peaks.size());
        for (size_t c = 0; c < channels_.size(); ++c) {
            TChannel& channel = channels_[c];
            // Fallen measures from the previous block, so lastBlockAt_ may move only after this
            // loop. The limit of -61 dB keeps a long silence from sinking the level without end.
            channel.db = std::max(std::max(Fallen(channel, now), MeterFloorDb - 1), PeakDb(reading.Peaks[c]));
            if (reading.Clips[c] && !channel.clip)
                clipped.push_back(c);
            channel.clip = channel.clip || reading.Clips[c];
        }
        lastBlockAt_ = now;
        quietSeconds_ = reading.QuietSeconds;
        lostMs_ = reading.LostMs;
    }
    for (TChannel& channel : channels_) {
        const int position = MeterPosition(Shown(channel, now));
        // Runs for a reading without blocks too, so that holds expire while the device is silent.
        if (position > channel.hold) { // a new highest peak, held
            channel.hold = position;
            channel.holdUntil = now + MeterHold;
        } else if (now >= channel.holdUntil) { // held long enough: with the bar from now on
            channel.hold = position;
        }
    }
    return clipped;
}

std::vector<ui::TMeterBar> TDeviceMeter::Bars() const
{
    std::vector<ui::TMeterBar> bars;
    for (const TChannel& channel : channels_)
        bars.push_back({MeterPosition(Shown(channel, shownAt_)), channel.hold, channel.clip});
    return bars;
}

void TDeviceMeter::ClearClips()
{
    for (TChannel& channel : channels_)
        channel.clip = false;
}

void TDeviceMeter::BeginTake(TMeterClock::time_point now)
{
    takeAt_ = now;
    lostMs_ = 0;
}

TMeterClock::duration TDeviceMeter::Quiet(TMeterClock::time_point now) const
{
    // Before the first block lastBlockAt_ is still the clock's zero, so the wait counts from the
    // start of the take.
    const auto sinceBlock = lastBlockAt_ == TMeterClock::time_point{} ? now - takeAt_ : now - lastBlockAt_;
    const auto quiet = std::chrono::duration_cast<TMeterClock::duration>(std::chrono::duration<double>(quietSeconds_)) + sinceBlock;
    // Quiet from before the take does not count: a run of 30 s in a take 4 s old gives 4 s.
    return std::clamp(quiet, TMeterClock::duration::zero(), now - takeAt_);
}

std::string DeviceWarningText(TMeterClock::duration quiet, uint32_t lostMs)
{
    using platform::tr;
    const std::string seconds = std::to_string(std::chrono::duration_cast<std::chrono::seconds>(quiet).count());
    const std::string lost = std::to_string(lostMs);
    if (quiet >= QuietWarningAfter)
        return lostMs > 0 ? tr("Нет звука %1 с, потеряно %2 мс звука", {seconds, lost}) : tr("Нет звука %1 с", {seconds});
    return lostMs > 0 ? tr("Потеряно %1 мс звука", {lost}) : std::string();
}
