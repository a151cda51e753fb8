/*
 * Plays sound files behind one player interface, choosing by extension at opening between its own
 * WAV playback and a player of another factory. For a WAV file the output pulls the sound through
 * a callback that reads the open file. The stored position stays where playback started until the
 * output is stopped; in between, the place is worked out from the output's own count. Stopping
 * therefore comes before closing the file, moving or starting again, since the callback uses the
 * file and its format on the output's thread.
 */
#include "wav_player.h"

#include "UWAV.h"
#include "naming.h"

#include "platform/system/exception.h"

#include <algorithm>
#include <cctype>

namespace {

using platform::MediaMode;

bool IsWav(const std::string& name)
{
    // Compared in lower case, so "REC.WAV" counts as a WAV file too.
    std::string ext = ExtractFileExt(name);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".wav";
}

// One WAV file through the sound output. Positions are frames inside, milliseconds outside; while the
// output plays, the place is where it started plus what has been heard.
class WavPlayer {
public:
    explicit WavPlayer(std::unique_ptr<platform::PcmOutput> output) : output_(std::move(output)) {}
    ~WavPlayer() { Close(); }

    void Open(const std::string& name)
    {
        Close();
        // Held locally until the checks have passed: when they throw, the player stays closed.
        auto file = std::make_unique<TWAVFile>(name);
        const PCMWAVEFORMAT& f = file->Format;
        // Format tag 1 is plain PCM and 0xFFFE the extensible form. The block size and the rate
        // are divisors further on, so zero is refused here.
        if (!file->Handle || (f.wFormatTag != 1 && f.wFormatTag != 0xFFFE) || f.nChannels == 0 || f.nBlockAlign == 0 ||
            f.nSamplesPerSec == 0)
            throw Exception("Cannot play " + name);
        format_ = {f.nChannels, f.nSamplesPerSec, f.wBitsPerSample, f.nBlockAlign};
        // Whole frames only: 10 bytes of data in blocks of 4 make 2 frames.
        frames_ = file->DataSize() / f.nBlockAlign;
        file_ = std::move(file);
        at_ = 0;
        playing_ = false;
    }

    void Close()
    {
        // Must precede the reset, because a running callback still reads through file_.
        Stop();
        file_.reset();
    }

    bool IsOpen() const { return file_ != nullptr; }

    void Play()
    {
        if (!file_ || (playing_ && !output_->Finished()))
            return;
        Stop(); // a play that reached the end: the player stands there, and starts again from the beginning
        if (at_ >= frames_)
            at_ = 0;
        // The output's thread reads the file from here on; it alone does until Stop.
        output_->Start(format_, [this, next = at_](void* buffer, int64_t bytes) mutable {
            // next is the callback's own copy of the start, so at_ stays put while the output
            // runs. With blocks of 4 bytes, a buffer of 4096 asks for 1024 frames; if 300 are
            // left, 1200 bytes are read.
            const int64_t frames = std::min(bytes / format_.blockAlign, frames_ - next);
            if (frames <= 0)
                return int64_t(0);
            const int32_t read = file_->ReadData(next * format_.blockAlign, int32_t(frames * format_.blockAlign), buffer);
            if (read <= 0)
                return int64_t(0);
            next += read / format_.blockAlign;
            // A short read is cut to whole frames: 10 bytes in blocks of 4 move next by 2 and
            // return 8.
            return int64_t(read - read % format_.blockAlign);
        });
        playing_ = true;
    }

    void Stop()
    {
        // Turns the frames heard into the new place: started at 1000 with 500 heard, it becomes
        // 1500. The playing_ test keeps a second Stop from adding them again.
        if (playing_)
            at_ = std::min(at_ + output_->Stop(), frames_);
        playing_ = false;
    }

    int64_t Position() const
    {
        const int64_t frame = playing_ ? std::min(at_ + output_->FramesPlayed(), frames_) : at_;
        // Once the output has finished, the place is the end of the file, whatever count the
        // output gives.
        return Ms(playing_ && output_->Finished() ? frames_ : frame);
    }

