#include "merge.h"

#include "UWAV.h"
#include "platform/system/exception.h"
#include "platform/files/files.h"
#include "platform/system/language.h"
#include "platform/system/msgbox.h"
#include "platform/system/pump.h"
#include "platform/files/wavfmt.h"
#include "platform/files/wavmeta.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using platform::wav::SoundFormat;
using Inputs = std::vector<std::unique_ptr<TWAVFile>>;

SoundFormat FormatOf(const TWAVFile& file)
{
    return {file.Format.nChannels, file.Format.nSamplesPerSec, file.Format.wBitsPerSample};
}

// The merged file's format: the first input's rate (44100 when none opens), stereo when any input
// has two channels or more, 24 bits when any input has them.
SoundFormat OutputFormat(const Inputs& inputs)
{
    SoundFormat out{1, 0, 16};
    for (const auto& input : inputs) {
        if (!input->Handle)
            continue;
        const SoundFormat f = FormatOf(*input);
        if (!out.rate)
            out.rate = f.rate;
        if (f.channels >= 2)
            out.channels = 2;
        if (f.bits > 16)
            out.bits = 24;
    }
    if (!out.rate)
        out.rate = 44100;
    return out;
}

// A rate that differs from the first input's: the inputs cannot be summed instant by instant.
uint32_t OtherRate(const Inputs& inputs, uint32_t rate)
{
    for (const auto& input : inputs)
        if (input->Handle && input->Format.nSamplesPerSec != rate)
            return input->Format.nSamplesPerSec;
    return 0;
}

template <int Bits>
int32_t Sample(const uint8_t* p)
{
    if constexpr (Bits == 8)
        return int32_t(p[0]) - 128;
    else if constexpr (Bits == 16)
        return int16_t(uint16_t(p[0] | p[1] << 8));
    else { // four bytes loaded at once (the buffers have one to spare), the fourth shifted out
        uint32_t v;
        std::memcpy(&v, p, 4);
        return int32_t(v << 8) >> 8;
    }
}

// Adds frames of one input (frameBytes apart: InChannels frames, or any when 0) to sum, raised by
// shift bits to the output's size. A mono input goes to both channels of a stereo sum; of more
// channels the first two are taken.
template <int Bits, int InChannels, bool StereoOut>
void AddFrames(const uint8_t* in, int32_t frames, int frameBytes, int shift, int32_t* sum)
{
    constexpr bool StereoIn = InChannels != 1;
    if constexpr (InChannels != 0)
        frameBytes = InChannels * Bits / 8; // known here: the loop runs much faster
    for (int32_t f = 0; f < frames; ++f, in += frameBytes) {
        const int32_t left = Sample<Bits>(in) << shift;
        if constexpr (!StereoOut) {
            sum[f] += left;
        } else {
            sum[2 * f] += left;
            sum[2 * f + 1] += StereoIn ? Sample<Bits>(in + Bits / 8) << shift : left;
        }
    }
}

template <int Bits>
void AddFrames(const uint8_t* in, int32_t frames, const SoundFormat& f, const SoundFormat& out, int32_t* sum)
{
    const int shift = out.bits - Bits;
    if (out.channels == 1)
        AddFrames<Bits, 1, false>(in, frames, f.blockAlign(), shift, sum);
    else if (f.channels == 1)
        AddFrames<Bits, 1, true>(in, frames, f.blockAlign(), shift, sum);
    else if (f.channels == 2)
        AddFrames<Bits, 2, true>(in, frames, f.blockAlign(), shift, sum);
    else
        AddFrames<Bits, 0, true>(in, frames, f.blockAlign(), shift, sum);
}

// The sum clipped to the output's sample size, as stored.
template <int Bits>
void Store(const int32_t* sum, size_t count, uint8_t* out)
{
    constexpr int32_t kMax = (1 << (Bits - 1)) - 1;
    for (size_t j = 0; j < count; ++j, out += Bits / 8) {
        const int32_t v = std::clamp(sum[j], -kMax - 1, kMax);
        if constexpr (Bits == 24)
            std::memcpy(out, &v, 4); // the fourth byte is written over by the next sample
        else
            std::memcpy(out, &v, 2);
    }
}

// The buffers of one merge: one pass of an input, of the sum and of the output, the byte buffers with
// room for the fourth byte of the last 24-bit sample's load and store. A pass is one second of sound,
// or less where a damaged header claims a rate or a frame size so large that a second would not fit
// in memory.
struct Blocks {
    static constexpr size_t kMaxInputBytes = size_t(1) << 22;

    explicit Blocks(const Inputs& inputs, const SoundFormat& out)
    {
        size_t largestFrame = out.blockAlign();
        for (const auto& in : inputs)
            largestFrame = std::max<size_t>(largestFrame, FormatOf(*in).blockAlign());
        frames = std::clamp<size_t>(kMaxInputBytes / largestFrame, 1, std::max<uint32_t>(out.rate, 1));
        input.resize(frames * largestFrame + 1);
        sum.resize(frames * out.channels);
        output.resize(frames * out.blockAlign() + 1);
    }
    size_t frames;
    std::vector<uint8_t> input;
    std::vector<int32_t> sum;
    std::vector<uint8_t> output;
};

enum class Pass { Written, End, Failed };

