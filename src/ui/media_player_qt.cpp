#include "media_player_qt.h"

#include "platform/system/exception.h"

#include <QAudioOutput>
#include <QFile>
#include <QMediaPlayer>
#include <QUrl>

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstring>

namespace {

// FFmpeg prints its decoders' warnings on the terminal ("Could not update timestamps for skipped
// samples" for every MP3), and this Qt's media backend leaves FFmpeg's log at its default level. Once
// the backend has loaded FFmpeg's utility library, its log is limited to fatal errors. The library is
// found among the loaded ones, so that no FFmpeg version is named here.
void QuietFFmpegLog()
{
    static bool quiet = false;
    if (quiet)
        return;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (!info->dlpi_name || !std::strstr(info->dlpi_name, "/libavutil.so"))
                return 0;
            if (void* library = dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD)) {
                using SetLevel = void (*)(int);
                if (auto set = reinterpret_cast<SetLevel>(dlsym(library, "av_log_set_level"))) {
                    constexpr int AV_LOG_FATAL = 8;
                    set(AV_LOG_FATAL);
                    quiet = true;
                }
                dlclose(library);
            }
            return 1;
        },
        nullptr);
}

} // namespace

TQtMediaPlayer::TQtMediaPlayer()
    : output_(std::make_unique<QAudioOutput>()), player_(std::make_unique<QMediaPlayer>())
{
    player_->setAudioOutput(output_.get());
    QuietFFmpegLog();
}

TQtMediaPlayer::~TQtMediaPlayer()
{
    Close(); // the player lets go of the file before the file goes
}

void TQtMediaPlayer::Open(const std::string& fileName)
{
    Close();
    const QString name = QString::fromStdString(fileName);
    auto file = std::make_unique<QFile>(name);
    if (!file->open(QIODevice::ReadOnly))
        throw Exception(file->errorString().toStdString() + ": " + fileName);
    // The FFmpeg backend opens the media inside setSourceDevice and reports a failure at once.
    player_->setSourceDevice(file.get(), QUrl::fromLocalFile(name));
    if (player_->error() != QMediaPlayer::NoError) {
        const std::string reason = player_->errorString().toStdString();
        player_->setSourceDevice(nullptr);
        throw Exception(reason + ": " + fileName);
    }
    file_ = std::move(file);
}

void TQtMediaPlayer::Close()
{
    player_->setSourceDevice(nullptr);
    file_.reset();
}

bool TQtMediaPlayer::IsOpen() const
{
    return file_ != nullptr;
}

void TQtMediaPlayer::Play()
{
    if (!IsOpen())
        return;
    if (player_->mediaStatus() == QMediaPlayer::EndOfMedia)
        player_->setPosition(0);
    player_->play();
}

void TQtMediaPlayer::Stop()
{
    // Qt's stop() goes back to the beginning; pausing keeps the place.
    if (player_->playbackState() == QMediaPlayer::PlayingState)
        player_->pause();
}

int64_t TQtMediaPlayer::Position() const
{
    // At its end the player reports its last frame's time, which for an MP3 lies short of the length
    // (the encoder's padding) and for a WAV a little beyond it: it stands at its length.
    if (player_->mediaStatus() == QMediaPlayer::EndOfMedia)
        return Length();
    return std::min<int64_t>(player_->position(), Length());
}

void TQtMediaPlayer::SetPosition(int64_t ms)
{
    if (!IsOpen())
        return;
    Stop();
    player_->setPosition(std::clamp<int64_t>(ms, 0, Length()));
}

int64_t TQtMediaPlayer::Length() const
{
    return player_->duration();
}

platform::MediaMode TQtMediaPlayer::Mode() const
{
    switch (player_->mediaStatus()) {
    case QMediaPlayer::NoMedia:
    case QMediaPlayer::LoadingMedia:
    case QMediaPlayer::InvalidMedia:
        return platform::MediaMode::NotReady;
    default:
        return player_->playbackState() == QMediaPlayer::PlayingState ? platform::MediaMode::Playing
                                                                       : platform::MediaMode::Stopped;
    }
}

std::unique_ptr<platform::MediaPlayer> TQtMediaPlayerFactory::Create()
{
    return std::make_unique<TQtMediaPlayer>();
}