    void SetPosition(int64_t ms)
    {
        Stop();
        // 1500 ms at 44100 Hz is frame 66150; places before the start or past the end are moved to
        // the nearer one. Playback stays stopped until the next Play.
        at_ = std::clamp(ms * format_.rate / 1000, int64_t(0), frames_);
    }

    int64_t Length() const { return file_ ? Ms(frames_) : 0; }

    MediaMode Mode() const
    {
        if (!file_)
            return MediaMode::NotReady;
        if (playing_ && !output_->Finished())
            return MediaMode::Playing;
        // Paused means standing strictly inside the file, so moving there without having played
        // gives it as well. At either end the mode is Stopped.
        return at_ > 0 && at_ < frames_ && !playing_ ? MediaMode::Paused : MediaMode::Stopped;
    }

private:
    int64_t Ms(int64_t frames) const { return format_.rate ? frames * 1000 / format_.rate : 0; }

    std::unique_ptr<platform::PcmOutput> output_;
    std::unique_ptr<TWAVFile> file_;
    platform::PcmFormat format_;
    int64_t frames_ = 0;
    int64_t at_ = 0; // where the player stands, or where the output started
    // Stays true after the output has run out, until Stop; hence the checks of Finished() beside
    // it.
    bool playing_ = false;
};

// Plays a WAV file with a WavPlayer, anything else with a player of the other factory.
class FilePlayer : public platform::MediaPlayer {
public:
    FilePlayer(WavPlayerFactory::OutputFactory outputs, std::shared_ptr<platform::MediaPlayerFactory> others)
        : outputs_(std::move(outputs)), others_(std::move(others))
    {
    }

    void Open(const std::string& fileName) override
    {
        // The old player goes first, and the new one is stored only after it has opened, so a
        // failed Open leaves none. At most one of wav_ and other_ is set, which the calls below
        // rely on.
        Close();
        if (IsWav(fileName)) {
            auto wav = std::make_unique<WavPlayer>(outputs_());
            wav->Open(fileName);
            wav_ = std::move(wav);
        } else {
            auto other = others_->Create();
            other->Open(fileName);
            other_ = std::move(other);
        }
    }
    void Close() override
    {
        wav_.reset();
        other_.reset();
    }
    bool IsOpen() const override { return wav_ || other_; }
    void Play() override { wav_ ? wav_->Play() : other_ ? other_->Play() : void(); }
    void Stop() override { wav_ ? wav_->Stop() : other_ ? other_->Stop() : void(); }
    int64_t Position() const override { return wav_ ? wav_->Position() : other_ ? other_->Position() : 0; }
    void SetPosition(int64_t ms) override { wav_ ? wav_->SetPosition(ms) : other_ ? other_->SetPosition(ms) : void(); }
    int64_t Length() const override { return wav_ ? wav_->Length() : other_ ? other_->Length() : 0; }
    MediaMode Mode() const override { return wav_ ? wav_->Mode() : other_ ? other_->Mode() : MediaMode::NotReady; }

private:
    const WavPlayerFactory::OutputFactory outputs_;
    const std::shared_ptr<platform::MediaPlayerFactory> others_;
    std::unique_ptr<WavPlayer> wav_;
    std::unique_ptr<platform::MediaPlayer> other_;
};

} // namespace

WavPlayerFactory::WavPlayerFactory(OutputFactory outputs, std::unique_ptr<platform::MediaPlayerFactory> others)
    : outputs_(std::move(outputs)), others_(std::move(others))
{
}

std::unique_ptr<platform::MediaPlayer> WavPlayerFactory::Create()
{
    // The player gets its own copy of the output factory and a share in the other one, so it can
    // open files even after this factory is gone.
    return std::make_unique<FilePlayer>(outputs_, others_);
}
