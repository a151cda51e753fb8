// The capture layer on the private PulseAudio server, whose tone devices play 440 Hz and 1000 Hz.

#include "DirectSound.h"
#include "UDirectSoundRecord.h"
#include "support/capturing.h"
#include "support/tone_source.h"
#include "support/tones.h"
#include "support/wavfiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <numeric>
#include <optional>
#include <thread>

using namespace std::chrono_literals;
using testsupport::DominantFrequency;
using testsupport::ParseWav;

extern char** environ;

namespace {

class PulseCapture : public testsupport::CapturingTest {
protected:
    PulseCapture() : CapturingTest(platform::PulseCaptureBackend()) {}
};

TEST_F(PulseCapture, ListsEverySourceWithAStableId)
{
    std::vector<std::string> names;
    for (const TDeviceDesc& d : CaptureDeviceList)
        names.push_back(d.Name);
    for (const char* name : {"Tone 440 Hz", "Tone 1000 Hz", "Monitor of Playback"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;

    const auto before = CaptureDeviceList;
    RefreshCaptureDeviceList();
    ASSERT_EQ(CaptureDeviceList.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(CaptureDeviceList[i].Name, before[i].Name);
        EXPECT_EQ(CaptureDeviceList[i].Guid, before[i].Guid);
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(before[i].Guid, before[j].Guid);
    }
}

TEST_F(PulseCapture, TwoDevicesRecordAtOnce)
{
    const struct {
        const char* device;
        double hz;
    } tones[] = {{"Tone 440 Hz", 440}, {"Tone 1000 Hz", 1000}};
    std::vector<TDSRecorder*> started;
    for (const auto& t : tones)
        started.push_back(&Start(t.device)); // running: each reports levels
    ASSERT_FALSE(HasFailure());
    std::this_thread::sleep_for(1s); // the devices run a while before a file, as in the window

    for (size_t i = 0; i < started.size(); ++i)
        started[i]->SetFileName(File(i));
    std::this_thread::sleep_for(2s);
    for (TDSRecorder* r : started)
        r->SetFileName("");
    for (TDSRecorder* r : started)
        for (int i = 0; i < 50 && !r->OpenFileName().empty(); ++i)
            std::this_thread::sleep_for(100ms);

    for (size_t i = 0; i < started.size(); ++i) {
        SCOPED_TRACE(tones[i].device);
        EXPECT_EQ(started[i]->OpenFileName(), "");
        const auto wav = ParseWav(File(i));
        // 2 s of sound, and the block of the wake-up that sees the name taken back; a file holds what
        // arrived while it was open, and a busy server (PipeWire on a loaded machine, beside the other
        // tests) delivers up to a quarter of a second late now and then, at either end.
        EXPECT_NEAR(double(wav.dataSize), 2 * 88200.0 + 8192, 0.5 * 88200) << "not 2 s of sound";
        EXPECT_EQ(wav.dataSize % 8192, 0u) << "not whole blocks";
        EXPECT_EQ(wav.riffSize, wav.dataSize + testsupport::kCaptureHeader - 8);
        EXPECT_EQ(wav.samples.size() * 2, wav.dataSize);
        EXPECT_EQ(DominantFrequency(wav.samples), tones[i].hz);
    }
}

// A device asked for 48 kHz records at 48 kHz: the server converts, the file says so, and its sound
// has its pitch.
TEST_F(PulseCapture, RecordsAtFortyEightKilohertz)
{
    TDSRecorder& r = Start("Tone 1000 Hz", true, 48000);
    ASSERT_FALSE(HasFailure());
    std::this_thread::sleep_for(1s);
    r.SetFileName(File(0));
    std::this_thread::sleep_for(2s);
    r.SetFileName("");
    for (int i = 0; i < 50 && !r.OpenFileName().empty(); ++i)
        std::this_thread::sleep_for(100ms);
    const auto wav = ParseWav(File(0));
    EXPECT_EQ(wav.rate, 48000u);
    EXPECT_EQ(wav.bytesPerSec, 96000u);
    EXPECT_EQ(wav.fmtSize, 18u);
    EXPECT_NEAR(double(wav.dataSize), 2 * 96000.0 + 8192, 0.5 * 96000) << "not 2 s of sound";
    EXPECT_EQ(DominantFrequency(wav.samples, 48000), 1000);
}

// A source of float samples recorded at 24 bits in a take keeps what its samples hold below 16 bits:
// nearly every sample's low byte is set (a 16-bit source's would all be 0; the tone, 1010 Hz, repeats
// its values only every 4800 samples). The file is the extensible form, and the peaks read from the
// 24-bit samples are on the 16-bit scale.
TEST_F(PulseCapture, RecordsTwentyFourBitsWithTheSourcesDetail)
{
    testsupport::ToneSource fine("nv_fine", "NvFine", "float32le", 48000, {1010});
    Start("Monitor of NvFine", true, 48000, 24);
    ASSERT_FALSE(HasFailure());
    std::this_thread::sleep_for(1s);
    // The tone is at half of full scale: its peak is 16384 on the 16-bit scale.
    window.take();
    const auto level = window.waitFor(WM_CAPTURE_LEVEL);
    ASSERT_TRUE(level);
    EXPECT_NEAR(double(level->lParam), 16384, 100);
    const auto take = std::make_shared<TTake>();
    HandOut(take);
    take->Begin(platform::MonotonicQpc());
    std::this_thread::sleep_for(2s);
    EndTake(*take);
    const auto wav = ParseWav(File(0));
    EXPECT_EQ(wav.bits, 24);
    EXPECT_EQ(wav.validBits, 24);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.rate, 48000u);
    EXPECT_EQ(wav.bytesPerSec, 144000u);
    EXPECT_NEAR(double(wav.dataSize), 2 * 144000.0, 0.1 * 144000) << "not the take's 2 s";
    const auto samples = testsupport::UnpackSamples(wav.data, 24);
    std::vector<int16_t> top(samples.size());
    size_t detailed = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        top[i] = int16_t(samples[i] >> 8);
        detailed += (samples[i] & 0xff) != 0;
    }
    EXPECT_EQ(DominantFrequency(top, 48000), 1010);
    EXPECT_GT(double(detailed), 0.9 * double(samples.size())) << "the low byte is empty: 16 bits only";
}

// Interfaces of 2 to 32 inputs on the channel maps servers give them (front and rear, 5.1, aux0..auxN),
// each input playing a tone of its own, recorded in a take with each channel mode: split, file k holds
// input k's tone alone; stereo, the file's two channels hold inputs 1 and 2; mono, one file holding the
// mix of them all. No input is silent anywhere past the take's start, and a device's files are of one length.
TEST_F(PulseCapture, RecordsEveryInputOfAnyInterfaceAsItIs)
{
    const auto aux = [](int n) {
        std::string map;
        for (int k = 0; k < n; ++k)
            map += (k ? ",aux" : "aux") + std::to_string(k);
        return map;
    };
    const struct {
        const char* name;
        int inputs;
        std::string map; // empty: the server's default map (front-left, front-right)
        TChannelMode mode;
        uint32_t rate;
        uint16_t bits;
    } cases[] = {
        {"2 inputs, split", 2, "", TChannelMode::Split, 44100, 16},
        {"2 inputs, stereo", 2, "", TChannelMode::Stereo, 44100, 24},
        {"2 inputs, mono", 2, "", TChannelMode::Mono, 44100, 16},
        {"2 aux, split", 2, aux(2), TChannelMode::Split, 48000, 24},
        {"2 aux, stereo", 2, aux(2), TChannelMode::Stereo, 44100, 16},
        {"4 front/rear, split", 4, "front-left,front-right,rear-left,rear-right", TChannelMode::Split, 48000, 24},
        {"4 front/rear, stereo", 4, "front-left,front-right,rear-left,rear-right", TChannelMode::Stereo, 44100, 16},
        {"6 as 5.1, split", 6, "front-left,front-right,front-center,lfe,rear-left,rear-right", TChannelMode::Split,
         44100, 16},
        {"8 aux, split", 8, aux(8), TChannelMode::Split, 48000, 24},
        {"8 aux, mono", 8, aux(8), TChannelMode::Mono, 44100, 16},
        {"32 aux, split", 32, aux(32), TChannelMode::Split, 48000, 24},
        {"32 aux, stereo", 32, aux(32), TChannelMode::Stereo, 48000, 16},
    };
    // A loaded machine's server can itself put a silent period into the source (the player's stream ran
    // dry, seen beside the sanitized tests): a take with a silent stretch is taken again, twice at most.
    // A recorder that loses sound loses it in every take.
    constexpr int Attempts = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int attempt = 1; attempt <= Attempts; ++attempt) {
            std::string silence; // the first silent stretch found
            std::vector<double> hz; // 300, 397, 494, ... Hz: far enough apart to tell, no one another's harmonic
            for (int k = 0; k < c.inputs; ++k)
                hz.push_back(300 + 97 * k);
            testsupport::ToneSource inputs("nv_inputs", "NvInputs", "float32le", c.rate, hz, c.map);
            recorders.clear();
            window.take();
            Start("Monitor of NvInputs", true, c.rate, c.bits, c.mode);
            // The player's first sound reaches the monitor once its buffer has filled: until then it is silent.
            EXPECT_TRUE(window.waitFor([&](auto& m) {
                return m.message == WM_CAPTURE_LEVEL && m.wParam == reinterpret_cast<uintptr_t>(recorders[0].get()) &&
                       m.lParam > 1000;
            })) << "no sound";
            std::this_thread::sleep_for(100ms);
            // Each file (its suffix before ".wav") with the inputs of its channels; mono: all of them mixed.
            std::vector<std::pair<std::string, std::vector<std::vector<int>>>> files;
            if (c.mode == TChannelMode::Split) {
                const auto marks = SplitMarks(uint16_t(c.inputs));
                for (int k = 0; k < c.inputs; ++k)
                    files.push_back({marks[size_t(k)], {{k}}});
            } else if (c.mode == TChannelMode::Stereo) {
                files.push_back({"", {{0}, {1}}});
            } else {
                std::vector<int> all(size_t(c.inputs));
                std::iota(all.begin(), all.end(), 0);
                files.push_back({"", {all}});
            }
            EXPECT_EQ(recorders[0]->CaptureFormat().nChannels, c.mode == TChannelMode::Split ? c.inputs : files[0].second.size());
            const auto take = std::make_shared<TTake>();
            HandOut(take);
            take->Begin(platform::MonotonicQpc());
            std::this_thread::sleep_for(1s);
            EndTake(*take);
            std::optional<uint32_t> length;
            for (const auto& [suffix, channels] : files) {
                SCOPED_TRACE(suffix);
                const std::string path = dir.path("0" + suffix + ".wav");
                const auto wav = ParseWav(path);
                ASSERT_EQ(wav.channels, channels.size());
                EXPECT_EQ(wav.bits, c.bits);
                EXPECT_EQ(wav.rate, c.rate);
                EXPECT_NEAR(double(wav.dataSize) / wav.bytesPerSec, 1, 0.1);
                EXPECT_EQ(wav.dataSize, length.value_or(wav.dataSize)) << "the device's files differ in length";
                length = wav.dataSize;
                const auto samples = testsupport::UnpackSamples(wav.data, c.bits);
                for (size_t channel = 0; channel < channels.size(); ++channel) {
                    SCOPED_TRACE(channel);
                    std::vector<int16_t> top; // the channel's top 16 bits
                    for (size_t i = channel; i < samples.size(); i += channels.size())
                        top.push_back(int16_t(samples[i] >> (c.bits - 16)));
                    // From the first sound on: before it, the take's start is placed on the monitor's
                    // timeline, which puts it a few tens of milliseconds early.
                    const size_t first = size_t(std::ranges::find_if(top, [](int16_t x) { return std::abs(x) > 8; }) - top.begin());
                    EXPECT_LT(first, c.rate / 10) << "the sound begins late";
                    const std::vector<int16_t> sound(top.begin() + long(std::min(first, top.size())), top.end());
                    const auto& held = channels[channel];
                    // Its input's tone alone (another input's would give about 0, a mix of two about half),
                    // or a mix's ends.
                    for (const int k : {held.front(), held.back()})
                        EXPECT_GT(testsupport::ToneShare(sound, hz[size_t(k)], c.rate), held.size() == 1 ? 0.9 : 0.4 / double(held.size()))
                            << "input " << k + 1 << " (" << hz[size_t(k)] << " Hz) is not in it as it is";
                    const auto quiet = testsupport::LongestQuietRun(sound);
                    if (quiet.length >= c.rate / 1000 && silence.empty())
                        silence = "a silent stretch of " + std::to_string(quiet.length) + " samples at sample " +
                                  std::to_string(quiet.at + first) + " of " + std::to_string(top.size()) + " in " +
                                  (suffix.empty() ? "the file" : suffix) + ", channel " + std::to_string(channel + 1);
                }
                std::filesystem::remove(path);
            }
            for (const std::string other : {"0.wav", "0-L.wav", "0-R.wav", "0-3.wav"})
                EXPECT_FALSE(std::filesystem::exists(dir.path(other))) << other << " is made";
            if (silence.empty() || attempt == Attempts) {
                EXPECT_EQ(silence, "");
                break;
            }
        }
    }
}

