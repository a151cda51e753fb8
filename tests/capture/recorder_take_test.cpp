// Capture threads writing one take on the virtual backend's clock: a late wake-up handles every
// complete block; devices with clocks, phases and bursts of their own give files that start together
// and hold the same number of samples; an overrun becomes silence of the same length and one report;
// a master whose file fails holds nobody up; a device that delivers nothing gets silence; what was
// captured is on disk within 0.3 s.

#include "capture_fixture.h"

#include "TakeTimeline.h"

#include "support/peak_memory.h"
#include "support/small_disk.h"

#include <cmath>
#include <filesystem>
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
    constexpr int Ring = CaptureBlockCount;
    mic->Deliver(Ring + 2); // two blocks more than the ring holds
    ASSERT_TRUE(mic->WaitForLocks(Ring));
    Block();
    Finish();
    std::vector<intptr_t> expected;
    for (int level = 3; level <= Ring + 3; ++level)
        expected.push_back(level);
    EXPECT_EQ(Levels(), expected);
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

    // One take of `ms`, the first device the master, into the files at `paths` (by default i.wav in
    // the folder); runs on until every file is finished. The files are handed over first, then the
    // take begins, as in the window.
    void Record(double ms, const std::vector<TimelineRole>& roles, std::vector<std::string> paths = {})
    {
        for (size_t i = paths.size(); i < recorders.size(); ++i)
            paths.push_back(Path(i));
        const auto take = std::make_shared<TTake>();
        for (size_t i = 0; i < recorders.size(); ++i)
            recorders[i]->SetFileName(paths[i], take, roles[i]);
        take->Begin(capture.Now());
        Run(ms);
        take->End(capture.Now());
        for (auto& r : recorders)
            r->SetFileName("");
        for (int i = 0; i < 200 && AnyOpen(); ++i)
            Run(20);
        EXPECT_FALSE(AnyOpen());
    }

    // The loss reports among the messages posted since the last look.
    std::vector<testsupport::PostedMessage> LostReports()
    {
        std::vector<testsupport::PostedMessage> reports;
        for (const auto& m : window.take())
            if (m.message == WM_CAPTURE_LOST)
                reports.push_back(m);
        return reports;
    }

    bool AnyOpen() const
    {
        return std::any_of(recorders.begin(), recorders.end(), [](auto& r) { return !r->OpenFileName().empty(); });
    }

    std::string Path(size_t i) const { return dir.path(std::to_string(i) + ".wav"); }
    std::vector<int16_t> File(size_t i) { return ParseWav(Path(i)).samples; }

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
    const auto posted = window.take();
    EXPECT_FALSE(posted.empty()); // levels before the take; no loss report among them
    for (const auto& m : posted)
        EXPECT_NE(m.message, WM_CAPTURE_LOST);
}

// The device stalls for 4.5 s and then delivers everything at once, more than the ring holds: the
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
    mic->Stall(4500);
    capture.Advance(4600); // the stall ends: a burst of more than the ring
    const uint64_t burst = mic->Position() - before;
    ASSERT_GT(burst, uint64_t(CaptureBufferBytes / 2));
    overwritten[0] = int((burst - CaptureBufferBytes / 2) / 4096);
    Run(2000);
    take->End(capture.Now());
    recorders[0]->SetFileName("");
    for (int i = 0; i < 100 && !recorders[0]->OpenFileName().empty(); ++i)
        Run(20);

    const auto samples = File(0);
    EXPECT_NEAR(double(samples.size()), (2 + 4.6 + 2) * 44100, 2);
    const uint64_t lost = burst - CaptureBufferBytes / 2;
    size_t longestSilence = 0;
    for (size_t i = 0, run = 0; i < samples.size(); ++i) {
        run = samples[i] == 0 ? run + 1 : 0;
        longestSilence = std::max(longestSilence, run);
    }
    EXPECT_NEAR(double(longestSilence), double(lost), 2);

    const auto reports = LostReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].wParam, reinterpret_cast<uintptr_t>(recorders[0].get()));
    EXPECT_NEAR(double(reports[0].lParam), double(lost) * 1000 / 44100, 1);
}

