#include "mp3.h"

#include "naming.h"
#include "platform/appdir.h"
#include "platform/exception.h"
#include "platform/msgbox.h"
#include "platform/pump.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

constexpr const char* kEncoder = "lame";

bool IsProgram(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The encoder beside the program (whatever its mode: a file there that cannot run is a failed start),
// else the first on PATH; empty when there is none.
std::string FindEncoder()
{
    const std::string beside = platform::AppDir() + kEncoder;
    if (FileExists(beside))
        return beside;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + kEncoder;
        if (IsProgram(candidate))
            return candidate;
        start = end + 1;
    }
    return {};
}

void Warn(const std::string& text)
{
    platform::MessageBox(text, "Внимание", platform::MB_ICONWARNING | platform::MB_OK);
}

// A file name the encoder cannot take for an option.
std::string FileArgument(const std::string& name)
{
    return name.starts_with('-') ? "./" + name : name;
}

} // namespace

std::vector<std::string> EncoderArguments(const std::string& Encoder, int BitRate, const std::string& WavFile,
                                          const std::string& Mp3File)
{
    return {Encoder, "-h", "-b", std::to_string(BitRate), "--cbr", "--resample", BitRate < 32 ? "22.05" : "44.1",
            FileArgument(WavFile), FileArgument(Mp3File)};
}

std::string EncoderCommandLine(const std::vector<std::string>& Arguments)
{
    std::string line;
    for (size_t i = 0; i < Arguments.size(); ++i) {
        const bool quoted = i == 0 || i + 2 >= Arguments.size();
        line += (i ? " " : "") + (quoted ? "\"" + Arguments[i] + "\"" : Arguments[i]);
    }
    return line;
}

void WaitForProcess(platform::Process* Process)
try {
    if (!Process)
        return;
    int pass = 1;
    do {
        if (pass % 10 != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        else
            platform::ProcessMessages();
        ++pass;
    } while (Process->ExitCode() == platform::STILL_ACTIVE);
} NV_TRAIL("UMain.@92-157@: ")

std::string ConvertToMp3(const std::string& WavFile, int BitRate)
try {
    if (BitRate < 8 || BitRate > 320 || WavFile.empty() || !FileExists(WavFile))
        return {};
    const std::string encoder = FindEncoder();
    if (encoder.empty()) {
        Warn("Не найден файл \"" + std::string(kEncoder) + "\".");
        return {};
    }
    const std::string mp3 = UniqueFileName(ChangeFileExt(WavFile, ".mp3"));
    const std::vector<std::string> arguments = EncoderArguments(encoder, BitRate, WavFile, mp3);
    const std::unique_ptr<platform::Process> process = platform::Process::Start(arguments);
    if (!process) {
        Warn("Не удалось запустить конвертор wav -> mp3.");
        return {};
    }
    WaitForProcess(process.get());
    if (process->ExitCode() != 0) // a failed encoder may leave a partial file behind
        std::remove(mp3.c_str());
    if (mp3.empty() || !FileExists(mp3)) {
        std::fprintf(stderr, "wav -> mp3 failed (exit code %d): %s\n", process->ExitCode(),
                     EncoderCommandLine(arguments).c_str());
        Warn("Не удалось сконвертировать wav в mp3.");
    }
    return mp3;
} NV_TRAIL("UMain.@93-268@: ")
