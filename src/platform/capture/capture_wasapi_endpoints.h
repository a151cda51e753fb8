#pragma once
// The capture endpoints of Windows (IMMDeviceEnumerator, eCapture, active ones only) as both Windows
// backends see them: the capture list and the mixer list name each endpoint alike, and a device's id
// comes from its endpoint id, so it stays the same while the endpoint exists. Also the small COM
// helpers both use. Windows's own headers come after ours in every file: they define some of our
// names (WAVE_FORMAT_PCM, MMSYSERR_NOERROR, WM_USER) as macros.

#include "capture.h" // GUID
#include "platform/system/utf16_win.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct IMMDevice;

namespace platform {

// Initialises COM on the calling thread for the object's life (multithreaded; a thread that chose a
// model already keeps it).
class ComScope {
public:
    ComScope();
    ~ComScope();
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    bool initialized_;
};

// An owned COM interface pointer.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr() { Reset(); }
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept
    {
        if (this != &other) {
            Reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;

    T* operator->() const { return p_; }
    T* Get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For a call that hands out an interface: releases the old one first.
    T** Out()
    {
        Reset();
        return &p_;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }
    void Reset()
    {
        if (p_)
            std::exchange(p_, nullptr)->Release();
    }

private:
    T* p_ = nullptr;
};

struct CaptureEndpoint {
    std::wstring id;         // the endpoint id (IMMDevice::GetId)
    std::string description; // its friendly name
    std::string name;        // as the device lists show it: numbered when endpoints share a description
    uint32_t formFactor = 0; // PKEY_AudioEndpoint_FormFactor (EndpointFormFactor)
};

// The active capture endpoints, in the order Windows lists them; empty when none can be listed.
std::vector<CaptureEndpoint> ListCaptureEndpoints();
// The endpoint with that id, while it is active.
ComPtr<IMMDevice> OpenCaptureEndpoint(const std::wstring& id);
// The clock domain of an endpoint (see capture.h): the audio adapter it belongs to, when the endpoint
// names one; else its container (the physical device), unless that is the computer itself, whose
// built-in adapters run on clocks of their own; else empty.
std::string ClockDomainOfEndpoint(IMMDevice* endpoint);

} // namespace platform