// A master whose file cannot be created, or cannot be written further, hands the end of the take
// over: the others end it by their estimate of the end instant, with files of the same length, every
// file is finished, and the next take of the same devices goes as usual.
TEST_F(TakeTest, AMasterWhoseFileFailsHandsTheEndOver)
{
    const struct {
        const char* name;
        bool fullDisk; // else a folder that does not exist
        int code;
    } cases[] = {
        {"cannot be created", false, CaptureErrorFile},
        {"cannot be written", true, CaptureErrorDiskFull},
    };
    const std::vector roles = {TimelineRole::Master, TimelineRole::SharesMasterClock, TimelineRole::OwnClock};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::SmallDisk disk(64 * 1024); // the header and seven blocks
        if (c.fullDisk && !disk.Mounted()) {
            ADD_FAILURE() << "no small file system could be mounted (needs the superuser)";
            continue;
        }
        recorders.clear();
        auto master = capture.AddDevice(std::string("Ведущее ") + c.name, nullptr);
        master->signal = ToneInTime(*master, 110);
        auto sameCard = capture.AddDevice(std::string("Второй вход ") + c.name, nullptr);
        sameCard->phaseMs = 10;
        sameCard->signal = ToneInTime(*sameCard, 110);
        auto fast = capture.AddDevice(std::string("Быстрое ") + c.name, nullptr);
        fast->skewPpm = 200;
        fast->clockDomain = "";
        fast->signal = ToneInTime(*fast, 110);
        StartAll({master, sameCard, fast});
        Run(1000);
        Record(3000, roles, {c.fullDisk ? disk.path("0.wav") : dir.path("absent/0.wav")});
        EXPECT_FALSE(AnyOpen());
        bool reported = false;
        for (const auto& m : window.take())
            reported = reported || (m.message == WM_CAPTURE_ERROR && m.lParam == c.code);
        EXPECT_TRUE(reported);
        const auto others = std::vector{File(1), File(2)};
        EXPECT_NEAR(double(others[0].size()), 3 * 44100.0, 2);
        EXPECT_EQ(others[1].size(), others[0].size());

        Record(2000, roles); // the next take, every file writable
        EXPECT_FALSE(AnyOpen());
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(double(File(i).size()), 2 * 44100.0, 2) << i;
        EXPECT_EQ(File(1).size(), File(0).size());
        EXPECT_EQ(File(2).size(), File(0).size());
        recorders.clear();
    }
}

// A device that delivers nothing for the whole take (a stalled stream), the master or the other one:
// its file is not left empty but holds the take's length of silence, reported once as lost, and the
// other file is whole.
TEST_F(TakeTest, ADeviceThatDeliversNothingGetsTheTakesLengthOfSilence)
{
    const std::vector roles = {TimelineRole::Master, TimelineRole::SharesMasterClock};
    for (const size_t silent : {size_t(1), size_t(0)}) {
        SCOPED_TRACE(silent == 0 ? "the master" : "the other device");
        recorders.clear();
        std::vector<std::shared_ptr<platform::VirtualDevice>> devices;
        for (const char* name : {"Ведущее", "Второе"}) {
            auto device = capture.AddDevice(name + std::to_string(silent), nullptr);
            device->signal = ToneInTime(*device, 110);
            devices.push_back(device);
        }
        StartAll(devices);
        Run(500);
        devices[silent]->Stall(60'000);
        const auto take = std::make_shared<TTake>();
        for (size_t i = 0; i < 2; ++i)
            recorders[i]->SetFileName(Path(i), take, roles[i]);
        take->Begin(capture.Now());
        Run(1500);
        std::this_thread::sleep_for(PastOneWait); // the silent device's thread wakes for nothing
        Run(1500);
        take->End(capture.Now());
        for (auto& r : recorders)
            r->SetFileName("");
        for (int i = 0; i < 100 && AnyOpen(); ++i) {
            Run(20);
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_FALSE(AnyOpen());

        const auto quiet = File(silent);
        EXPECT_NEAR(double(quiet.size()), 3 * 44100.0, 2);
        EXPECT_EQ(std::count(quiet.begin(), quiet.end(), 0), ptrdiff_t(quiet.size()));
        const auto heard = File(1 - silent);
        EXPECT_EQ(heard.size(), quiet.size());
        EXPECT_GT(std::count_if(heard.begin(), heard.end(), [](int16_t v) { return std::abs(v) > 6000; }),
                  ptrdiff_t(heard.size() / 3)) << "the tone";
        const auto reports = LostReports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].wParam, reinterpret_cast<uintptr_t>(recorders[silent].get()));
        EXPECT_NEAR(double(reports[0].lParam), 3000, 1);
    }
}

