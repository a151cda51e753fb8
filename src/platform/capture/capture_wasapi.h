#pragma once
// The Windows capture backend: every active capture endpoint is a capture device, captured with WASAPI
// in shared mode (see capture_wasapi.cpp).

#include "capture.h"

namespace platform {

// The backend the Windows program uses.
CaptureBackend& WasapiCaptureBackend();

} // namespace platform
