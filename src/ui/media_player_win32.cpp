// The program's media player on Windows: the Media Control Interface, as the window expects of a
// media player (WAV and MP3 through the "mpegvideo" device): Stop keeps the position, a move stops a
// playing player, a player at its end starts again from the beginning.
#include "application.h"

#include "platform/exception.h"

#include "native_win32.h"

#include <mmsystem.h>

#include <atomic>
#include <string>

namespace {

class TMciPlayer : public platform::MediaPlayer {
public:
    TMciPlayer() : alias_(L"nvplayer" + std::to_wstring(++count_)) {}
    ~TMciPlayer() override { Close(); }

    void Open(const std::string& fileName) override
    {
        Close();
        const std::wstring file = ui::Wide(fileName);
        if (const std::wstring error = Send(L"open \"" + file + L"\" type mpegvideo alias " + alias_); !error.empty())
            throw Exception(ui::Utf8(error));
        open_ = true;
        Send(L"set " + alias_ + L" time format milliseconds");
    }
    void Close() override
    {
        if (open_)
            Send(L"close " + alias_);
        open_ = false;
    }
    bool IsOpen() const override { return open_; }
    void Play() override
    {
        if (Position() >= Length())
            Send(L"seek " + alias_ + L" to start");
        Send(L"play " + alias_);
    }
    void Stop() override { Send(L"pause " + alias_); }
    int64_t Position() const override { return Number(L"position"); }
    void SetPosition(int64_t ms) override { Send(L"seek " + alias_ + L" to " + std::to_wstring(ms)); }
    int64_t Length() const override { return Number(L"length"); }
    platform::MediaMode Mode() const override
    {
        if (!open_)
            return platform::MediaMode::NotReady;
        const std::wstring mode = Status(L"mode");
        if (mode == L"playing")
            return platform::MediaMode::Playing;
        if (mode == L"paused")
            return platform::MediaMode::Paused;
        if (mode == L"stopped")
            return platform::MediaMode::Stopped;
        return platform::MediaMode::NotReady;
    }

private:
    // The command's error text; empty when it succeeded.
    std::wstring Send(const std::wstring& command) const
    {
        const MCIERROR error = mciSendStringW(command.c_str(), nullptr, 0, nullptr);
        if (!error)
            return {};
        wchar_t text[256] = L"";
        mciGetErrorStringW(error, text, 256);
        return text;
    }
    std::wstring Status(const std::wstring& item) const
    {
        wchar_t answer[64] = L"";
        mciSendStringW((L"status " + alias_ + L" " + item).c_str(), answer, 64, nullptr);
        return answer;
    }
    int64_t Number(const std::wstring& item) const { return open_ ? _wtoi64(Status(item).c_str()) : 0; }

    static inline std::atomic<int> count_{0};
    std::wstring alias_;
    bool open_ = false;
};

class TMciPlayers : public platform::MediaPlayerFactory {
public:
    std::unique_ptr<platform::MediaPlayer> Create() override { return std::make_unique<TMciPlayer>(); }
};

} // namespace

namespace ui {

std::unique_ptr<platform::MediaPlayerFactory> SystemMediaPlayers()
{
    return std::make_unique<TMciPlayers>();
}

} // namespace ui
