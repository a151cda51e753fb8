// bench_results MINUTES DIR: a simulated take of two devices (a tone each, 16-bit mono 44.1 kHz) into
// one file with "Конвертировать в mp3" at 128 kbit/s, in the folder DIR. It prints the time from
// "Стоп" to every result whole (the sum and its MP3, the devices' files deleted):
//   - made after the take, as the window did: the merge, then the conversion (one encoder per core);
//   - made while the take runs: the take is fed to the live results block by block (as fast as they
//     follow: it waits, up to 20 ms a block, while more than a quarter of a second of sound waits for
//     them; a real take is far slower), and at "Стоп" only the tail is left.
// And what the live results cost: the CPU time of this process and its encoders per second of sound,
// for each device (the capture itself is bench_devices' part).
#include "UWAV.h"
#include "live_take.h"
#include "merge.h"
#include "mp3.h"

#include "platform/files/files.h"

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t Rate = 44100;
constexpr size_t BlockSamples = 4096; // a capture block
const platform::WAVEFORMATEX Format{platform::WAVE_FORMAT_PCM, 1, Rate, Rate * 2, 2, 16, 0};

// The devices' files of a take of `minutes`, written as the capture threads write them; each block
// also goes to `also` when given.
void Record(double minutes, const std::vector<std::string>& files,
            const std::function<void(size_t device, uint64_t at, const std::vector<int16_t>& block)>& also = {})
{
    std::vector<std::unique_ptr<TWAVFile>> out;
    for (const std::string& name : files)
        out.push_back(std::make_unique<TWAVFile>(name, 1, Rate, 16));
    const auto total = uint64_t(minutes * 60 * Rate);
    std::vector<int16_t> block(BlockSamples);
    for (uint64_t at = 0; at < total; at += BlockSamples) {
        const size_t n = size_t(std::min<uint64_t>(BlockSamples, total - at));
        block.resize(n);
        for (size_t d = 0; d < files.size(); ++d) {
            const double hz = d == 0 ? 440 : 1000;
            for (size_t i = 0; i < n; ++i)
                block[i] = int16_t(13000 * std::sin(2 * std::numbers::pi * hz * double(at + i) / Rate));
            out[d]->WriteData(block.data(), int32_t(n * 2));
            if (also)
                also(d, at * 2, block);
        }
    }
    for (auto& file : out)
        file->Finish();
}

double Since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double CpuSeconds(int who)
{
    rusage r{};
    getrusage(who, &r);
    const auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return s(r.ru_utime) + s(r.ru_stime);
}

bool Whole(const std::string& name)
{
    return platform::FileSize(name) > 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s MINUTES DIR\n", argv[0]);
        return 2;
    }
    const double minutes = std::atof(argv[1]);
    const std::string dir = std::string(argv[2]) + "/";

    // After the take: the merge, then the conversion.
    const std::vector<std::string> batchFiles = {dir + "batch_1.wav", dir + "batch_2.wav"};
    Record(minutes, batchFiles);
    auto stop = Clock::now();
    std::vector<std::string> results = {MergeFiles(batchFiles, dir + "batch.wav", true)};
    ConvertAll(results, 128, std::thread::hardware_concurrency());
    const double batch = Since(stop);
    if (results[0] != dir + "batch.mp3" || !Whole(dir + "batch.wav") || !Whole(dir + "batch.mp3")) {
        std::fprintf(stderr, "bench_results: the merge and the conversion made no whole results\n");
        return 1;
    }

    // While the take runs.
    const std::vector<std::string> liveFiles = {dir + "live_1.wav", dir + "live_2.wav"};
    const double cpuBefore = CpuSeconds(RUSAGE_SELF) + CpuSeconds(RUSAGE_CHILDREN);
    TLiveTake live({liveFiles, dir + "live.wav", 128});
    Record(minutes, liveFiles, [&](size_t device, uint64_t at, const std::vector<int16_t>& block) {
        live.Written(liveFiles[device], Format, at,
                     std::span(reinterpret_cast<const uint8_t*>(block.data()), block.size() * 2), true);
        // The results follow as closely as in a take, for up to a fifth of a block's time of a take
        // (the figure of the encoders' lag is the worker's, as of its last pass: waiting on it alone
        // could wait for the worker's next timed pass at every block).
        for (int wait = 0; device == 1 && wait < 10 && live.LagSeconds() > 0.25; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    stop = Clock::now();
    for (const std::string& file : liveFiles)
        live.Finished(file);
    const TLiveResults made = live.Finish(true, true);
    for (const std::string& file : liveFiles)
        platform::RemoveFile(file);
    const double tail = Since(stop);
    const double cpu = CpuSeconds(RUSAGE_SELF) + CpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
    for (const std::string& failure : made.Failures)
        std::fprintf(stderr, "bench_results: %s\n", failure.c_str());
    if (made.Sum != dir + "live.wav" || made.Mp3s.size() != 1 || !Whole(made.Mp3s[0].second)) {
        std::fprintf(stderr, "bench_results: the live results are not whole\n");
        return 1;
    }
    std::printf("%g-minute take of two devices, one file and MP3: \"Стоп\" to every result whole: "
                "%.2f s made while recording (target 1 s or less), %.2f s made after it\n",
                minutes, tail, batch);
    std::printf("%g-minute take: the live sum and MP3 cost %.2f %% of one core per device (target under 5 %%)\n",
                minutes, 100 * cpu / (minutes * 60) / 2);
    return 0;
}
