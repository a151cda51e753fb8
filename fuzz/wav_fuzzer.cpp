// The WAV reader (its markers too) and the merge's input side on arbitrary bytes. A file that is not a usable WAV must
// be refused with the reader's error or read as what it holds: never a crash, a hang, a leak or a
// read out of bounds.
#include "UWAV.h"
#include "merge.h"

#include "platform/system/exception.h"
#include "platform/system/msgbox.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Boxes answer at once and show nothing: the merge reports a refused input in one.
struct SilentBoxes : platform::MessageBoxService {
    int show(const std::string&, const std::string&, unsigned, platform::WindowHandle) override { return platform::IDOK; }
};

// A folder of its own for the input, on a memory file system when there is one; removed with it when
// the fuzzer ends.
struct WorkDir {
    WorkDir()
    {
        dir = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/wav_fuzzer.XXXXXX");
        if (!mkdtemp(dir.data()))
            std::abort();
        dir += "/";
    }
    ~WorkDir()
    {
        std::remove(input().c_str());
        std::remove(sum().c_str());
        rmdir(dir.c_str());
    }
    std::string input() const { return dir + "input.wav"; }
    // The merge's output; a merge that fails removes it, so it must never be a shared file.
    std::string sum() const { return dir + "sum.wav"; }
    std::string dir;
};

void WriteInput(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0)
        std::abort();
}

// Every byte of the data, in blocks, then across its end.
void ReadAll(TWAVFile& wav)
{
    char block[4096];
    const int64_t size = wav.DataSize();
    for (int64_t at = 0; at < size; at += sizeof block)
        if (wav.ReadData(at, sizeof block, block) <= 0)
            break;
    wav.ReadData(size > 2 ? size - 2 : 0, sizeof block, block);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SilentBoxes boxes;
    static const WorkDir work;
    static const std::string input = work.input();
    platform::SetMessageBoxService(&boxes);
    WriteInput(input, data, size);
    try {
        TWAVFile wav(input);
        ReadAll(wav);
        wav.Markers();
    } catch (const Exception&) {
        return 0; // the merge opens its inputs with the same reader: it would refuse the file alike
    }
    // What is fuzzed is how the merge reads its inputs; the sum lands in the work folder.
    static const std::string sum = work.sum();
    MergeFiles({input, input}, sum, false);
    return 0;
}
