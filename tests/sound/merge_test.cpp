// The stream merge: sums and clipping, lengths, the output's format, message boxes, and which files
// are deleted; write and read failures in the middle of a merge keep every input.
#include "merge.h"
#include "UWAV.h"
#include "platform/files/wavmeta.h"
#include "platform/system/msgbox.h"
#include "platform/system/pump.h"
#include "support/recorders.h"
#include "support/wavfiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <tuple>

using namespace testsupport;

namespace {

constexpr size_t kSecond = 44100;

std::vector<int16_t> Constant(size_t count, int16_t value) { return std::vector<int16_t>(count, value); }

// Installs a message pump for its lifetime that counts its calls and runs onCall with the count.
class PumpHook {
public:
    explicit PumpHook(std::function<void(int)> onCall = {})
        : previous_(platform::SetMessagePump([this, onCall] {
              ++calls;
              if (onCall)
                  onCall(calls);
          }))
    {
    }
    ~PumpHook() { platform::SetMessagePump(previous_); }
    int calls = 0;

private:
    std::function<void()> previous_;
};

// Puts another file under the descriptor that this process holds open on path: the merge's next
// transfer on it then meets that file's real failure.
void ReplaceOpenFile(const std::string& path, const char* replacement, int flags)
{
    const auto target = std::filesystem::canonical(path);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(entry.path(), ec) == target) {
            const int other = ::open(replacement, flags);
            ASSERT_GE(other, 0);
            ASSERT_GE(::dup2(other, std::stoi(entry.path().filename())), 0);
            ::close(other);
            return;
        }
    }
    FAIL() << path << " is not open";
}

class MergeTest : public ::testing::Test {
protected:
    TempDir tmp;
    MessageBoxRecorder boxes;
    std::string out = tmp.path("merged.wav");
};

TEST_F(MergeTest, SumsInputsOfDifferentLengthsIntoWholeSeconds)
{
    std::vector<int16_t> longer(kSecond + kSecond / 2), shorter(kSecond / 2);
    for (size_t i = 0; i < longer.size(); ++i)
        longer[i] = int16_t(i % 1000);
    for (size_t i = 0; i < shorter.size(); ++i)
        shorter[i] = int16_t(-int(i % 300));
    WriteWav(tmp.path("a_1.wav"), longer);
    WriteWav(tmp.path("a_2.wav"), shorter);
    PumpHook pump;

    EXPECT_EQ(MergeFiles({tmp.path("a_1.wav"), tmp.path("a_2.wav")}, out, true), out);

    const ParsedWav w = ParseWav(out);
    EXPECT_EQ(w.fmtSize, 16u);
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.rate, 44100u);
    EXPECT_EQ(w.bits, 16);
    EXPECT_EQ(w.dataSize, 176400u);
    EXPECT_EQ(w.riffSize, 176400u + kMergedHeader - 8);
    ASSERT_EQ(w.samples.size(), 2 * kSecond);
    for (size_t i = 0; i < 2 * kSecond; ++i) {
        const int expected = (i < longer.size() ? longer[i] : 0) + (i < shorter.size() ? shorter[i] : 0);
        ASSERT_EQ(w.samples[i], expected) << "sample " << i;
    }
    EXPECT_FALSE(Exists(tmp.path("a_1.wav")));
    EXPECT_FALSE(Exists(tmp.path("a_2.wav")));
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(pump.calls, 3); // after each of the two blocks and after the pass that found no data
}

