/*
 * Lists the capture devices and records from one of them on a thread of its own. Execute opens the
 * device and a looping ring buffer; BlockLoop then takes a block per signal and sends its level to
 * the window or its bytes to a file. Callers steer the file through FFileName, the name asked for,
 * while FOpenFileName is the name in use; a difference between them makes the loop open or close a
 * file. FLock guards both names.
 */
#include "UDirectSoundRecord.h"

#include "CaptureFile.h"
#include "DirectSound.h"

#include "platform/exception.h"
#include "platform/mmio.h"
#include "platform/msgbox.h"

#include <cstring>

using namespace platform;

// Rebuilt by every refresh, so a pointer to an entry is good only until the next one.
std::vector<TDeviceDesc> CaptureDeviceList;

void ClearCaptureDeviceList()
try {
    CaptureDeviceList.clear();
} NV_TRAIL("UDirectSoundRecord.@83-93@: ")

bool CaptureEnumCallback(const GUID* Guid, const char* Description, const char* /*Module*/, void* Context)
try {
    // DirectSound lists the default device with a null GUID; it is skipped, since it repeats a
    // device listed under its own GUID.
    if (Guid)
        static_cast<std::vector<TDeviceDesc>*>(Context)->push_back({Description ? Description : "", *Guid});
    return true;
} NV_TRAIL("UDirectSoundRecord.@84-628@: ")

void RefreshCaptureDeviceList()
try {
    ClearCaptureDeviceList();
    if (!DirectSoundCaptureEnumerate)
        throw Exception("The capture library is not loaded: no sound server answers");
    DirectSoundCaptureEnumerate(CaptureEnumCallback, &CaptureDeviceList);
} NV_TRAIL("UDirectSoundRecord.@85-280@: ")

uint32_t MakeFourCC(char C0, char C1, char C2, char C3)
try {
    return mmio::MakeFourCC(C0, C1, C2, C3);
} NV_TRAIL("UDirectSoundRecord.@86-877@: ")

int BlockLevel(const uint8_t* Data, uint32_t Length)
{
    const uint32_t n = Length / 2;
    if (n == 0)
        return 0;
    uint32_t sum = 0; // at most 40960 samples of 32768 in a capture buffer: fits
    for (uint32_t i = 0; i < n; ++i) {
        const int16_t sample = int16_t(uint16_t(Data[2 * i]) | uint16_t(Data[2 * i + 1]) << 8);
        sum += uint32_t(sample < 0 ? -int32_t(sample) : sample);
    }
    // Rounds the mean to the nearest number, a half going to the even one: samples 1 and 2 give
    // sum 3, quotient 1 and twice equal to n, so 2; samples 2 and 3 have the mean 2.5 and also
    // give 2.
    const uint32_t quotient = sum / n;
    const uint32_t twice = 2 * (sum % n);
    return int(quotient + (twice > n || (twice == n && quotient % 2 == 1) ? 1 : 0));
}

TDSRecorder::TDSRecorder()
try {
} NV_TRAIL("UDirectSoundRecord.@87-161@: ")

TDSRecorder::~TDSRecorder()
{
    // The thread uses the buffer and the event, so it must have ended before either goes.
    Terminate();
    WaitFor();
    // The buffer goes first: it signals FEvent for as long as it lives.
    FBuffer.reset();
    FCapture.reset();
}

std::string TDSRecorder::FileName() const
{
    std::lock_guard lock(FLock);
    return FFileName;
}

void TDSRecorder::SetFileName(const std::string& Name)
{
    std::lock_guard lock(FLock);
    FFileName = Name;
}

std::string TDSRecorder::OpenFileName() const
{
    std::lock_guard lock(FLock);
    return FOpenFileName;
}

void TDSRecorder::SetOpenFileName(const std::string& Name)
{
    std::lock_guard lock(FLock);
    FOpenFileName = Name;
}

// Clears both names under one lock, so the loop sees no difference and does not try a failed file
// again at the next block.
void TDSRecorder::WithdrawFileName()
{
    std::lock_guard lock(FLock);
    FFileName.clear();
    FOpenFileName.clear();
}

void TDSRecorder::Post(uint32_t Message, uintptr_t WParam, intptr_t LParam)
{
    PostMessage(NotifyWnd, Message, WParam, LParam);
}

