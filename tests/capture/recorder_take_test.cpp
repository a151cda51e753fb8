// Capture threads writing one take on the virtual backend's clock: a late wake-up handles every
// complete block; devices with clocks, phases and bursts of their own give files that start together
// and hold the same number of samples; an overrun becomes silence of the same length and one report.

#include "capture_fixture.h"

#include "TakeTimeline.h"

#include <cmath>
#include <numbers>

using testsupport::ParseWav;

namespace {

using namespace std::chrono_literals;

TEST_F(CaptureTest, ALateWakeUpHandlesEveryCompleteBlock)
{
    StartRunning();
    mic->Deliver(3); // three blocks before the thread wakes once
    ASSERT_TRUE(mic->WaitForLocks(3));
    Block();
    Finish();
    EXPECT_EQ(Levels(), (std::vector<intptr_t>{1, 2, 3, 4}));
}

// A device that wrote past what the thread had read: the thread goes on with the oldest block left
// whole, and without a file nothing is reported.
TEST_F(CaptureTest, AfterAnOverrunTheThreadGoesOnWithTheOldestWholeBlock)
{
    StartRunning();
    mic->Deliver(12); // two blocks more than the ring holds
    ASSERT_TRUE(mic->WaitForLocks(10));
    Block();
    Finish();
    EXPECT_EQ(Levels(), (std::vector<intptr_t>{3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
}

// A tone in the backend's time: the same at the same instant on every device, whatever its clock.
platform::VirtualSignal ToneInTime(const platform::VirtualDevice& device, double hz)
{
    return [&device, hz](uint64_t first, std::span<int16_t> out) {
        for (size_t i = 0; i < out.size(); ++i) {
            const double seconds = double(device.CaptureInstant(first + i) % 10'000'000'000) / 1e7;
            out[i] = int16_t(std::lround(12000 * std::sin(2 * std::numbers::pi * std::fmod(hz * seconds, 1.0))));
        }
    };
}

// The lag (samples, within ±maxLag) at which b best matches a over `length` samples from `from`.
int BestLag(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t from, size_t length, int maxLag)
{
    int best = 0;
    double bestSum = -1e300;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        double sum = 0;
        for (size_t i = from; i < from + length; ++i)
            sum += double(a[i]) * b[size_t(int64_t(i) + lag)];
        if (sum > bestSum)
            bestSum = sum, best = lag;
    }
    return best;
}

class TakeTest : public CaptureTest {
protected:
    // A recorder for each device, started; the first device is `mic`.
    void StartAll(const std::vector<std::shared_ptr<platform::VirtualDevice>>& devices)
    {
        devices_ = devices;
        overwritten.assign(devices.size(), 0);
        for (const auto& d : devices) {
            auto& r = *recorders.emplace_back(std::make_unique<TDSRecorder>());
            r.DeviceGuid = &d->guid;
            r.NotifyWnd = &window;
            r.WaveFormat = Mono16();
            r.Resume();
            ASSERT_TRUE(d->WaitForStarts(1));
        }
    }

    // Moves the clock on in small steps, each time until every thread has taken what was delivered.
    void Run(double ms)
    {
        for (double done = 0; done < ms; done += 20) {
            capture.Advance(std::min(20.0, ms - done));
            for (size_t i = 0; i < devices_.size(); ++i)
                ASSERT_TRUE(devices_[i]->WaitForLocks(int(devices_[i]->Position() / 4096) - overwritten[i]))
                    << devices_[i]->name;
        }
    }

    // One take of `ms`, the first device the master; runs on until every file is finished.
    void Record(double ms, const std::vector<TimelineRole>& roles)
    {
        const auto take = std::make_shared<TTake>(capture.Now());
        for (size_t i = 0; i < recorders.size(); ++i)
            recorders[i]->SetFileName(dir.path(std::to_string(i) + ".wav"), take, roles[i]);
        Run(ms);
        take->End(capture.Now());
        for (auto& r : recorders)
            r->SetFileName("");
        for (int i = 0; i < 200 && AnyOpen(); ++i)
            Run(20);
        EXPECT_FALSE(AnyOpen());
    }

    bool AnyOpen() const
    {
        return std::any_of(recorders.begin(), recorders.end(), [](auto& r) { return !r->OpenFileName().empty(); });
    }

    std::vector<int16_t> File(size_t i) { return ParseWav(dir.path(std::to_string(i) + ".wav")).samples; }

    std::vector<std::unique_ptr<TDSRecorder>> recorders; // end before the devices
    std::vector<std::shared_ptr<platform::VirtualDevice>> devices_;
    std::vector<int> overwritten; // per device: blocks an overrun took before its thread read them
};

TEST_F(TakeTest, DevicesOnClocksOfTheirOwnStartTogetherAndStayTogether)
{
    mic->signal = ToneInTime(*mic, 110);
    auto fast = capture.AddDevice("Быстрое", nullptr);
    fast->skewPpm = 300;
    fast->phaseMs = 37.3;
    fast->burstBlocks = 3;
    fast->signal = ToneInTime(*fast, 110);
    auto sameCard = capture.AddDevice("Второй вход", nullptr);
    sameCard->phaseMs = 10; // a whole number of samples: one card's inputs sample together
    sameCard->clockDomain = mic->clockDomain = "card:1";
    sameCard->signal = ToneInTime(*sameCard, 110);
    StartAll({mic, fast, sameCard});
    Run(1500);
    Record(60'000, {TimelineRole::Master, TimelineRole::OwnClock, TimelineRole::SharesMasterClock});

    const auto master = File(0);
    ASSERT_NEAR(double(master.size()), 60 * 44100.0, 2);
    for (size_t i = 1; i < 3; ++i) {
        SCOPED_TRACE(devices_[i]->name);
        const auto other = File(i);
        EXPECT_EQ(other.size(), master.size());
        ASSERT_GE(other.size(), master.size());
        const size_t second = 44100;
        // Within a sample: a start instant that falls on a sample's instant may round to either side
        // of it, for a device on the master's clock as for a resampled one.
        const int allowed = 1;
        EXPECT_LE(std::abs(BestLag(master, other, second, second, 100)), allowed) << "at the start";
        EXPECT_LE(std::abs(BestLag(master, other, master.size() - 2 * second, second, 100)), allowed) << "at the end";
    }
    EXPECT_TRUE(window.take().size() > 0); // levels before the take; no loss report among them
    for (const auto& m : window.take())
        EXPECT_NE(m.message, WM_CAPTURE_LOST);
}

// The device stalls for 1.5 s and then delivers everything at once, more than the ring holds: the
// blocks it overwrote become silence of the same length, the file keeps its length, and one report
// names the milliseconds.
TEST_F(TakeTest, AnOverrunBecomesSilenceOfTheSameLengthAndOneReport)
{
    mic->signal = platform::VirtualCapture::Tone(440, 8000);
    StartAll({mic});
    Run(500);
    const auto take = std::make_shared<TTake>(capture.Now());
    recorders[0]->SetFileName(dir.path("0.wav"), take, TimelineRole::Master);
    Run(2000);
    const uint64_t before = mic->Position();
    mic->Stall(1500);
    capture.Advance(1600); // the stall ends: a burst of more than the ring
    const uint64_t burst = mic->Position() - before;
    ASSERT_GT(burst, uint64_t(CaptureBufferBytes / 2));
    overwritten[0] = int((burst - CaptureBufferBytes / 2) / 4096);
    Run(2000);
    take->End(capture.Now());
    recorders[0]->SetFileName("");
    for (int i = 0; i < 100 && !recorders[0]->OpenFileName().empty(); ++i)
        Run(20);

    const auto samples = File(0);
    EXPECT_NEAR(double(samples.size()), (2 + 1.6 + 2) * 44100, 2);
    const uint64_t lost = burst - CaptureBufferBytes / 2;
    size_t longestSilence = 0;
    for (size_t i = 0, run = 0; i < samples.size(); ++i) {
        run = samples[i] == 0 ? run + 1 : 0;
        longestSilence = std::max(longestSilence, run);
    }
    EXPECT_NEAR(double(longestSilence), double(lost), 2);

    std::vector<testsupport::PostedMessage> reports;
    for (const auto& m : window.take())
        if (m.message == WM_CAPTURE_LOST)
            reports.push_back(m);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].wParam, reinterpret_cast<uintptr_t>(recorders[0].get()));
    EXPECT_NEAR(double(reports[0].lParam), double(lost) * 1000 / 44100, 1);
}

} // namespace
