/*
 * Holds the capture library's two entry points in globals, which one call fills and another
 * empties.
 */
#include "DirectSound.h"

#include "platform/system/exception.h"

platform::CaptureEnumerateProc DirectSoundCaptureEnumerate;
platform::CaptureCreateProc DirectSoundCaptureCreate;

void LoadDirectSound()
try {
    platform::CaptureLibrary library = platform::LoadCaptureLibrary();
    // The local library ends with this function, so its entry points are moved out.
    DirectSoundCaptureEnumerate = std::move(library.Enumerate);
    DirectSoundCaptureCreate = std::move(library.Create);
} NV_TRAIL("DirectSound.@41-141@: ")

void UnloadDirectSound()
try {
    // Back to the empty state that also stands for no backend.
    DirectSoundCaptureEnumerate = nullptr;
    DirectSoundCaptureCreate = nullptr;
} NV_TRAIL("DirectSound.@42-143@: ")