// Sums the pass that starts at frame `pass * blocks.frames` of every input and appends it to out.
Pass MergeBlock(Inputs& inputs, TWAVFile& out, const SoundFormat& format, int64_t pass, Blocks& blocks)
{
    std::fill(blocks.sum.begin(), blocks.sum.end(), 0);
    bool hasData = false;
    for (const auto& input : inputs) {
        const SoundFormat f = FormatOf(*input);
        const int32_t blockBytes = int32_t(blocks.frames * f.blockAlign());
        const int32_t n = input->ReadData(pass * blockBytes, blockBytes, blocks.input.data());
        if (n < 0)
            return Pass::Failed;
        if (n == 0)
            continue;
        hasData = true;
        const int32_t frames = n / f.blockAlign();
        if (f.bits == 8)
            AddFrames<8>(blocks.input.data(), frames, f, format, blocks.sum.data());
        else if (f.bits == 16)
            AddFrames<16>(blocks.input.data(), frames, f, format, blocks.sum.data());
        else
            AddFrames<24>(blocks.input.data(), frames, f, format, blocks.sum.data());
    }
    if (!hasData)
        return Pass::End;
    if (format.bits == 24)
        Store<24>(blocks.sum.data(), blocks.sum.size(), blocks.output.data());
    else
        Store<16>(blocks.sum.data(), blocks.sum.size(), blocks.output.data());
    return out.WriteData(blocks.output.data(), int32_t(blocks.output.size() - 1)) ? Pass::Written : Pass::Failed;
}

} // namespace

std::string MergeFiles(const std::vector<std::string>& Files, const std::string& OutFileName, bool DeleteSources,
                       TMergeFailure* Failure, const MergeProgress& Progress)
try {
    const auto failed = [Failure](TMergeFailure why) {
        if (Failure)
            *Failure = why;
        return std::string();
    };
    if (Failure)
        *Failure = TMergeFailure::None;
    if (Files.empty() || OutFileName.empty())
        return {};

    Inputs inputs;
    std::vector<std::string> toDelete;
    try {
        for (const std::string& name : Files) {
            inputs.push_back(std::make_unique<TWAVFile>(name));
            if (DeleteSources && inputs.back()->Handle)
                toDelete.push_back(name);
        }
    } catch (const Exception& e) {
        platform::MessageBox(e.message(), "Warning", platform::MB_ICONWARNING);
        return failed(TMergeFailure::BadInput);
    }

    const SoundFormat format = OutputFormat(inputs);
    if (const uint32_t other = OtherRate(inputs, format.rate)) {
        platform::MessageBox(platform::tr("Файлы записаны с разной частотой дискретизации (%1 и %2 Гц): их нельзя "
                                          "объединить. Исходные файлы сохранены.",
                                          {std::to_string(format.rate), std::to_string(other)}),
                             platform::tr("Внимание"), platform::MB_ICONWARNING);
        return failed(TMergeFailure::BadInput);
    }
    // The sum keeps the inputs' time stamp (the first one's, its description naming them all) and
    // every marker of theirs.
    platform::wav::Broadcast stamp;
    std::vector<platform::wav::Marker> markers;
    for (const auto& input : inputs) {
        platform::wav::Broadcast own;
        if (input->Handle && platform::wav::ReadBroadcast(input->Handle, input->RiffChunk, own)) {
            if (stamp.date.empty() && !own.date.empty())
                stamp = own, stamp.description.clear();
            if (!own.description.empty())
                stamp.description += (stamp.description.empty() ? "" : " + ") + own.description;
        }
        for (const auto& marker : input->Markers())
            if (std::ranges::find(markers, marker) == markers.end())
                markers.push_back(marker);
    }
    std::ranges::stable_sort(markers, {}, &platform::wav::Marker::frame);
    std::unique_ptr<TWAVFile> out;
    try {
        out = std::make_unique<TWAVFile>(OutFileName, format.channels, format.rate, format.bits, stamp);
    } catch (const Exception&) {
    }
    if (!out || !out->Handle) {
        platform::MessageBox(platform::tr("Не удалось создать итоговый файл."), platform::tr("Внимание"), platform::MB_OK);
        return failed(TMergeFailure::NotWritten);
    }

    Blocks blocks(inputs, format);
    int64_t total = 0; // passes of the longest input, the last one begun
    for (const auto& input : inputs) {
        const int64_t passBytes = int64_t(blocks.frames) * FormatOf(*input).blockAlign();
        if (passBytes)
            total = std::max(total, (input->DataSize() + passBytes - 1) / passBytes);
    }
    if (Progress)
        Progress(0, total);
    Pass pass;
    for (int64_t n = 0;; ++n) {
        pass = MergeBlock(inputs, *out, format, n, blocks);
        if (pass == Pass::Written && Progress)
            Progress(std::min(n + 1, total), total);
        platform::ProcessMessages();
        if (pass != Pass::Written)
            break;
    }
    const bool complete = pass == Pass::End && out->Finish(markers);
    out.reset();
    inputs.clear();

    if (!complete) {
        // The inputs hold everything; a partial merge would only take the space a retry needs.
        platform::RemoveFile(OutFileName);
        platform::MessageBox(platform::tr("Не удалось записать итоговый файл. Исходные файлы сохранены."), platform::tr("Внимание"),
                             platform::MB_ICONWARNING);
        return failed(TMergeFailure::NotWritten);
    }
    for (const std::string& name : toDelete)
        platform::RemoveFile(name);
    return OutFileName;
} NV_TRAIL("UMain.@94-177@: ")
