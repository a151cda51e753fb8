#pragma once
// What a device panel's meter shows: each recorded channel's peak on a dBFS scale, falling back at a
// steady rate, with a mark held at the latest highest peak for a moment and a clip mark held until
// cleared; and the warnings of a device that recording: gone quiet, or losing sound.

#include "controls.h"

#include "take/BlockMeter.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

using TMeterClock = std::chrono::steady_clock;

// The meter's scale: -60 dBFS and below at 0, full scale (0 dBFS) at MeterTop.
constexpr double MeterFloorDb = -60.0;
constexpr int MeterTop = 100;
// A bar falls back this fast once the sound is quieter: from one block to the next, and between blocks
// once none has come for MeterStall (until then it stands, so that a steady sound draws nothing anew).
// The hold mark stays MeterHold at the highest peak, then goes with the bar.
constexpr double MeterFallDbPerSecond = 24.0;
constexpr auto MeterStall = std::chrono::milliseconds(250);
constexpr auto MeterHold = std::chrono::milliseconds(1500);
// A device recording warns once it has been quiet (below -70 dBFS, BlockMeter.h) this long.
constexpr auto QuietWarningAfter = std::chrono::seconds(10);

// A peak (a share of full scale) in dBFS; a very low value for silence.
double PeakDb(float peak);
// The bar's position for a level in dBFS.
int MeterPosition(double db);
// Where the scale's marks are: -40, -20 and -6 dBFS.
std::vector<int> MeterMarks();

class TDeviceMeter {
public:
    // A reading taken from the device at `now` (a reading of no blocks: the bars fall, holds expire).
    // Returns the channels whose clip mark lit with it.
    std::vector<size_t> Show(const TMeterReading& reading, TMeterClock::time_point now);
    std::vector<ui::TMeterBar> Bars() const;
    void ClearClips();

    // A take begins at `now`: quiet from here on counts.
    void BeginTake(TMeterClock::time_point now);
    // How long the device has been quiet in the take at `now`: its quiet run, and the time since its
    // last block (a device that delivers nothing is heard as quiet), within the take.
    TMeterClock::duration Quiet(TMeterClock::time_point now) const;
    uint32_t LostMs() const { return lostMs_; }

private:
    struct TChannel {
        double db = -1000; // what the bar showed at the latest block
        int hold = 0;
        TMeterClock::time_point holdUntil{};
        bool clip = false;
    };
    std::vector<TChannel> channels_;
    // A bar's level at `now`: at the latest block, fallen since; Shown: as it stands until the device
    // has stalled.
    double Fallen(const TChannel& channel, TMeterClock::time_point now) const;
    double Shown(const TChannel& channel, TMeterClock::time_point now) const;
    TMeterClock::time_point lastBlockAt_{}, takeAt_{}, shownAt_{};
    double quietSeconds_ = 0;
    uint32_t lostMs_ = 0;
};

// The warning a device recording shows on its panel: quiet for `quiet` (from QuietWarningAfter on),
// sound lost; "" when neither.
std::string DeviceWarningText(TMeterClock::duration quiet, uint32_t lostMs);
