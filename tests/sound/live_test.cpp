// Results made while a take is recorded, with the real lame: the sum fed in pieces is the merge of
// the finished files, sample for sample; an MP3 fed in pieces is the conversion of its WAV file; an
// encoder killed mid-take, or one that cannot keep up, is given up, reported, and leaves no file; what
// is not wanted is removed.
#include "live_take.h"
#include "merge.h"
#include "mp3.h"
#include "support/children.h"
#include "support/tones.h"
#include "support/wavfiles.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>

using namespace testsupport;

namespace {

const platform::WAVEFORMATEX Mono16{platform::WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
const platform::WAVEFORMATEX Stereo16{platform::WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};

std::span<const uint8_t> AsBytes(const std::vector<int16_t>& samples, size_t from = 0, size_t n = SIZE_MAX)
{
    n = std::min(n, samples.size() - std::min(from, samples.size()));
    return {reinterpret_cast<const uint8_t*>(samples.data() + from), n * sizeof(int16_t)};
}

// Hands the files' samples to the take as capture threads do: in pieces, the files in turn, each
// finished at its end.
void Feed(TLiveTake& live, const std::vector<std::string>& files, const std::vector<std::vector<int16_t>>& samples,
          size_t piece, const platform::WAVEFORMATEX& format = Mono16)
{
    for (size_t at = 0;; at += piece) {
        bool more = false;
        for (size_t i = 0; i < files.size(); ++i)
            if (at < samples[i].size()) {
                live.Written(files[i], format, at * 2, AsBytes(samples[i], at, piece), true);
                more = true;
                if (at + piece >= samples[i].size())
                    live.Finished(files[i]);
            }
        if (!more)
            return;
    }
}

// The encoders this test started, once there are any (they start with the first samples fed), or
// none after 2 s.
std::vector<pid_t> StartedEncoders()
{
    std::vector<pid_t> encoders;
    for (int i = 0; i < 200 && encoders.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        encoders = Children("lame");
    }
    return encoders;
}

std::vector<int16_t> Loud(double seconds)
{
    std::vector<int16_t> s = Tone(seconds, 300);
    for (int16_t& v : s)
        v = v >= 0 ? 30000 : -30000;
    return s;
}

// The devices' files a_1.wav, a_2.wav of a take with these samples, and their merge, batch.wav.
std::vector<std::string> TakeFilesAndTheirMerge(const TempDir& tmp, const std::vector<std::vector<int16_t>>& inputs)
{
    const std::vector<std::string> files = {tmp.path("a_1.wav"), tmp.path("a_2.wav")};
    for (size_t i = 0; i < files.size(); ++i)
        WriteWav(files[i], inputs[i]);
    EXPECT_FALSE(MergeFiles(files, tmp.path("batch.wav"), false).empty());
    return files;
}

TEST(LiveSum, FedInPiecesIsTheMergeOfTheFinishedFiles)
{
    struct Case {
        const char* name;
        std::vector<std::vector<int16_t>> inputs;
        size_t piece; // samples, of all channels
        uint16_t channels = 1;
    };
    const Case cases[] = {
        {"two of one length", {Tone(2.5, 440), Tone(2.5, 1000)}, 4096},
        {"one ends sooner", {Tone(0.7, 440), Tone(2.3, 1000)}, 4096},
        {"sums that clip", {Loud(1.2), Loud(1.2), Tone(1.2)}, 3000},
        {"pieces across whole seconds", {Tone(3.1, 440), Tone(3.1, 660)}, 44100 + 7},
        {"stereo", {Tone(2.6, 440), Loud(1.8)}, 2 * 2000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        std::vector<std::string> files;
        for (size_t i = 0; i < c.inputs.size(); ++i) {
            files.push_back(tmp.path("take_" + std::to_string(i + 1) + ".wav"));
            WriteWav(files.back(), c.inputs[i], {c.channels});
        }
        ASSERT_EQ(MergeFiles(files, tmp.path("batch.wav"), false), tmp.path("batch.wav"));

        TLiveTake live({files, tmp.path("live.wav"), 0});
        Feed(live, files, c.inputs, c.piece, c.channels == 1 ? Mono16 : Stereo16);
        const TLiveResults results = live.Finish(true, false);
        EXPECT_EQ(results.Sum, tmp.path("live.wav"));
        EXPECT_TRUE(results.Failures.empty());
        EXPECT_EQ(ReadBytes(tmp.path("live.wav")), ReadBytes(tmp.path("batch.wav")));
    }
}

// The take's first samples are handed out before its start is settled, and written anew once it is.
TEST(LiveSum, FollowsTheStartWrittenAnew)
{
    TempDir tmp;
    const std::vector<std::vector<int16_t>> inputs = {Tone(2, 440), Tone(2, 1000)};
    const std::vector<std::string> files = TakeFilesAndTheirMerge(tmp, inputs);

    TLiveTake live({files, tmp.path("live.wav"), 0});
    const std::vector<int16_t> early = Tone(0.6, 3000); // what went out before the start was settled
    live.Written(files[0], Mono16, 0, AsBytes(early), false);
    live.Written(files[1], Mono16, 0, AsBytes(early, 0, 1000), false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the worker looks meanwhile
    Feed(live, files, inputs, 8192);
    EXPECT_EQ(live.Finish(true, false).Sum, tmp.path("live.wav"));
    EXPECT_EQ(ReadBytes(tmp.path("live.wav")), ReadBytes(tmp.path("batch.wav")));
}

// While the take runs the sum's sizes follow every second summed: a program killed then leaves a
// sum that reads, as far as it got, as the merge's first seconds.
TEST(LiveSum, IsSizedAsItGoes)
{
    TempDir tmp;
    const std::vector<std::vector<int16_t>> inputs = {Tone(4, 440), Tone(4, 1000)};
    const std::vector<std::string> files = TakeFilesAndTheirMerge(tmp, inputs);
    const ParsedWav batch = ParseWav(tmp.path("batch.wav"));

    TLiveTake live({files, tmp.path("live.wav"), 0});
    const std::vector<std::vector<int16_t>> firstPart = {Tone(2.5, 440), Tone(2.5, 1000)};
    for (size_t i = 0; i < files.size(); ++i)
        live.Written(files[i], Mono16, 0, AsBytes(firstPart[i]), true);
    // The worker sums what it got. The file is read while it writes it: not before its header is
    // there, and until both sizes are written.
    ParsedWav partial;
    const auto sized = [&] { return partial.dataSize != 0 && partial.riffSize == partial.headerSize - 8 + partial.dataSize; };
    for (int i = 0; i < 300 && !sized(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::error_code error;
        if (std::filesystem::file_size(tmp.path("live.wav"), error) >= 44 && !error)
            partial = ParseWav(tmp.path("live.wav"));
    }
    // One write of 2.5 s passed the marks of 1 and 2 s: the sizes cover all of it.
    ASSERT_EQ(partial.dataSize, 88200u * 5 / 2);
    EXPECT_EQ(partial.riffSize, partial.headerSize - 8 + partial.dataSize);
    ASSERT_GE(partial.samples.size(), 44100u * 5 / 2);
    EXPECT_TRUE(std::equal(partial.samples.begin(), partial.samples.begin() + 44100 * 5 / 2, batch.samples.begin()));

    for (size_t i = 0; i < files.size(); ++i) { // the rest of the take
        live.Written(files[i], Mono16, firstPart[i].size() * 2, AsBytes(inputs[i], firstPart[i].size()), true);
        live.Finished(files[i]);
    }
    EXPECT_EQ(live.Finish(true, false).Sum, tmp.path("live.wav"));
    EXPECT_EQ(ReadBytes(tmp.path("live.wav")), ReadBytes(tmp.path("batch.wav")));
}

// Decodes the MP3 with lame itself and returns its length in seconds.
double DecodedSeconds(const std::string& mp3, const std::string& scratch)
{
    auto p = platform::Process::Start({"/usr/bin/lame", "--decode", mp3, scratch});
    EXPECT_NE(p, nullptr);
    WaitForProcess(p.get());
    const ParsedWav decoded = ParseWav(scratch);
    return decoded.rate && decoded.channels ? double(decoded.samples.size()) / decoded.channels / decoded.rate : 0;
}

TEST(LiveMp3, FedInPiecesIsTheConversionOfItsFile)
{
    for (const platform::WAVEFORMATEX& format : {Mono16, Stereo16}) {
        SCOPED_TRACE(format.nChannels);
        TempDir tmp;
        const std::vector<int16_t> samples = Tone(3.3 * format.nChannels);
        WriteWav(tmp.path("batch.wav"), samples, {format.nChannels});
        WriteWav(tmp.path("live.wav"), samples, {format.nChannels});
        const std::string batch = ConvertToMp3(tmp.path("batch.wav"), 128);
        ASSERT_EQ(batch, tmp.path("batch.mp3"));

        TLiveTake live({{tmp.path("live.wav")}, "", 128});
        Feed(live, {tmp.path("live.wav")}, {samples}, 5000, format);
        const TLiveResults results = live.Finish(false, true);
        ASSERT_EQ(results.Mp3s.size(), 1u);
        EXPECT_EQ(results.Mp3s[0], std::make_pair(tmp.path("live.wav"), tmp.path("live.mp3")));
        EXPECT_EQ(ReadBytes(tmp.path("live.mp3")), ReadBytes(batch));
        EXPECT_NEAR(DecodedSeconds(tmp.path("live.mp3"), tmp.path("decoded.wav")), 3.3, 0.1);
    }
}

TEST(LiveMp3, OfTheSumDecodesToTheSumsLength)
{
    TempDir tmp;
    const std::vector<std::string> files = {tmp.path("t_1.wav"), tmp.path("t_2.wav")};
    TLiveTake live({files, tmp.path("t.wav"), 128});
    Feed(live, files, {Tone(2.2, 440), Tone(1.4, 1000)}, 4096);
    const TLiveResults results = live.Finish(true, true);
    EXPECT_EQ(results.Sum, tmp.path("t.wav"));
    ASSERT_EQ(results.Mp3s.size(), 1u);
    EXPECT_EQ(results.Mp3s[0], std::make_pair(tmp.path("t.wav"), tmp.path("t.mp3")));
    EXPECT_NEAR(DecodedSeconds(tmp.path("t.mp3"), tmp.path("decoded.wav")), 3.0, 0.1); // whole seconds
}

TEST(LiveMp3, AnEncoderKilledMidTakeIsGivenUpAndReported)
{
    TempDir tmp;
    const std::string wav = tmp.path("k.wav");
    const std::vector<int16_t> samples = Tone(4);
    TLiveTake live({{wav}, "", 128});
    live.Written(wav, Mono16, 0, AsBytes(samples, 0, 44100), true);
    const std::vector<pid_t> encoders = StartedEncoders();
    ASSERT_EQ(encoders.size(), 1u);
    kill(encoders[0], SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    live.Written(wav, Mono16, 88200, AsBytes(samples, 44100), true);
    live.Finished(wav);
    const TLiveResults results = live.Finish(false, true);
    EXPECT_TRUE(results.Mp3s.empty());
    ASSERT_EQ(results.Failures.size(), 1u);
    EXPECT_EQ(results.Failures[0],
              "Кодирование в mp3 во время записи прервано (кодировщик остановился): " + wav + "; mp3 сделан после записи");
    EXPECT_FALSE(Exists(tmp.path("k.mp3")));
}

// An encoder stopped mid-take (its pipe full, nothing read). Past TLiveMp3::QueueSeconds of sound
// waiting for it, it cannot keep up and is given up without keeping the take waiting; with less
// queued, the end waits for it only until it has answered nothing for TLiveMp3::StallSeconds. Either
// way it is killed rather than waited for, the sum is whole all the same, the MP3 is left to the
// conversion after the take, and the failure says why.
TEST(LiveMp3, AStoppedEncoderIsGivenUpAndReported)
{
    struct Case {
        const char* name;
        double seconds; // of sound fed to the take
        const char* why;
    } cases[] = {
        {"more than its queue holds", TLiveMp3::QueueSeconds + 5, "кодировщик не успевал"},
        {"a few seconds", 3, "кодировщик не отвечал"},
    };
    for (const Case& c : cases)
        for (const bool sum : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (sum ? ", the sum's encoder" : ", a file's encoder"));
            TempDir tmp;
            const std::vector<std::string> files = sum ? std::vector<std::string>{tmp.path("s_1.wav"), tmp.path("s_2.wav")}
                                                       : std::vector{tmp.path("s.wav")};
            std::vector<std::vector<int16_t>> inputs;
            for (size_t i = 0; i < files.size(); ++i) {
                inputs.push_back(Tone(c.seconds, 440 + 220 * double(i)));
                WriteWav(files[i], inputs[i]);
            }
            if (sum) {
                ASSERT_EQ(MergeFiles(files, tmp.path("batch.wav"), false), tmp.path("batch.wav"));
            }

            TLiveTake live({files, sum ? tmp.path("s.wav") : "", 128});
            const auto feed = [&](size_t from, size_t to) { // samples, in pieces as capture threads write them
                for (size_t at = from; at < to; at += 4096)
                    for (size_t i = 0; i < files.size(); ++i)
                        live.Written(files[i], Mono16, at * 2, AsBytes(inputs[i], at, std::min<size_t>(4096, to - at)),
                                     true);
            };
            feed(0, 4096);
            const std::vector<pid_t> encoders = StartedEncoders();
            ASSERT_EQ(encoders.size(), 1u);
            kill(encoders[0], SIGSTOP);
            feed(4096, inputs[0].size());
            for (const std::string& file : files)
                live.Finished(file);
            const TLiveResults results = live.Finish(true, true);
            EXPECT_TRUE(results.Mp3s.empty());
            ASSERT_EQ(results.Failures.size(), 1u);
            EXPECT_EQ(results.Failures[0], "Кодирование в mp3 во время записи прервано (" + std::string(c.why) +
                                               "): " + tmp.path("s.wav") + "; mp3 сделан после записи");
            EXPECT_FALSE(Exists(tmp.path("s.mp3")));
            EXPECT_TRUE(Children("lame").empty());
            if (sum) {
                EXPECT_EQ(results.Sum, tmp.path("s.wav"));
                EXPECT_EQ(ReadBytes(tmp.path("s.wav")), ReadBytes(tmp.path("batch.wav")));
            }
        }
}

TEST(LiveTake, WhatIsNotWantedLeavesNoFile)
{
    for (const bool sum : {false, true}) {
        TempDir tmp;
        const std::vector<std::string> files = {tmp.path("n_1.wav"), tmp.path("n_2.wav")};
        {
            TLiveTake live({files, sum ? tmp.path("n.wav") : "", 128});
            Feed(live, files, {Tone(1.5), Tone(1.5)}, 4096);
            const TLiveResults results = live.Finish(false, false);
            EXPECT_TRUE(results.Sum.empty() && results.Mp3s.empty() && results.Failures.empty());
        }
        EXPECT_TRUE(std::filesystem::is_empty(tmp.dir())) << (sum ? "with a sum" : "without");
    }
}

} // namespace