// A device's every block is metered while no file is open, ticked for the take or only showing its
// level (whose blocks come two at a wake-up).
TEST_F(PulseCapture, LevelsArriveWhileNoFileIsOpen)
{
    for (const bool ticked : {true, false}) {
        SCOPED_TRACE(ticked ? "ticked" : "only its level");
        recorders.clear();
        window.clear();
        TDSRecorder& r = Start("Tone 440 Hz", false);
        r.SetTakeReady(ticked);
        // The tone's amplitude is half of full scale: its peak is 16384. A stream just started may begin
        // with a block or two of silence (a server just started), and a loaded machine's server can put a
        // click into its source now and then; within 20 blocks, 5 in a row carry the tone's peak.
        constexpr double ToneLevel = 16384;
        int inARow = 0;
        for (int i = 0; i < 20 && inARow < 5; ++i) {
            const auto m = window.waitFor(WM_CAPTURE_LEVEL);
            ASSERT_TRUE(m) << "level " << i;
            EXPECT_EQ(m->wParam, reinterpret_cast<uintptr_t>(&r));
            inARow = std::abs(double(m->lParam) - ToneLevel) <= 100 ? inARow + 1 : 0;
        }
        EXPECT_EQ(inARow, 5) << "the tone's level did not come";
    }
}

