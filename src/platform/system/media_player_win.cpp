/*
 * Plays a file through MCI command strings, each addressed to the device by the player's own
 * alias. Open() creates the device under that alias and the other methods do nothing or answer
 * zero or NotReady until then. Position and mode are asked of the device each time; only the end
 * of a play is remembered here, in two flags that the const queries update, because the device's
 * own position cannot be relied on after it.
 */
#include "media_player_win.h"
#include "exception.h"
#include "utf16_win.h"

#include <windows.h>
#include <mmsystem.h>

#include <atomic>

namespace platform {

namespace {

class MciMediaPlayer : public MediaPlayer {
public:
    // The atomic counter gives each player a different alias (nvplayer1, nvplayer2, ...), so that
    // commands reach the right device.
    MciMediaPlayer() : alias_(L"nvplayer" + std::to_wstring(++counter_)) {}
    ~MciMediaPlayer() override { Close(); }

    void Open(const std::string& fileName) override
    {
        // Frees the alias, which the open command below uses again.
        Close();
        const MCIERROR error = Send(L"open \"" + Utf16(fileName) + L"\" type mpegvideo alias " + alias_);
        if (error != 0)
            throw Exception(ErrorText(error));
        open_ = true;
        played_ = ended_ = false;
        // Makes the position, length and seek numbers milliseconds, as the interface promises.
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
        if (!open_)
            return;
        // After a 3000 ms file has played out, Position() answers 3000 even if the device says 0,
        // so the play starts over from the beginning.
        if (Position() >= Length())
            Send(L"seek " + alias_ + L" to start");
        Send(L"play " + alias_);
        played_ = true;
        ended_ = false;
    }

    void Stop() override
    {
        if (open_)
            Send(L"pause " + alias_);
        // A device found stopped later is then not taken for a play that reached its end.
        played_ = false;
    }

    int64_t Position() const override
    {
        if (!open_)
            return 0;
        return AtEnd() ? Length() : Number(Status(L"position"));
    }

    void SetPosition(int64_t ms) override
    {
        if (open_)
            Send(L"seek " + alias_ + L" to " + std::to_wstring(ms));
        // The seek leaves the device stopped away from a finished play, so both flags go;
        // otherwise Position() would go on answering the length.
        played_ = ended_ = false;
    }

    int64_t Length() const override { return open_ ? Number(Status(L"length")) : 0; }

    MediaMode Mode() const override
    {
        if (!open_)
            return MediaMode::NotReady;
        const std::wstring mode = Status(L"mode");
        if (mode == L"playing")
            return MediaMode::Playing;
        if (mode == L"paused")
            return MediaMode::Paused;
        if (mode == L"stopped")
            return MediaMode::Stopped;
        if (mode == L"open")
            return MediaMode::Open;
        return MediaMode::NotReady;
    }

private:
    // A play that ran to the file's end leaves the device stopped (Wine's at position 0): the player
    // then stands at its end until it plays or moves again.
    bool AtEnd() const
    {
        // Stopped counts as the end only after a Play: a freshly opened or moved player is stopped
        // too. The result stays in ended_ until the next Open, Play or SetPosition.
        if (played_ && Status(L"mode") == L"stopped") {
            played_ = false;
            ended_ = true;
        }
        return ended_;
    }

    static MCIERROR Send(const std::wstring& command, std::wstring* answer = nullptr)
    {
        wchar_t buffer[128] = {};
        const MCIERROR error = ::mciSendStringW(command.c_str(), buffer, 128, nullptr);
        if (answer)
            *answer = buffer;
        return error;
    }

    std::wstring Status(const wchar_t* item) const
    {
        std::wstring answer;
        // A failed command gives an empty text, which Number() reads as 0 and Mode() as NotReady.
        return Send(L"status " + alias_ + L" " + item, &answer) == 0 ? answer : std::wstring();
    }

    static int64_t Number(const std::wstring& text) { return text.empty() ? 0 : std::wcstoll(text.c_str(), nullptr, 10); }

    static std::string ErrorText(MCIERROR error)
    {
        wchar_t text[256] = {};
        return ::mciGetErrorStringW(error, text, 256) ? Utf8(text) : "MCI error " + std::to_string(error);
    }

    static inline std::atomic<unsigned> counter_{0};
    const std::wstring alias_; // the device's name in the commands, one per player
    bool open_ = false;
    mutable bool played_ = false; // playing since the last Play, as far as the program knows
    mutable bool ended_ = false;  // that play reached the end
};

} // namespace

std::unique_ptr<MediaPlayer> MciMediaPlayerFactory::Create()
{
    return std::make_unique<MciMediaPlayer>();
}

} // namespace platform