// The longest run of zeros in the samples.
size_t LongestSilence(const std::vector<int16_t>& samples)
{
    size_t longest = 0;
    for (size_t i = 0, run = 0; i < samples.size(); ++i) {
        run = samples[i] == 0 ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// A device silent for twenty minutes (hours do the same), from the take's start or from a minute in
// (a stalled stream): its silence goes to disk piece by piece as it is made, so the recorder's memory
// stays flat where it had built the silence whole, twice over (210 MB here); the file holds the take,
// the loss is reported, and the device's next take is whole.
TEST_F(TakeTest, ADeviceSilentForLongKeepsMemoryFlat)
{
    const struct {
        const char* name;
        double soundMs; // before it falls silent
    } cases[] = {{"silent from the start", 0}, {"silent after a minute", 60'000}};
    constexpr double TakeMs = 1200e3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorders.clear();
        auto device = capture.AddDevice(std::string("Тихое ") + c.name, platform::VirtualCapture::Tone(440, 8000));
        StartAll({device});
        Run(500);
        window.take();
        testsupport::PeakMemory memory;
        const auto take = std::make_shared<TTake>();
        recorders[0]->SetFileName(Path(0), take, TimelineRole::Master);
        take->Begin(capture.Now());
        Run(c.soundMs);
        device->Stall(2 * TakeMs);
        capture.Advance(TakeMs - c.soundMs);
        std::this_thread::sleep_for(PastOneWait); // the thread opens a file that got no block yet
        take->End(capture.Now());
        recorders[0]->SetFileName("");
        // Writing the silence takes its time (seconds under Wine).
        // The device delivers nothing meanwhile, so the clock moves on without waiting for the thread,
        // which takes no block while it writes.
        for (const auto until = std::chrono::steady_clock::now() + 60s; AnyOpen() && std::chrono::steady_clock::now() < until;) {
            capture.Advance(20);
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_FALSE(AnyOpen());
        if (const auto peak = memory.Peak()) {
            std::printf("%s: at most %.1f MB held\n", c.name, double(*peak) / (1 << 20));
            EXPECT_LT(*peak, 16 << 20) << "bytes at most";
        }
        const auto bytes = std::filesystem::file_size(Path(0)) - testsupport::kCaptureHeader;
        EXPECT_NEAR(double(bytes) / 2, TakeMs / 1000 * 44100, 2);
        const auto reports = LostReports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NEAR(double(reports[0].lParam), TakeMs - c.soundMs, 100);

        const uint64_t before = device->Position();
        const int locks = device->Locks();
        device->Stall(0); // back: what it captured meanwhile overruns the ring before the next take
        capture.Advance(1);
        overwritten[0] += int((device->Position() - before - CaptureBufferBytes / 2) / 4096);
        // The thread takes the ring's whole blocks before the clock moves on: a block captured while
        // it is still behind would overwrite one more.
        ASSERT_TRUE(device->WaitForLocks(locks + int(CaptureBlockCount)));
        Run(500);
        Record(2000, {TimelineRole::Master});
        const auto next = File(0);
        EXPECT_NEAR(double(next.size()), 2 * 44100.0, 2) << "the next take";
        EXPECT_LT(LongestSilence(next), 100u);
        EXPECT_TRUE(LostReports().empty());
    }
}

// A device late at the stop, the master or the other one: its sound comes half a second after it
// was captured (a sound server under load), or on time until its server stalls at the stop for
// longer than twice the delay seen before (Wine's, on a loaded machine). After "Стоп" its thread
// waits for what it captured before the end, also while it wakes for nothing meanwhile, so its file
// holds its sound to the end and no loss is reported; both files end together, and the next take is
// whole.
TEST_F(TakeTest, ADeviceLateAtTheStopKeepsItsTail)
{
    const struct {
        const char* how;
        double latencyMs;
        uint32_t burstBlocks;
        double stallAtStopMs;
    } cases[] = {{"half a second late, in bursts 0.28 s apart", 500, 3, 0}, {"stalled 0.8 s at the stop", 0, 1, 800}};
    const std::vector roles = {TimelineRole::Master, TimelineRole::OwnClock};
    for (const auto& c : cases)
        for (const size_t late : {size_t(1), size_t(0)}) {
            SCOPED_TRACE(std::string(c.how) + (late == 0 ? ", the master" : ", the other device"));
            recorders.clear();
            std::vector<std::shared_ptr<platform::VirtualDevice>> devices;
            for (const char* name : {"Ведущее", "Второе"}) {
                auto device = capture.AddDevice(name + std::to_string(late), nullptr);
                device->signal = ToneInTime(*device, 110);
                device->clockDomain = "";
                devices.push_back(device);
            }
            devices[late]->latencyMs = c.latencyMs;
            devices[late]->burstBlocks = c.burstBlocks;
            StartAll(devices);
            Run(1000);
            const auto take = std::make_shared<TTake>();
            for (size_t i = 0; i < 2; ++i)
                recorders[i]->SetFileName(Path(i), take, roles[i]);
            take->Begin(capture.Now());
            Run(3000);
            if (c.stallAtStopMs > 0)
                devices[late]->Stall(c.stallAtStopMs);
            take->End(capture.Now());
            for (auto& r : recorders)
                r->SetFileName("");
            if (c.stallAtStopMs > 0)
                capture.Advance(c.stallAtStopMs - 100); // still stalled when its thread next wakes
            std::this_thread::sleep_for(2 * PastOneWait); // the threads wake for nothing, the late one's tail still to come
            for (int i = 0; i < 200 && AnyOpen(); ++i)
                Run(20);
            ASSERT_FALSE(AnyOpen());

            const auto master = File(0), other = File(1);
            EXPECT_NEAR(double(master.size()), 3 * 44100.0, 2);
            EXPECT_EQ(other.size(), master.size());
            EXPECT_LT(LongestSilence(File(late)), 100u) << "its sound to the end";
            EXPECT_TRUE(LostReports().empty());

            Record(2000, roles); // the next take
            EXPECT_NEAR(double(File(0).size()), 2 * 44100.0, 2);
            EXPECT_EQ(File(1).size(), File(0).size());
            EXPECT_LT(LongestSilence(File(late)), 100u);
            EXPECT_TRUE(LostReports().empty());
        }
}

// What the devices captured is on disk within 0.3 s from the take's first block on, also while its
// start and its rate settle: at every moment the header's sizes, which is what a killed program
// leaves, cover all but the last 0.3 s of the take.
TEST_F(TakeTest, WhatWasCapturedIsOnDiskWithinThreeTenthsOfASecond)
{
    mic->signal = ToneInTime(*mic, 110);
    auto fast = capture.AddDevice("Быстрое", nullptr);
    fast->skewPpm = 300;
    fast->phaseMs = 37.3;
    fast->clockDomain = "";
    fast->signal = ToneInTime(*fast, 110);
    auto sameCard = capture.AddDevice("Второй вход", nullptr);
    sameCard->phaseMs = 10;
    sameCard->signal = ToneInTime(*sameCard, 110);
    StartAll({mic, fast, sameCard});
    Run(1500);
    const std::vector roles = {TimelineRole::Master, TimelineRole::OwnClock, TimelineRole::SharesMasterClock};
    const auto take = std::make_shared<TTake>();
    for (size_t i = 0; i < recorders.size(); ++i)
        recorders[i]->SetFileName(Path(i), take, roles[i]);
    const uint64_t start = capture.Now();
    take->Begin(start);
    std::vector<double> mostBehind(recorders.size(), 0);
    for (int step = 0; step < 120; ++step) { // six seconds
        Run(50);
        const double seconds = double(capture.Now() - start) / 1e7;
        for (size_t i = 0; i < recorders.size(); ++i) {
            const auto bytes = testsupport::Exists(Path(i)) ? testsupport::ReadBytes(Path(i)) : testsupport::Bytes{};
            const uint32_t dataSize = bytes.size() < testsupport::kCaptureHeader // not made yet
                                          ? 0
                                          : testsupport::LE32(bytes, testsupport::kCaptureHeader - 4);
            mostBehind[i] = std::max(mostBehind[i], seconds - double(dataSize) / 2 / 44100);
        }
    }
    for (size_t i = 0; i < recorders.size(); ++i) {
        std::printf("%s: on disk at most %.3f s behind\n", devices_[i]->name.c_str(), mostBehind[i]);
        EXPECT_LE(mostBehind[i], 0.3) << devices_[i]->name;
    }
    take->End(capture.Now());
    for (auto& r : recorders)
        r->SetFileName("");
    for (int i = 0; i < 200 && AnyOpen(); ++i)
        Run(20);
    EXPECT_FALSE(AnyOpen());
    const auto master = File(0);
    EXPECT_NEAR(double(master.size()), 6 * 44100.0, 2);
    for (size_t i = 1; i < recorders.size(); ++i) {
        const auto other = File(i);
        EXPECT_EQ(other.size(), master.size());
        ASSERT_GE(other.size(), master.size());
        EXPECT_LE(std::abs(BestLag(master, other, 44100, 44100, 100)), 1) << devices_[i]->name;
    }
}

// The files are handed over before the take begins: a thread that wakes in between holds what it
// captures instead of taking it for levels, so the file begins with the sound of the start instant,
// not with silence standing in for blocks shown as levels, and no loss is reported.
TEST_F(TakeTest, BlocksCapturedBeforeTheTakeBeginsAreHeldNotShownAsLevels)
{
    StartAll({mic}); // block k holds the value k + 1
    Run(500);
    window.take();
    const auto take = std::make_shared<TTake>();
    recorders[0]->SetFileName(Path(0), take, TimelineRole::Master);
    Run(400); // the thread has the name and holds what comes
    const uint64_t start = capture.Now();
    take->Begin(start);
    Run(1500);
    take->End(capture.Now());
    recorders[0]->SetFileName("");
    for (int i = 0; i < 100 && AnyOpen(); ++i)
        Run(20);
    for (const auto& m : window.take())
        EXPECT_EQ(m.message, WM_CAPTURE_LEVEL) << "no loss reported";
    const auto samples = File(0);
    ASSERT_FALSE(samples.empty());
    uint64_t first = 0; // the first sample captured at or after the start instant
    while (mic->CaptureInstant(first) < start)
        ++first;
    EXPECT_EQ(samples.front(), int16_t(first / 4096 + 1)) << "the file begins at the start instant";
    EXPECT_NEAR(double(samples.size()), 1.5 * 44100, 2);
    EXPECT_EQ(std::count(samples.begin(), samples.end(), 0), 0) << "no silence in place of sound";
}

// The take may be handed over and begin while a thread is between its wake-up and its look at the
// ring, and blocks captured after the start instant be complete by that look: they still go into the
// file, not to the level meter (the file would begin with silence in their place).
TEST_F(TakeTest, ATakeThatBeginsWhileAThreadLooksAtItsRingLosesNoBlockToTheLevels)
{
    StartAll({mic}); // block k holds the value k + 1
    Run(500);
    const auto take = std::make_shared<TTake>();
    uint64_t start = 0;
    mic->BeforeNextPosition([&] {
        recorders[0]->SetFileName(Path(0), take, TimelineRole::Master);
        start = capture.Now();
        take->Begin(start);
        mic->Deliver(2); // captured after the start instant, complete before the thread looks
    });
    Run(1500);
    take->End(capture.Now());
    recorders[0]->SetFileName("");
    for (int i = 0; i < 100 && AnyOpen(); ++i)
        Run(20);
    EXPECT_TRUE(LostReports().empty());
    const auto samples = File(0);
    ASSERT_FALSE(samples.empty());
    uint64_t first = 0; // the first sample captured at or after the start instant
    while (mic->CaptureInstant(first) < start)
        ++first;
    EXPECT_EQ(samples.front(), int16_t(first / 4096 + 1)) << "the file begins at the start instant";
    EXPECT_EQ(std::count(samples.begin(), samples.end(), 0), 0) << "no silence in place of sound";
}

} // namespace
