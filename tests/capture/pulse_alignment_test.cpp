// Devices recorded together on the private sound servers: one take's files line up. A copy of a
// source that the server makes while the program runs starts together with its master; a device on a
// clock of its own (a pipe source fed 300 ppm fast) keeps in step with a normal device for two minutes.

#include "DirectSound.h"
#include "TakeTimeline.h"
#include "UDirectSoundRecord.h"
#include "support/capturing.h"
#include "support/tones.h"
#include "support/wavfiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>

using namespace std::chrono_literals;
using testsupport::BestLag;
using testsupport::ParseWav;

extern char** environ;

namespace {

constexpr double Rate = 44100;

// The output of a shell command line.
std::string Output(const std::string& command)
{
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            text += buffer;
        pclose(pipe);
    }
    return text;
}

// A module loaded into the shared private server for the test's scope.
class Module {
public:
    explicit Module(const std::string& arguments) : index_(Output("pactl load-module " + arguments))
    {
        EXPECT_FALSE(index_.empty()) << "could not load " << arguments;
    }
    ~Module()
    {
        if (!index_.empty())
            std::system(("pactl unload-module " + index_).c_str());
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

private:
    std::string index_;
};

// A child process (argv without a shell) in a process group of its own for the test's scope; the
// group is ended at the end.
class Child {
public:
    explicit Child(std::vector<std::string> argv)
    {
        std::vector<char*> args;
        for (std::string& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        EXPECT_EQ(posix_spawnp(&pid_, args[0], nullptr, &attributes, args.data(), environ), 0);
        posix_spawnattr_destroy(&attributes);
    }
    ~Child()
    {
        if (pid_ > 0) {
            kill(-pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

private:
    pid_t pid_ = 0;
};

class PulseTake : public testsupport::CapturingTest {
protected:
    PulseTake() : CapturingTest(platform::PulseCaptureBackend()) {}

    // Records one take of `length` from the started devices, as "Запись" does; returns each file's
    // samples.
    std::vector<std::vector<int16_t>> RecordTake(std::chrono::milliseconds length)
    {
        const auto take = std::make_shared<TTake>(); // its start instant once every thread has its file
        HandOut(take);
        take->Begin(platform::MonotonicQpc());
        std::this_thread::sleep_for(length);
        EndTake(*take);
        std::vector<std::vector<int16_t>> files;
        for (size_t i = 0; i < recorders.size(); ++i)
            files.push_back(ParseWav(File(i)).samples);
        return files;
    }
};

// "Tone 440 Hz" with a burst of noise on top (so that the match is unambiguous), and a remap copy of
// it plugged in while "Tone 440 Hz" already captures: the files start together and hold the same
// number of samples.
TEST_F(PulseTake, ACopyPluggedInWhileRunningStartsWithItsMaster)
{
    if (Output("pactl info").find("PipeWire") != std::string::npos)
        GTEST_SKIP() << "PipeWire's remap source does not name its master, so a copy is not known to share its clock";
    TDSRecorder& master = Start("Tone 440 Hz");
    Module copy("module-remap-source source_name=nv_copy master=tone440 "
                "source_properties=device.description=NvCopy");
    TDSRecorder& plugged = Start("NvCopy");
    EXPECT_NE(master.ClockDomain(), "");
    EXPECT_EQ(plugged.ClockDomain(), master.ClockDomain()) << "a copy runs on its master's clock";

    Child noise({"sh", "-c",
                 "sox -q -n -r 44100 -c 1 -b 16 -e signed-integer -t raw - synth 30 whitenoise vol 0.3 | "
                 "pacat --playback --raw --rate=44100 --channels=1 --format=s16le --device=tone440_feed"});
    std::this_thread::sleep_for(500ms); // the noise has reached the devices
    const auto files = RecordTake(3s);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].size(), files[1].size());
    ASSERT_GT(files[0].size(), size_t(2.5 * Rate));
    const int lag = BestLag(files[0], files[1], int(Rate / 50)); // within ±20 ms
    std::printf("copy beside its master: offset %.3f ms\n", lag * 1000 / Rate);
    EXPECT_LE(std::abs(lag), int(Rate / 1000)) << "offset " << lag << " samples";
}

// The sample at which each click of a click train lies: the loudest sample of each window between
// two expected clicks.
std::vector<double> ClickPositions(const std::vector<int16_t>& samples, size_t spacing)
{
    std::vector<double> positions;
    for (size_t from = 0; from + spacing <= samples.size(); from += spacing) {
        size_t loudest = from;
        for (size_t i = from; i < from + spacing; ++i)
            if (std::abs(int(samples[i])) > std::abs(int(samples[loudest])))
                loudest = i;
        if (std::abs(int(samples[loudest])) > 4000)
            positions.push_back(double(loudest));
    }
    return positions;
}

// A pipe source fed by a writer that paces its samples at 44100 × (1 + 300 ppm) a second, recorded
// beside a normal device (a null sink's monitor playing the same clicks at 44100 a second) for two
// minutes: the clicks of the two files stay within a millisecond of where they were 5 to 15 s into the
// take. The monitor is on the system's clock, so its line is placed by its stamps of the take's first
// ten seconds, and the pipe's resampler starts only then: one that started on an earlier line (at 3 s)
// had to work off the 5 to 10 ms the line still moved at a pitch bent by at most 100 ppm, for the whole
// take. A device left uncorrected would be 36 ms off by the end.
//
// Not on PipeWire, which reads a pipe source on the clock of its graph, whatever the writer's pace: a
// writer 300 ppm fast makes no device on a clock of its own there. Its surplus piles up inside the
// server as a delay that grows by 0.3 ms a second, and the record stream's timing (write index at the
// nominal rate, a constant source latency) does not show it, so no client can take it out. Fed at the
// nominal rate instead, the pipe source and the monitor are one clock, which the recorder takes for
// two (the pipe is not the monitor's) and follows by the server's timing: it kept them within 0.05 to
// 0.7 ms over the two minutes in five runs on an idle machine, but beside the other tests, or on a
// machine busy with builds, the pipe's clicks jumped by 40 to 400 ms within the take and back, and
// parecord recording the pipe source beside the recorder found the same jumps (its clicks 20 ms and
// more closer than written), so that is no test either.
TEST_F(PulseTake, ADeviceOnItsOwnClockKeepsInStepForTwoMinutes)
{
    if (Output("pactl info").find("PipeWire") != std::string::npos)
        GTEST_SKIP() << "PipeWire reads a pipe source on its graph's clock: no device on a clock of its own";
    constexpr double Fast = 300e-6;
    constexpr size_t Spacing = size_t(Rate / 2); // a click every half second
    constexpr double Seconds = 125;
    const std::string fifo = dir.path("fast.pipe"); // the module makes it
    Module reference("module-null-sink sink_name=nv_reference rate=44100 channels=1 format=s16le "
                     "sink_properties=device.description=NvReference");
    Module fast("module-pipe-source source_name=nv_fast file=" + fifo +
                " rate=44100 channels=1 format=s16le source_properties=device.description=NvFast");

    // The clicks at the normal rate, played by the server's clock.
    std::vector<int16_t> clicks(size_t(Rate * (Seconds + 10)), 0);
    for (size_t i = 0; i < clicks.size(); i += Spacing)
        clicks[i] = 20000;
    const std::string reference_raw = dir.path("reference.raw");
    testsupport::WriteBytes(reference_raw, testsupport::Bytes(reinterpret_cast<const uint8_t*>(clicks.data()),
                                                              reinterpret_cast<const uint8_t*>(clicks.data() + clicks.size())));
    Child player({"pacat", "--playback", "--raw", "--rate=44100", "--channels=1", "--format=s16le",
                  "--device=nv_reference", reference_raw});

    // The pipe source reads its pipe only while it is recorded from.
    Start("Monitor of NvReference");
    TDSRecorder& fastRecorder = Start("NvFast", false);
    std::this_thread::sleep_for(500ms);

    // The same clicks into the pipe, each sample at its time on a clock 300 ppm fast, written 0.1 s
    // ahead of it so that a late wake-up of the writer leaves the source no gap; a sample that does
    // not fit into the pipe is lost, as a device loses it, never written late.
    std::atomic<bool> stop{false};
    std::jthread writer([&] {
        int fd = -1;
        while (!stop && (fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0)
            std::this_thread::sleep_for(10ms); // until the source reads it
        if (fd < 0)
            return;
        const uint64_t start = platform::SystemMonotonicQpc();
        uint64_t written = 0, click = 0; // click i lies at sample round(i × Spacing × (1 + Fast))
        while (!stop && written < clicks.size()) {
            const double elapsed = double(platform::SystemMonotonicQpc() - start) / 1e7 + 0.1;
            const uint64_t due = std::min<uint64_t>(clicks.size(), uint64_t(elapsed * Rate * (1 + Fast)));
            std::vector<int16_t> chunk;
            for (; written < due; ++written) {
                const bool isClick = written == uint64_t(std::llround(double(click) * Spacing * (1 + Fast)));
                chunk.push_back(isClick ? 20000 : 0);
                click += isClick;
            }
            if (!chunk.empty() && write(fd, chunk.data(), chunk.size() * 2) < 0 && errno != EAGAIN)
                break;
            std::this_thread::sleep_for(5ms);
        }
        close(fd);
    });

    WaitForSound(fastRecorder, "NvFast");
    if (HasFailure())
        stop = true;
    std::this_thread::sleep_for(4s); // the devices run for a while before the take, as in the window
    EXPECT_NE(recorders[1]->ClockDomain(), recorders[0]->ClockDomain());
    const auto files = RecordTake(std::chrono::seconds(120));
    stop = true;
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].size(), files[1].size());

    // Each click's place in the pipe's file against the normal one.
    const auto normal = ClickPositions(files[0], Spacing);
    const auto own = ClickPositions(files[1], Spacing);
    ASSERT_GT(normal.size(), 200u);
    ASSERT_GT(own.size(), 200u);
    // Each normal click with the pipe's click nearest to it.
    std::vector<double> offsets;
    for (double at : normal) {
        const auto next = std::lower_bound(own.begin(), own.end(), at);
        double nearest = next == own.end() ? own.back() : *next;
        if (next != own.begin() && std::abs(*(next - 1) - at) < std::abs(nearest - at))
            nearest = *(next - 1);
        offsets.push_back(nearest - at);
    }
    // The median of 21 clicks at either end: a click whose partner lies past the end of the other
    // file is no outlier that moves it.
    const size_t n = offsets.size();
    const auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    const double first = median({offsets.begin() + 10, offsets.begin() + 31});  // 5-15 s
    const double settled = median({offsets.begin() + 60, offsets.begin() + 81}); // 30-40 s
    const double last = median({offsets.end() - 21, offsets.end()});
    const double settlingMs = (last - first) * 1000 / Rate;
    const double driftMs = (last - settled) * 1000 / Rate;
    for (size_t i = 0; i < n; i += n / 8)
        std::printf("click %zu: normal at %.0f, offset %.3f ms\n", i, normal[i], offsets[i] * 1000 / Rate);
    std::printf("spacing: normal %.3f, own %.3f samples\n", (normal.back() - normal.front()) / double(normal.size() - 1),
                (own.back() - own.front()) / double(own.size() - 1));
    std::printf("own clock beside a normal device: offset %.3f ms at the start, moved %.3f ms by the end, "
                "%.3f ms from 30 s to the end (%.0f s)\n",
                first * 1000 / Rate, settlingMs, driftMs, double(n) / 2);
    EXPECT_LE(std::abs(settlingMs), 1.0);
    EXPECT_LE(std::abs(driftMs), 1.0);
}

} // namespace
