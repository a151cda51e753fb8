#pragma once
// Access to the capture library: its two entry points, taken from the process's capture backend once
// at program start. Each is empty when it could not be obtained (no backend, no sound server).

#include "platform/capture/capture.h"

// Enumerates the capture devices (the library's "DirectSoundCaptureEnumerateA").
extern platform::CaptureEnumerateProc DirectSoundCaptureEnumerate;
// Creates the capture object of one device (the library's "DirectSoundCaptureCreate").
extern platform::CaptureCreateProc DirectSoundCaptureCreate;

// At program start, before the first window and after the backend is installed; shows nothing when
// the library is missing.
void LoadDirectSound();
// At program end, after the last capture thread has ended.
void UnloadDirectSound();
