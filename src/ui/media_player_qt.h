#pragma once
// The program's media player: Qt Multimedia's QMediaPlayer with an audio output of its own on the
// default output device, through the FFmpeg media backend (WAV and MP3). It behaves as the window
// expects of a media player: Stop keeps the position, a move stops a playing player, a player at its
// end stands at its length and starts again from the beginning. The player reads the file through a
// file object of ours: the FFmpeg backend of Qt 6.4 cannot open a path with non-ASCII characters.

#include "platform/system/media_player.h"

#include <memory>

class QAudioOutput;
class QFile;
class QMediaPlayer;

class TQtMediaPlayer : public platform::MediaPlayer {
public:
    TQtMediaPlayer();
    ~TQtMediaPlayer() override;

    void Open(const std::string& fileName) override;
    void Close() override;
    bool IsOpen() const override;
    void Play() override;
    void Stop() override;
    int64_t Position() const override;
    void SetPosition(int64_t ms) override;
    int64_t Length() const override;
    platform::MediaMode Mode() const override;

private:
    std::unique_ptr<QAudioOutput> output_;
    std::unique_ptr<QMediaPlayer> player_;
    std::unique_ptr<QFile> file_; // the open file the player reads

};

class TQtMediaPlayerFactory : public platform::MediaPlayerFactory {
public:
    std::unique_ptr<platform::MediaPlayer> Create() override;
};