void TDSRecorder::Execute()
try {
    const auto self = reinterpret_cast<uintptr_t>(this);
    if (!DirectSoundCaptureCreate)
        return; // the library lacks the entry point: the thread ends unreported
    if (DirectSoundCaptureCreate(DeviceGuid, FCapture) != DS_OK) {
        Post(WM_CAPTURE_ERROR, self, CaptureErrorCreate);
        return;
    }
    FBufferDesc = CaptureBufferDesc{0, CaptureBufferBytes, &WaveFormat, 0};
    if (FCapture->CreateCaptureBuffer(FBufferDesc, FBuffer) != DS_OK) {
        Post(WM_CAPTURE_ERROR, self, CaptureErrorBuffer);
        return;
    }
    // Every block signals the same event at its last byte; with blocks of 1000 bytes the positions
    // would be 999, 1999 and so on.
    for (uint32_t i = 0; i < CaptureBlockCount; ++i)
        FPositions[i] = {i * CaptureBlockBytes + CaptureBlockBytes - 1, &FEvent};
    if (FBuffer->QueryNotify(&FNotify) == DS_OK && FNotify)
        FNotify->SetNotificationPositions(CaptureBlockCount, FPositions.data());
    if (FBuffer->Start(DSCBSTART_LOOPING) != DS_OK) {
        Post(WM_CAPTURE_ERROR, self, CaptureErrorStart);
        return;
    }
    RaisePriority();
    BlockLoop();
} NV_TRAIL("UDirectSoundRecord.@88-273@: ")

void TDSRecorder::BlockLoop()
{
    const auto self = reinterpret_cast<uintptr_t>(this);
    uint32_t readOffset = 0;
    std::vector<uint8_t> scratch(CaptureBufferBytes);
    TCaptureFile file;
    SetOpenFileName("");
    const auto fileFailed = [&] {
        file.Finish();
        WithdrawFileName();
        Post(WM_CAPTURE_ERROR, 0, CaptureErrorFile);
    };

    while (!Terminated()) {
        WaitWhilePaused();
        // Termination may have been asked for during the pause.
        if (Terminated())
            break;
        try {
            if (!FEvent.Wait(CaptureWaitMs))
                continue;
            std::string request;
            bool changed;
            {
                std::lock_guard lock(FLock);
                request = FFileName;
                changed = request != FOpenFileName; // file names: compared as the file system does
            }
            // Opened before the block is read, so that this block is the first in the file.
            if (changed && !file.IsOpen()) {
                if (!request.empty()) {
                    if (file.Create(request, WaveFormat))
                        SetOpenFileName(request);
                    else
                        fileFailed();
                }
                // Keeps the check after the block from closing the file just opened.
                changed = false;
            }

            void* region1 = nullptr;
            void* region2 = nullptr;
            uint32_t length1 = 0;
            uint32_t length2 = 0;
            const int lockResult = FBuffer->Lock(readOffset, CaptureBlockBytes, &region1, &length1, &region2, &length2, 0);
            if (lockResult == DSERR_NODRIVER) {
                FDeviceLost = true;
                break;
            }
            const bool locked = lockResult == DS_OK;
            // Moves on even when the lock failed, skipping that block, to stay in step with the
            // signals.
            readOffset = (readOffset + CaptureBlockBytes) % CaptureBufferBytes;
            if (locked) {
                // The ring holds whole blocks, so a block never wraps: the second region stays unused.
                std::memcpy(scratch.data(), region1, length1);
                // The ring is released before the file write, which works from the copy.
                FBuffer->Unlock(region1, length1, region2, length2);
                if (length1 > 0) {
                    if (!file.IsOpen())
                        Post(WM_CAPTURE_LEVEL, self, BlockLevel(scratch.data(), length1));
                    else if (!file.Write(scratch.data(), length1))
                        fileFailed(); // disk full or an I/O error: keep what is written, sized right
                }
            }

            // The name changed while a file was open: the block just read still ends the old file,
            // and the next round opens the new one. Going from A to B, block 5 closes A and block
            // 6 starts B.
            if (changed) {
                file.Finish();
                SetOpenFileName("");
            }
        } catch (const Exception& e) {
            MessageBox(e.message(), "Ошибка в потоке", MB_OK, nullptr);
        }
    }

    // Read before Finish, which closes the file.
    const bool wasWriting = file.IsOpen();
    file.Finish();
    SetOpenFileName("");
    FBuffer->Stop();
    FNotify = nullptr;
    // A device lost while writing cuts the recording short: the window hears of it once the file is whole.
    if (FDeviceLost && wasWriting)
        Post(WM_CAPTURE_ERROR, self, CaptureErrorLost);
}
