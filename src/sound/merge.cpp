#include "merge.h"

#include "UWAV.h"
#include "platform/system/exception.h"
#include "platform/files/files.h"
#include "platform/system/msgbox.h"
#include "platform/system/pump.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace {

constexpr int32_t kBlockSamples = 44100;
constexpr int32_t kBlockBytes = kBlockSamples * 2;
constexpr uint32_t kDefaultRate = 44100;

using Inputs = std::vector<std::unique_ptr<TWAVFile>>;

uint32_t OutputRate(const Inputs& inputs)
{
    for (const auto& input : inputs)
        if (input->Handle && input->Format.nSamplesPerSec)
            return input->Format.nSamplesPerSec;
    return kDefaultRate;
}

// The fixed buffers of one merge.
struct Blocks {
    int16_t input[kBlockSamples];
    int32_t sum[kBlockSamples];
    int16_t output[kBlockSamples];
};

enum class Pass { Written, End, Failed };

// Sums the block at position of every input into blocks.output and appends it to out.
Pass MergeBlock(Inputs& inputs, TWAVFile& out, int64_t position, Blocks& blocks)
{
    std::fill(std::begin(blocks.sum), std::end(blocks.sum), 0);
    bool hasData = false;
    for (const auto& input : inputs) {
        const int32_t n = input->ReadData(position, kBlockBytes, blocks.input);
        if (n < 0)
            return Pass::Failed;
        if (n == 0)
            continue;
        hasData = true;
        for (int32_t j = 0; j < n / 2; ++j)
            blocks.sum[j] += blocks.input[j];
    }
    if (!hasData)
        return Pass::End;
    for (int32_t j = 0; j < kBlockSamples; ++j)
        blocks.output[j] = int16_t(std::clamp(blocks.sum[j], -32768, 32767));
    return out.WriteData(blocks.output, kBlockBytes) ? Pass::Written : Pass::Failed;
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

    std::unique_ptr<TWAVFile> out;
    try {
        out = std::make_unique<TWAVFile>(OutFileName, 1, OutputRate(inputs), 16);
    } catch (const Exception&) {
    }
    if (!out || !out->Handle) {
        platform::MessageBox("Не удалось создать итоговый файл.", "Внимание", platform::MB_OK);
        return failed(TMergeFailure::NotWritten);
    }

    int64_t longest = 0;
    for (const auto& input : inputs)
        longest = std::max(longest, input->DataSize());
    const int64_t total = (longest + kBlockBytes - 1) / kBlockBytes;
    if (Progress)
        Progress(0, total);
    auto blocks = std::make_unique_for_overwrite<Blocks>(); // every block fills what it uses
    Pass pass;
    for (int64_t position = 0;; position += kBlockBytes) {
        pass = MergeBlock(inputs, *out, position, *blocks);
        if (pass == Pass::Written && Progress)
            Progress(std::min(position / kBlockBytes + 1, total), total);
        platform::ProcessMessages();
        if (pass != Pass::Written)
            break;
    }
    const bool complete = pass == Pass::End && out->Finish();
    out.reset();
    inputs.clear();

    if (!complete) {
        // The inputs hold everything; a partial merge would only take the space a retry needs.
        platform::RemoveFile(OutFileName);
        platform::MessageBox("Не удалось записать итоговый файл. Исходные файлы сохранены.", "Внимание",
                             platform::MB_ICONWARNING);
        return failed(TMergeFailure::NotWritten);
    }
    for (const std::string& name : toDelete)
        platform::RemoveFile(name);
    return OutFileName;
} NV_TRAIL("UMain.@94-177@: ")