// The process is killed while it writes: the file holds a valid WAV header whose sizes cover all but
// about the last second of what was captured, and a WAV reader opens it.
TEST(PulseCaptureKilled, KeepsAllButTheLastSecond)
{
    testsupport::TempDir dir;
    const std::string path = dir.path("cut.wav");
    const char* argv[] = {NV_RECORD_HELPER, "Tone 1000 Hz", path.c_str(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, NV_RECORD_HELPER, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    const auto written = [&] {
        std::error_code error;
        const auto size = std::filesystem::file_size(path, error);
        return error ? 0 : size;
    };
    while (written() < testsupport::kCaptureHeader + 3 * 88200 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the recorder ended by itself";

    const auto wav = ParseWav(path);
    const double captured = double(std::filesystem::file_size(path)) - testsupport::kCaptureHeader;
    ASSERT_GE(captured, 3 * 88200);
    EXPECT_LE(wav.dataSize, captured);
    EXPECT_GE(wav.dataSize, captured - 88200 - 8192) << "more than a second lost";
    EXPECT_EQ(wav.riffSize, wav.dataSize + testsupport::kCaptureHeader - 8);

    FILE* reader = popen(("soxi -D '" + path + "' 2>&1").c_str(), "r");
    ASSERT_TRUE(reader);
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, reader) != nullptr;
    EXPECT_EQ(pclose(reader), 0) << line;
    ASSERT_TRUE(read);
    EXPECT_GE(std::atof(line), captured / 88200 - 1.1) << line;
}

// The whole text of a file; empty when there is none.
std::string Text(const std::string& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The longest run of zeros in the samples, and where it begins (seconds).
std::pair<size_t, double> LongestSilence(const std::vector<int16_t>& samples)
{
    size_t longest = 0, at = 0;
    for (size_t i = 0, run = 0; i < samples.size(); ++i) {
        run = samples[i] == 0 ? run + 1 : 0;
        if (run > longest)
            longest = run, at = i + 1 - run;
    }
    return {longest, double(at) / 44100};
}

// Starts a program with its standard output into a file.
pid_t Spawn(const std::vector<std::string>& args, const std::string& out)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        child = 0;
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// The recording process is frozen for 1.5 s three seconds into a take of two devices (stopped and
// continued, as under heavy swapping or a suspended desktop): the record streams and the capture rings
// hold what the server captured meanwhile, so both files hold the take's sound without a gap of
// silence, and no loss is reported. (A tone device of the test's server can itself fall silent for a
// moment on a busy machine: its player is late. parecord, beside the take and not frozen, hears that
// too, and the files may have no longer silence than it has. A server just started delivers nothing
// from its tone devices for a second or two, until their players run: the take begins once parecord
// hears both.)
TEST(PulseCaptureFrozen, LosesNothingOverASecondAndAHalf)
{
    testsupport::TempDir dir;
    const struct {
        const char* device;
        const char* source;
    } tones[] = {{"Tone 440 Hz", "tone440"}, {"Tone 1000 Hz", "tone1000"}};
    std::vector<pid_t> references;
    for (size_t i = 0; i < 2; ++i)
        references.push_back(Spawn({"parecord", "--raw", "--rate=44100", "--channels=1", "--format=s16le",
                                    std::string("--device=") + tones[i].source},
                                   dir.path("reference" + std::to_string(i) + ".raw")));
    for (size_t i = 0; i < 2; ++i) {
        const std::string heard = dir.path("reference" + std::to_string(i) + ".raw");
        const auto until = std::chrono::steady_clock::now() + 20s;
        std::error_code error;
        while (std::filesystem::file_size(heard, error) < 44100 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(20ms);
    }
    const std::string out = dir.path("out.txt");
    constexpr double TakeSeconds = 7;
    const pid_t child = Spawn({NV_RECORD_HELPER, "--take", std::to_string(TakeSeconds), tones[0].device,
                               dir.path("0.wav"), tones[1].device, dir.path("1.wav")},
                              out);
    ASSERT_NE(child, 0);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (Text(out).find("started") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    std::this_thread::sleep_for(3s);
    kill(child, SIGSTOP);
    std::this_thread::sleep_for(1500ms);
    kill(child, SIGCONT);
    int status = 0;
    waitpid(child, &status, 0);
    // parecord writes what it hears up to a couple of seconds after it heard it (on PipeWire it reads
    // in large fragments): it runs on until its file holds the whole take.
    std::this_thread::sleep_for(2s);
    for (const pid_t reference : references) {
        kill(reference, SIGTERM);
        waitpid(reference, nullptr, 0);
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Text(out);

    EXPECT_EQ(Text(out), "started\n") << "nothing lost, nothing failed";
    const auto first = ParseWav(dir.path("0.wav")).samples;
    EXPECT_NEAR(double(first.size()), TakeSeconds * 44100, 0.2 * 44100);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(tones[i].device);
        const auto samples = ParseWav(dir.path(std::to_string(i) + ".wav")).samples;
        EXPECT_EQ(samples.size(), first.size());
        const auto bytes = testsupport::ReadBytes(dir.path("reference" + std::to_string(i) + ".raw"));
        std::vector<int16_t> heard(bytes.size() / 2);
        std::memcpy(heard.data(), bytes.data(), heard.size() * 2);
        const auto [longest, at] = LongestSilence(samples);
        const auto [reference, referenceAt] = LongestSilence(heard);
        std::printf("%s: longest silence %zu samples at %.3f s (parecord: %zu)\n", tones[i].device, longest, at, reference);
        EXPECT_LE(longest, reference + 50) << "silence written in place of sound, at " << at << " s";
    }
}

} // namespace
