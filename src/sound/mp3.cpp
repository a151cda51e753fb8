#include "mp3.h"

#include "UWAV.h"
#include "naming.h"
#include "platform/files/appdir.h"
#include "platform/system/exception.h"
#include "platform/files/files.h"
#include "platform/system/language.h"
#include "platform/system/msgbox.h"
#include "platform/system/pump.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

const std::string kEncoder = platform::ProgramFileName("lame");

} // namespace

std::string FindEncoder()
{
    const std::string beside = platform::AppDir() + kEncoder;
    if (FileExists(beside))
        return beside;
    for (const std::string& dir : platform::PathFolders()) {
        const std::string candidate = dir + platform::PathDelimiter() + kEncoder;
        if (platform::IsProgramFile(candidate))
            return candidate;
    }
    return {};
}

namespace {

// The sound format of a WAV file and its length in seconds, from its header; the capture format and
// no length for a file that is no WAV file (the encoder then says what it makes of it).
struct WavSound {
    platform::wav::SoundFormat format;
    double seconds = 0;
};

WavSound ReadWavSound(const std::string& name)
{
    WavSound sound;
    try {
        TWAVFile in(name);
        if (in.Handle && in.Format.nAvgBytesPerSec) {
            sound.format = {in.Format.nChannels, in.Format.nSamplesPerSec, in.Format.wBitsPerSample};
            sound.seconds = double(in.DataSize()) / in.Format.nAvgBytesPerSec;
        }
    } catch (const Exception&) {
    }
    return sound;
}

double WavSeconds(const std::string& name) { return ReadWavSound(name).seconds; }

void Warn(const std::string& text)
{
    platform::MessageBox(text, platform::tr("Внимание"), platform::MB_ICONWARNING | platform::MB_OK);
}

// A file name the encoder cannot take for an option.
std::string FileArgument(const std::string& name)
{
    return name.starts_with('-') ? "./" + name : name;
}

} // namespace

std::vector<std::string> EncoderArguments(const std::string& Encoder, int BitRate, const std::string& WavFile,
                                          const std::string& Mp3File, const platform::wav::SoundFormat& Input)
{
    std::vector<std::string> args = {Encoder, "-h", "-b", std::to_string(BitRate), "--cbr", "--resample",
                                     BitRate < 32 ? "22.05" : Input.rate == 48000 ? "48" : "44.1"};
    if (Input.channels >= 2)
        args.insert(args.end(), {"-m", "j"});
    args.insert(args.end(), {FileArgument(WavFile), FileArgument(Mp3File)});
    return args;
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

// The two halves of one conversion (the error trail names them as the conversion they make up).
// Starting checks the input, finds the encoder, reserves the MP3's name by creating the file (so that
// encoders running side by side never pick the same name) and starts the encoder; null when nothing
// was started, after a warning where one is due.
std::unique_ptr<Mp3Conversion> StartMp3(const std::string& WavFile, int BitRate)
try {
    if (BitRate < 8 || BitRate > 320 || WavFile.empty() || !FileExists(WavFile))
        return nullptr;
    const std::string encoder = FindEncoder();
    if (encoder.empty()) {
        Warn(platform::tr("Не найден файл \"%1\".", {kEncoder}));
        return nullptr;
    }
    auto job = std::make_unique<Mp3Conversion>();
    job->Wav = WavFile;
    job->Mp3 = UniqueFileName(ChangeFileExt(WavFile, ".mp3"));
    job->BitRate = BitRate;
    const WavSound sound = ReadWavSound(WavFile);
    job->Arguments = EncoderArguments(encoder, BitRate, WavFile, job->Mp3, sound.format);
    job->WavSeconds = sound.seconds;
    const bool reserved = platform::CreateNewFile(job->Mp3);
    job->Process = platform::Process::Start(job->Arguments);
    if (!job->Process) {
        if (reserved)
            platform::RemoveFile(job->Mp3);
        Warn(platform::tr("Не удалось запустить конвертор wav -> mp3."));
        return nullptr;
    }
    return job;
} NV_TRAIL("UMain.@93-268@: ")

// After the encoder has ended: a failed encoder's partial file and an empty file are removed, with a
// warning. Returns the MP3's name either way.
std::string FinishMp3(Mp3Conversion& Job)
try {
    const int code = Job.Process->ExitCode();
    if (code != 0 || platform::FileSize(Job.Mp3) == 0)
        platform::RemoveFile(Job.Mp3);
    if (Job.Mp3.empty() || !FileExists(Job.Mp3)) {
        std::fprintf(stderr, "wav -> mp3 failed (exit code %d): %s\n", code, EncoderCommandLine(Job.Arguments).c_str());
        Warn(platform::tr("Не удалось сконвертировать wav в mp3."));
    }
    return Job.Mp3;
} NV_TRAIL("UMain.@93-268@: ")

double Mp3Conversion::Seconds() const
{
    return WavSeconds;
}

double Mp3Conversion::EncodedSeconds() const
{
    // The encoder writes a constant bit rate: the size written tells the seconds encoded.
    const int64_t size = platform::FileSize(Mp3);
    if (size < 0)
        return 0;
    return std::min(Seconds(), double(size) * 8 / (BitRate * 1000.0));
}

std::string ConvertToMp3(const std::string& WavFile, int BitRate)
try {
    const std::unique_ptr<Mp3Conversion> job = StartMp3(WavFile, BitRate);
    if (!job)
        return {};
    WaitForProcess(job->Process.get());
    return FinishMp3(*job);
} NV_TRAIL("UMain.@93-268@: ")

void ConvertAll(std::vector<std::string>& Files, int BitRate, unsigned Parallel, const ConvertProgress& Progress)
{
    Parallel = std::max(1u, Parallel);
    std::vector<size_t> waiting;
    double total = 0;
    for (size_t i = 0; i < Files.size(); ++i)
        if (!Files[i].empty() && FileExists(Files[i])) {
            waiting.push_back(i);
            total += WavSeconds(Files[i]);
        }
    double finished = 0; // the seconds of the conversions that have ended
    std::vector<std::pair<size_t, std::unique_ptr<Mp3Conversion>>> running;
    auto report = [&] {
        if (!Progress)
            return;
        double done = finished;
        std::vector<std::string> names;
        for (const auto& [index, job] : running) {
            done += job->EncodedSeconds();
            names.push_back(job->Wav);
        }
        Progress(std::min(done, total), total, names);
    };
    size_t next = 0;
    for (int pass = 1; next < waiting.size() || !running.empty(); ++pass) {
        while (running.size() < Parallel && next < waiting.size()) {
            const size_t index = waiting[next++];
            if (auto job = StartMp3(Files[index], BitRate))
                running.emplace_back(index, std::move(job));
            else
                finished += WavSeconds(Files[index]);
        }
        if (pass == 1)
            report();
        for (auto it = running.begin(); it != running.end();) {
            if (it->second->Process->ExitCode() == platform::STILL_ACTIVE) {
                ++it;
                continue;
            }
            const std::string mp3 = FinishMp3(*it->second);
            if (!mp3.empty() && FileExists(mp3))
                Files[it->first] = mp3;
            finished += it->second->Seconds();
            it = running.erase(it);
        }
        if (running.empty())
            continue;
        // As the wait for one encoder does: a pause of 10 ms, and the window's messages every tenth pass.
        if (pass % 10 != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else {
            report();
            platform::ProcessMessages();
        }
    }
    report();
    platform::ProcessMessages(); // the window shows the end
}
