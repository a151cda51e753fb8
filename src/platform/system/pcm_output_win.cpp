#include "pcm_output_win.h"
#include "exception.h"
#include "utf16_win.h"

#include <windows.h>
#include <mmreg.h>
#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace {

// Four blocks of an eighth of a second each in the device's queue: half a second ahead.
constexpr int Blocks = 4;

// KSDATAFORMAT_SUBTYPE_PCM: integer samples in the extensible format.
constexpr GUID PcmSubFormat = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

std::string WaveOutErrorText(MMRESULT error)
{
    wchar_t text[MAXERRORLENGTH] = {};
    return ::waveOutGetErrorTextW(error, text, MAXERRORLENGTH) == MMSYSERR_NOERROR
               ? Utf8(text)
               : "waveOut error " + std::to_string(error);
}

class WaveOut : public PcmOutput {
public:
    WaveOut() : event_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~WaveOut() override
    {
        Stop();
        ::CloseHandle(event_);
    }

    void Start(const PcmFormat& format, Source source) override
    {
        Stop();
        // The extensible form for what the plain one leaves unsaid (more than 16 bits, more than two
        // channels), as the recorder writes such files.
        WAVEFORMATEXTENSIBLE wfx{};
        wfx.Format.wFormatTag = WAVE_FORMAT_PCM;
        wfx.Format.nChannels = format.channels;
        wfx.Format.nSamplesPerSec = format.rate;
        wfx.Format.wBitsPerSample = format.bits;
        wfx.Format.nBlockAlign = format.blockAlign;
        wfx.Format.nAvgBytesPerSec = format.rate * format.blockAlign;
        if (format.bits > 16 || format.channels > 2) {
            wfx.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
            wfx.Format.cbSize = sizeof wfx - sizeof wfx.Format;
            wfx.Format.wBitsPerSample = uint16_t(format.blockAlign / format.channels * 8);
            wfx.Samples.wValidBitsPerSample = format.bits;
            wfx.dwChannelMask = format.channels == 1 ? SPEAKER_FRONT_CENTER
                                : format.channels == 2 ? SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT
                                                       : 0;
            wfx.SubFormat = PcmSubFormat;
        }
        const MMRESULT opened = ::waveOutOpen(&out_, WAVE_MAPPER, &wfx.Format, DWORD_PTR(event_), 0, CALLBACK_EVENT);
        if (opened != MMSYSERR_NOERROR) {
            out_ = nullptr;
            throw Exception(WaveOutErrorText(opened));
        }
        const size_t blockBytes = size_t(std::max<uint32_t>(format.rate / 8, 1)) * format.blockAlign;
        buffers_.assign(Blocks, std::vector<char>(blockBytes));
        headers_.assign(Blocks, WAVEHDR{});
        blockAlign_ = format.blockAlign;
        finished_ = stopping_ = false;
        written_ = 0;
        thread_ = std::thread([this, source = std::move(source)] { Feed(source); });
    }

    int64_t Stop() override
    {
        if (!out_)
            return 0;
        stopping_ = true;
        ::SetEvent(event_);
        thread_.join();
        const int64_t played = FramesPlayed();
        ::waveOutReset(out_); // hands every queued block back
        for (WAVEHDR& header : headers_)
            if (header.dwFlags & WHDR_PREPARED)
                ::waveOutUnprepareHeader(out_, &header, sizeof header);
        ::waveOutClose(out_);
        out_ = nullptr;
        return played;
    }

    int64_t FramesPlayed() const override
    {
        if (!out_)
            return 0;
        MMTIME time{};
        time.wType = TIME_BYTES;
        if (::waveOutGetPosition(out_, &time, sizeof time) != MMSYSERR_NOERROR)
            return 0;
        // Bytes count in 32 bits: past 4 GB of one play the count wraps, which the written blocks
        // tell apart.
        const int64_t written = written_;
        int64_t bytes = int64_t(time.u.cb);
        while (bytes + (int64_t(1) << 32) <= written)
            bytes += int64_t(1) << 32;
        return bytes / blockAlign_;
    }

    bool Finished() const override { return finished_; }

private:
    // The output's thread: keeps every block queued with the source's next samples; when the source
    // has ended and the device has played every block, the output has finished.
    void Feed(const Source& source)
    {
        bool ended = false;
        while (!stopping_) {
            bool queued = false;
            for (int i = 0; i < Blocks; ++i) {
                WAVEHDR& header = headers_[i];
                const bool busy = (header.dwFlags & WHDR_PREPARED) && !(header.dwFlags & WHDR_DONE);
                if (busy) {
                    queued = true;
                    continue;
                }
                if (ended)
                    continue;
                if (header.dwFlags & WHDR_PREPARED)
                    ::waveOutUnprepareHeader(out_, &header, sizeof header);
                const int64_t n = source(buffers_[i].data(), int64_t(buffers_[i].size()));
                if (n <= 0) {
                    ended = true;
                    continue;
                }
                header = WAVEHDR{};
                header.lpData = buffers_[i].data();
                header.dwBufferLength = DWORD(n - n % blockAlign_);
                ::waveOutPrepareHeader(out_, &header, sizeof header);
                ::waveOutWrite(out_, &header, sizeof header);
                written_ += header.dwBufferLength;
                queued = true;
            }
            if (ended && !queued) {
                finished_ = true;
                return;
            }
            ::WaitForSingleObject(event_, 50);
        }
    }

    HANDLE event_;
    HWAVEOUT out_ = nullptr;
    std::vector<std::vector<char>> buffers_;
    std::vector<WAVEHDR> headers_;
    uint16_t blockAlign_ = 2;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> finished_{false};
    std::atomic<int64_t> written_{0}; // bytes handed to the device since Start
};

} // namespace

std::unique_ptr<PcmOutput> WaveOutput()
{
    return std::make_unique<WaveOut>();
}

} // namespace platform