// The sum of a take's files (a merge after the take, or "Конвертировать" later) keeps their markers,
// each once, and their time stamp, described as the devices summed.
TEST_F(MergeTest, TheSumKeepsTheMarkersAndTheTimeStampOfItsInputs)
{
    const std::vector<platform::wav::Marker> first = {{0, "Метка 1"}, {4410, "Метка 2"}};
    const std::vector<platform::wav::Marker> second = {{4410, "Метка 2"}, {30000, "Метка 3"}};
    const std::vector<int16_t> sound(kSecond / 2, 100);
    for (const auto& [name, markers, device] :
         {std::tuple{"m_1.wav", first, "Tone 440 Hz"}, std::tuple{"m_2.wav", second, "Tone 1000 Hz"}}) {
        TWAVFile file(tmp.path(name), 1, 44100, 16, {device, "2026-12-18", "07:30:05", 1296240000ull});
        ASSERT_TRUE(file.WriteData(sound.data(), int32_t(sound.size() * 2)));
        ASSERT_TRUE(file.Finish(markers));
    }
    ASSERT_EQ(MergeFiles({tmp.path("m_1.wav"), tmp.path("m_2.wav")}, out, false), out);
    TWAVFile sum(out);
    EXPECT_EQ(sum.Markers(), (std::vector<platform::wav::Marker>{{0, "Метка 1"}, {4410, "Метка 2"}, {30000, "Метка 3"}}));
    platform::wav::Broadcast stamp;
    ASSERT_TRUE(platform::wav::ReadBroadcast(sum.Handle, sum.RiffChunk, stamp));
    EXPECT_EQ(stamp.description, "Tone 440 Hz + Tone 1000 Hz");
    EXPECT_EQ(stamp.date, "2026-12-18");
    EXPECT_EQ(stamp.time, "07:30:05");
    EXPECT_EQ(stamp.timeReference, 1296240000ull);
}

