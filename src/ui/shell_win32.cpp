// The desktop shell with Win32: the shell's default verb for folders, pages and addresses, and
// programs started with their arguments quoted as the C runtime reads them.
#include "shell.h"

#include "native_win32.h"

#include <shellapi.h>

namespace {

// One argument as CommandLineToArgvW reads it back.
std::wstring Quoted(const std::wstring& arg)
{
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos)
        return arg;
    std::wstring q = L"\"";
    size_t slashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        q.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        q += c;
    }
    q.append(slashes * 2, L'\\');
    return q + L"\"";
}

class TWin32Shell : public TShell {
public:
    void Open(const std::string& target) override
    {
        if (target.empty())
            return;
        std::wstring w = ui::Wide(target);
        // A local page with an anchor opens as a file URL, which keeps the anchor; a folder or a file
        // that is there opens as it is, "#" in its name and all.
        if (w.find(L'#') != std::wstring::npos && w.find(L"://") == std::wstring::npos &&
            GetFileAttributesW(w.c_str()) == INVALID_FILE_ATTRIBUTES)
            w = L"file:///" + w;
        ShellExecuteW(nullptr, nullptr, w.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
    bool Start(const std::string& program, const std::vector<std::string>& args, const std::string& workDir) override
    {
        std::wstring line = Quoted(ui::Wide(program));
        for (const std::string& a : args)
            line += L" " + Quoted(ui::Wide(a));
        const std::wstring dir = ui::Wide(workDir);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.empty() ? nullptr : dir.c_str(),
                            &si, &pi))
            return false;
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        return true;
    }
};

} // namespace

std::unique_ptr<TShell> SystemShell()
{
    return std::make_unique<TWin32Shell>();
}
