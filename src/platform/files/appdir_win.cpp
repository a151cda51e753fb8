/*
 * Asks Windows for the executable's path and cuts it after the last backslash.
 */
#include "appdir.h"
#include "platform/system/utf16_win.h"

#include <windows.h>

namespace platform {

std::string AppDir()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (n == 0)
            return {};
        // A result as long as the buffer was cut off, so the buffer doubles (260, 520, ...).
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::string exe = Utf8(path);
    return exe.substr(0, exe.rfind('\\') + 1);
}

} // namespace platform