TEST_F(MergeTest, ReportsTheBlocksSummedOfTheLongestInput)
{
    // 3.2 s and 1 s: four blocks, the last one partly silence.
    WriteWav(tmp.path("p_1.wav"), Constant(3 * kSecond + kSecond / 5, 10));
    WriteWav(tmp.path("p_2.wav"), Constant(kSecond, 20));
    std::vector<std::pair<int64_t, int64_t>> seen;
    PumpHook pump;
    ASSERT_EQ(MergeFiles({tmp.path("p_1.wav"), tmp.path("p_2.wav")}, out, false, nullptr,
                         [&](int64_t done, int64_t total) { seen.emplace_back(done, total); }),
              out);
    const std::vector<std::pair<int64_t, int64_t>> expected = {{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(ParseWav(out).dataSize, 4 * 88200u);
}

// An input past 4 GB comes in the RF64 form, its sizes in the "ds64" chunk: it is summed as any other
// (here a small one in that form).
TEST_F(MergeTest, AnRF64InputIsSummedLikeAnyOther)
{
    const std::vector<int16_t> samples = Constant(kSecond / 2, 300);
    Bytes ds64;
    for (uint64_t v : {uint64_t(4 + 36 + 26 + 8 + kSecond), uint64_t(kSecond), uint64_t(kSecond / 2)})
        for (int i = 0; i < 8; ++i)
            ds64.push_back(uint8_t(v >> (8 * i)));
    ds64.insert(ds64.end(), 4, 0); // no table
    Bytes rf64 = Riff({Chunk("ds64", ds64), FmtChunk({}), DataChunk(samples)});
    std::copy_n("RF64\xff\xff\xff\xff", 8, rf64.begin());
    std::fill_n(rf64.begin() + 12 + 36 + 26 + 4, 4, 0xff); // the data chunk's own size field
    WriteBytes(tmp.path("long_1.wav"), rf64);
    WriteWav(tmp.path("long_2.wav"), Constant(kSecond / 2, 20));

    EXPECT_EQ(MergeFiles({tmp.path("long_1.wav"), tmp.path("long_2.wav")}, out, true), out);
    const ParsedWav w = ParseWav(out);
    ASSERT_EQ(w.samples.size(), kSecond);
    EXPECT_EQ(w.samples[0], 320);
    EXPECT_EQ(w.samples[kSecond / 2 - 1], 320);
    EXPECT_EQ(w.samples[kSecond / 2], 0);
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(MergeTest, ClipsTheSumToSixteenBits)
{
    struct Case {
        std::vector<int16_t> samples; // one sample per input, at the same instant
        int16_t expected;
    };
    const Case cases[] = {
        {{30000, 30000}, 32767},     {{-30000, -30000}, -32768}, {{1234, -1234}, 0},
        {{32767, 1}, 32767},         {{-32768, -1}, -32768},     {{32767, -32768}, -1},
        {{20000, 20000, -20000}, 20000},
    };
    for (const Case& c : cases) {
        std::vector<std::string> inputs;
        for (size_t i = 0; i < c.samples.size(); ++i) {
            inputs.push_back(tmp.path("in" + std::to_string(i) + ".wav"));
            WriteWav(inputs.back(), Constant(10, c.samples[i]));
        }
        ASSERT_EQ(MergeFiles(inputs, out, false), out);
        const ParsedWav w = ParseWav(out);
        ASSERT_EQ(w.samples.size(), kSecond);
        EXPECT_EQ(w.samples[9], c.expected) << ::testing::PrintToString(c.samples);
        EXPECT_EQ(w.samples[10], 0);
        for (const std::string& input : inputs)
            EXPECT_TRUE(Exists(input)); // kept without DeleteSources
    }
}

TEST_F(MergeTest, InputsWithoutDataGiveAnEmptyValidFile)
{
    WriteWav(tmp.path("e1.wav"), {});
    WriteWav(tmp.path("e2.wav"), {});
    EXPECT_EQ(MergeFiles({tmp.path("e1.wav"), tmp.path("e2.wav")}, out, true), out);
    const ParsedWav w = ParseWav(out);
    EXPECT_EQ(w.dataSize, 0u);
    EXPECT_EQ(w.riffSize, kMergedHeader - 8);
    EXPECT_TRUE(w.samples.empty());
    EXPECT_FALSE(Exists(tmp.path("e1.wav")));
}

TEST_F(MergeTest, ASingleInputIsCopiedAndPaddedToWholeSeconds)
{
    const std::vector<int16_t> samples = Constant(100, -7);
    WriteWav(tmp.path("one.wav"), samples);
    EXPECT_EQ(MergeFiles({tmp.path("one.wav")}, out, false), out);
    const ParsedWav w = ParseWav(out);
    ASSERT_EQ(w.samples.size(), kSecond);
    EXPECT_EQ(w.samples[99], -7);
    EXPECT_EQ(w.samples[100], 0);
}

TEST_F(MergeTest, MissingInputsAreSilenceAndTheRateComesFromTheFirstFile)
{
    WriteWav(tmp.path("slow.wav"), Constant(10, 5), {.rate = 22050});
    WriteWav(tmp.path("slow2.wav"), Constant(10, 6), {.rate = 22050});
    EXPECT_EQ(MergeFiles({"", tmp.path("missing.wav"), tmp.path("slow.wav"), tmp.path("slow2.wav")}, out, true), out);
    const ParsedWav w = ParseWav(out);
    EXPECT_EQ(w.rate, 22050u);
    EXPECT_EQ(w.bytesPerSec, 44100u);
    EXPECT_EQ(w.samples.size(), 22050u);
    EXPECT_EQ(w.samples[0], 11);
    EXPECT_FALSE(Exists(tmp.path("slow.wav")));
    EXPECT_TRUE(boxes.boxes().empty());

    // Nothing opens at all: the capture rate.
    EXPECT_EQ(MergeFiles({"", tmp.path("missing.wav")}, tmp.path("none.wav"), true), tmp.path("none.wav"));
    EXPECT_EQ(ParseWav(tmp.path("none.wav")).rate, 44100u);
}

// A damaged header may claim any rate or frame size: the merge reads it in passes that fit in memory
// (a second of such a file would take gigabytes) and still sums every frame it holds.
TEST_F(MergeTest, AHeaderClaimingAHugeRateOrFrameIsSummedInPassesThatFit)
{
    struct Case {
        const char* name;
        WavFormat format;
        size_t frames;
    } cases[] = {
        {"rate of 3.7 GHz", {.rate = 0xDE00AC44u}, 8},
        {"65535 channels", {.channels = 65535, .bits = 24}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = tmp.path("damaged.wav");
        const size_t samples = c.frames * c.format.channels * c.format.bits / 16;
        WriteWav(in, Constant(samples, 3), c.format);
        EXPECT_EQ(MergeFiles({in}, out, false), out);
        const ParsedWav w = ParseWav(out);
        EXPECT_EQ(w.rate, c.format.rate);
        const uint32_t outFrame = std::min<uint32_t>(c.format.channels, 2) * c.format.bits / 8;
        EXPECT_GE(w.dataSize, c.frames * outFrame);
        EXPECT_LE(w.dataSize, 4u << 20) << "one pass, not one second";
        if (c.format.bits == 16) {
            EXPECT_EQ(w.samples[c.frames - 1], 3);
        }
    }
}

// Files of different rates (an earlier run's results at 44.1 kHz beside new ones at 48 kHz) cannot be
// summed instant by instant: nothing is merged, every input stays, and a box says why.
TEST_F(MergeTest, InputsOfDifferentRatesAreRefused)
{
    WriteWav(tmp.path("r_1.wav"), Constant(10, 5), {.rate = 44100});
    WriteWav(tmp.path("r_2.wav"), Constant(10, 6), {.rate = 48000});
    TMergeFailure failure;
    EXPECT_EQ(MergeFiles({tmp.path("r_1.wav"), tmp.path("r_2.wav")}, out, true, &failure), "");
    EXPECT_EQ(failure, TMergeFailure::BadInput);
    const auto shown = boxes.boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text,
              "Файлы записаны с разной частотой дискретизации (44100 и 48000 Гц): их нельзя объединить. "
              "Исходные файлы сохранены.");
    EXPECT_EQ(shown[0].caption, "Внимание");
    EXPECT_TRUE(Exists(tmp.path("r_1.wav")));
    EXPECT_TRUE(Exists(tmp.path("r_2.wav")));
    EXPECT_FALSE(Exists(out));
}

// Every input is read in its own format; the merged file is stereo when any input is (a mono input at
// its full level in both channels), has 24 bits when any input has them (16-bit and 8-bit samples
// raised to that size), and clips at its own format's limits.
TEST_F(MergeTest, InputsOfEveryFormatAreSummedInTheirOwn)
{
    struct Input {
        uint16_t channels, bits;
        std::vector<int32_t> samples; // interleaved, one or two frames
    };
    struct Case {
        const char* name;
        uint32_t rate;
        std::vector<Input> inputs;
        uint16_t channels, bits;      // of the merged file
        std::vector<int32_t> expected; // its first frames
    };
    constexpr int32_t k24 = 8388607;
    const Case cases[] = {
        {"mono and stereo, 16 bits", 44100, {{1, 16, {100, -7}}, {2, 16, {1000, 2000, 3, 4}}}, 2, 16,
         {1100, 2100, -4, -3}},
        {"stereo clipped at 16 bits", 48000, {{2, 16, {30000, -30000}}, {2, 16, {30000, -30000}}}, 2, 16,
         {32767, -32768}},
        {"16 bits raised to 24", 48000, {{1, 16, {1, -1}}, {1, 24, {5, 5}}}, 1, 24, {256 + 5, -256 + 5}},
        {"24-bit stereo clipped at 24 bits", 48000,
         {{2, 24, {k24, -k24 - 1, 1, -1}}, {2, 24, {1, -1, k24, -k24}}}, 2, 24,
         {k24, -k24 - 1, k24, -k24 - 1}},
        {"mono 24 bits to both channels of stereo 16", 44100, {{1, 24, {-8388608, 256}}, {2, 16, {1, 2, 3, 4}}}, 2,
         24, {-8388608 + 256, -8388608 + 512, 256 + 768, 256 + 1024}},
        {"8 bits raised to 16", 44100, {{1, 8, {127, -128}}, {1, 16, {1, 1}}}, 1, 16, {32513, -32767}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> names;
        for (const Input& in : c.inputs) {
            names.push_back(tmp.path("in_" + std::to_string(names.size()) + ".wav"));
            const WavFormat format{.channels = in.channels, .rate = c.rate, .bits = in.bits};
            WriteBytes(names.back(), Riff({FmtChunk(format), Chunk("data", PackSamples(in.samples, in.bits))}));
        }
        ASSERT_EQ(MergeFiles(names, out, true), out);
        const ParsedWav w = ParseWav(out);
        EXPECT_EQ(w.channels, c.channels);
        EXPECT_EQ(w.bits, c.bits);
        EXPECT_EQ(w.rate, c.rate);
        EXPECT_EQ(w.fmtSize, c.bits > 16 ? 40u : 16u);
        EXPECT_EQ(w.dataSize, c.rate * c.channels * c.bits / 8u) << "one whole second";
        std::vector<int32_t> got = UnpackSamples(w.data, c.bits);
        ASSERT_GE(got.size(), c.expected.size() + c.channels);
        EXPECT_EQ(std::vector<int32_t>(got.begin(), got.begin() + long(c.expected.size())), c.expected);
        EXPECT_EQ(got[c.expected.size()], 0) << "silence after the inputs' end";
        for (const std::string& name : names)
            EXPECT_FALSE(Exists(name));
    }
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(MergeTest, AnInputThatIsNoWavFileStopsTheMerge)
{
    WriteWav(tmp.path("good.wav"), Constant(10, 1));
    WriteBytes(tmp.path("empty.wav"), {}); // a device that never wrote into its reserved file
    TMergeFailure failure;
    EXPECT_EQ(MergeFiles({tmp.path("good.wav"), tmp.path("empty.wav")}, out, true, &failure), "");
    EXPECT_EQ(failure, TMergeFailure::BadInput);
    const auto shown = boxes.boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "UWAV.@137-551@: TWAVFile: RIFF not found");
    EXPECT_EQ(shown[0].caption, "Warning");
    EXPECT_EQ(shown[0].flags, platform::MB_ICONWARNING);
    EXPECT_EQ(shown[0].owner, nullptr);
    EXPECT_TRUE(Exists(tmp.path("good.wav")));
    EXPECT_TRUE(Exists(tmp.path("empty.wav")));
    EXPECT_FALSE(Exists(out));
}

TEST_F(MergeTest, AnOutputThatCannotBeCreatedKeepsTheInputs)
{
    WriteWav(tmp.path("good.wav"), Constant(10, 1));
    TMergeFailure failure;
    EXPECT_EQ(MergeFiles({tmp.path("good.wav")}, tmp.path("no/such/folder/m.wav"), true, &failure), "");
    EXPECT_EQ(failure, TMergeFailure::NotWritten);
    const auto shown = boxes.boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Не удалось создать итоговый файл.");
    EXPECT_EQ(shown[0].caption, "Внимание");
    EXPECT_EQ(shown[0].flags, platform::MB_OK);
    EXPECT_TRUE(Exists(tmp.path("good.wav")));
}

TEST_F(MergeTest, NothingToMerge)
{
    WriteWav(tmp.path("good.wav"), Constant(10, 1));
    EXPECT_EQ(MergeFiles({}, out, true), "");
    EXPECT_EQ(MergeFiles({tmp.path("good.wav")}, "", true), "");
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_TRUE(Exists(tmp.path("good.wav")));
}

// A write that fails (the disk is full) at a block or at the final sizes, or a read that fails, stops
// the merge: the inputs stay, the partial output goes, and a box says so.
TEST_F(MergeTest, AFailedTransferKeepsEveryInput)
{
    struct Case {
        const char* name;
        int atPumpCall; // the transfer after this call fails
        bool input;     // an input's read fails, else the output's write
    };
    const Case cases[] = {
        {"second block's write", 1, false},
        {"final sizes' write", 3, false},
        {"second block's read", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string a = tmp.path("f_1.wav"), b = tmp.path("f_2.wav");
        WriteWav(a, Constant(kSecond + 10, 100));
        WriteWav(b, Constant(kSecond + 10, 200));
        MessageBoxRecorder caseBoxes;
        PumpHook pump([&](int call) {
            if (call == c.atPumpCall) {
                if (c.input)
                    ReplaceOpenFile(b, tmp.dir().c_str(), O_RDONLY | O_DIRECTORY);
                else
                    ReplaceOpenFile(out, "/dev/full", O_WRONLY);
            }
        });

        TMergeFailure failure;
        EXPECT_EQ(MergeFiles({a, b}, out, true, &failure), "");
        EXPECT_EQ(failure, TMergeFailure::NotWritten);
        EXPECT_EQ(ParseWav(a).samples.size(), kSecond + 10);
        EXPECT_EQ(ParseWav(b).samples.size(), kSecond + 10);
        EXPECT_FALSE(Exists(out));
        const auto shown = caseBoxes.boxes();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, "Не удалось записать итоговый файл. Исходные файлы сохранены.");
        EXPECT_EQ(shown[0].caption, "Внимание");
        EXPECT_EQ(shown[0].flags, platform::MB_ICONWARNING);
    }
}

} // namespace
