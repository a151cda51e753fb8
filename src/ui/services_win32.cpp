// The application and the window-facing services with Win32: the common controls, the message loop
// (with the dialog keys: Tab moves the focus), message boxes, the message pump and the screen.
#include "application.h"

#include "platform/system/language.h"
#include "platform/system/msgbox.h"
#include "platform/system/pump.h"

// The engine's names that the system's headers define as macros, taken before those headers come.
namespace {
constexpr int Answered = platform::IDOK;
}

#include "native_win32.h"

#include <commctrl.h>
#include <objbase.h>

#include <algorithm>
#include <chrono>
#include <functional>

namespace ui {

namespace {

// Handles one waiting message; false when there is none.
// The time stamp of the input message being handled, 0 while none is.
int64_t inputTime = 0;

bool IsInput(UINT message)
{
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) || (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}

// Hands one message to its window; an input message's time is InputTime() meanwhile.
void Dispatch(MSG& msg)
{
    const int64_t outer = inputTime;
    if (IsInput(msg.message))
        inputTime = std::max<int64_t>(msg.time, 1);
    HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    if (!DispatchLetterKey(msg) && (!root || !IsDialogMessageW(root, &msg))) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    inputTime = outer;
}

bool HandleOne()
{
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        return false;
    if (msg.message == WM_QUIT) {
        PostQuitMessage(int(msg.wParam)); // for the loop that waits for it
        return false;
    }
    Dispatch(msg);
    return true;
}

// A box blocks only the thread that asks for it: on the window's thread it is modal to the window;
// a capture thread's box has no owner, so that the window goes on working while that thread waits.
class TWin32MessageBoxes : public platform::MessageBoxService {
public:
    explicit TWin32MessageBoxes(DWORD windowThread) : windowThread_(windowThread) {}
    int show(const std::string& text, const std::string& caption, unsigned flags, platform::WindowHandle owner) override
    {
        HWND parent = GetCurrentThreadId() == windowThread_ ? WindowOf(dynamic_cast<TForm*>(owner)) : nullptr;
        MessageBoxW(parent, Wide(text).c_str(), Wide(caption).c_str(), flags | (parent ? 0 : MB_SETFOREGROUND));
        return Answered;
    }

private:
    DWORD windowThread_;
};

} // namespace

struct TApplication::TImpl {
    // The window's thread is a single-threaded apartment, as the file dialog and the shell ask.
    const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    ~TImpl()
    {
        if (com)
            CoUninitialize();
    }
};

TApplication::TApplication(int&, char**) : impl_(std::make_unique<TImpl>())
{
    // Every monitor's own DPI (Windows 10 1703 on; the manifest says the same for those before).
    using SetContext = BOOL(WINAPI*)(HANDLE);
    if (auto set = reinterpret_cast<SetContext>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext"))))
        set(HANDLE(-4)); // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS | ICC_TAB_CLASSES};
    InitCommonControlsEx(&icc);
    SetThreadLocale(platform::Language() == "ru" ? MAKELCID(MAKELANGID(LANG_RUSSIAN, SUBLANG_RUSSIAN_RUSSIA), SORT_DEFAULT)
                                                 : MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT));
}

TApplication::~TApplication() = default;

int TApplication::Run()
{
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0)
        Dispatch(msg);
    return int(msg.wParam);
}

void TApplication::ProcessMessages(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        while (HandleOne()) {
        }
        if (std::chrono::steady_clock::now() < end)
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_ALLINPUT);
    } while (std::chrono::steady_clock::now() < end);
}

int64_t InputTime()
{
    return inputTime;
}

int DoubleClickTime()
{
    return int(GetDoubleClickTime());
}

int ScreenWidth()
{
    return GetSystemMetrics(SM_CXSCREEN);
}

int ScreenHeight()
{
    return GetSystemMetrics(SM_CYSCREEN);
}

struct TWindowServices::TImpl {
    TWin32MessageBoxes boxes{GetCurrentThreadId()};
    platform::MessageBoxService* previousBoxes = nullptr;
    std::function<void()> previousPump;
};

TWindowServices::TWindowServices() : impl_(std::make_unique<TImpl>())
{
    impl_->previousBoxes = platform::SetMessageBoxService(&impl_->boxes);
    impl_->previousPump = platform::SetMessagePump([] { TApplication::ProcessMessages(); });
}

TWindowServices::~TWindowServices()
{
    platform::SetMessagePump(std::move(impl_->previousPump));
    platform::SetMessageBoxService(impl_->previousBoxes);
}

} // namespace ui
