#include "process.h"
#include "process_win.h"
#include "utf16_win.h"

#include <windows.h>

#include <algorithm>
#include <utility>

namespace platform {

namespace {

// One argument as the C runtime and CommandLineToArgvW split a command line: in double quotes, a
// quote inside escaped with a backslash, and the backslashes before a quote (or before the closing
// quote) doubled. Characters that only a command shell treats specially (%, ^, &, |, <, >) need
// nothing: no shell reads this line.
std::wstring Quote(const std::wstring& arg)
{
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

} // namespace

std::wstring CommandLine(const std::vector<std::string>& args)
{
    // The program's own name is split by simpler rules (up to the next quote, no escapes); a path
    // cannot hold a quote, so quoting it whole is enough.
    std::wstring line = L"\"" + Utf16(args[0]) + L"\"";
    for (size_t i = 1; i < args.size(); ++i)
        line += L" " + Quote(Utf16(args[i]));
    return line;
}

std::unique_ptr<Process> Process::Start(const std::vector<std::string>& args, bool fed)
{
    if (args.empty())
        return nullptr;
    std::wstring line = CommandLine(args);

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE null = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                      OPEN_EXISTING, 0, nullptr);
    if (null == INVALID_HANDLE_VALUE)
        return nullptr;
    // A fed child reads the pipe's one end; the other stays ours alone.
    HANDLE childInput = null, input = INVALID_HANDLE_VALUE;
    if (fed && (!::CreatePipe(&childInput, &input, &inherit, 1 << 16) ||
                !::SetHandleInformation(input, HANDLE_FLAG_INHERIT, 0))) {
        if (childInput != null) {
            ::CloseHandle(childInput);
            ::CloseHandle(input);
        }
        ::CloseHandle(null);
        return nullptr;
    }
    // Only the null device (and a fed child's input) is handed down: the child inherits none of our
    // other handles.
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> attributeBuffer(size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributeBuffer.data());
    HANDLE inherited[] = {null, childInput};
    const bool listed = ::InitializeProcThreadAttributeList(attributes, 1, 0, &size) &&
                        ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                                    (fed ? 2 : 1) * sizeof(HANDLE), nullptr, nullptr);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    startup.StartupInfo.wShowWindow = SW_HIDE;
    startup.StartupInfo.hStdInput = childInput;
    startup.StartupInfo.hStdOutput = null;
    startup.StartupInfo.hStdError = null;
    startup.lpAttributeList = listed ? attributes : nullptr;
    PROCESS_INFORMATION info{};
    const BOOL started = listed && ::CreateProcessW(Utf16(args[0]).c_str(), line.data(), nullptr, nullptr, TRUE,
                                                    CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                                                    &startup.StartupInfo, &info);
    if (listed)
        ::DeleteProcThreadAttributeList(attributes);
    ::CloseHandle(null);
    if (fed)
        ::CloseHandle(childInput);
    if (!started) {
        if (fed)
            ::CloseHandle(input);
        return nullptr;
    }
    ::CloseHandle(info.hThread);
    return std::unique_ptr<Process>(new Process(reinterpret_cast<intptr_t>(info.hProcess),
                                                fed ? reinterpret_cast<intptr_t>(input) : -1));
}

Process::~Process()
{
    CloseInput();
    ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool Process::WriteInput(const void* data, size_t bytes)
{
    const auto* at = static_cast<const char*>(data);
    while (input_ != -1 && bytes > 0) {
        DWORD written = 0;
        const DWORD n = DWORD(std::min<size_t>(bytes, 1 << 20));
        if (!::WriteFile(reinterpret_cast<HANDLE>(input_), at, n, &written, nullptr) || written == 0)
            return false;
        at += written;
        bytes -= written;
    }
    return input_ != -1;
}

void Process::CloseInput()
{
    if (input_ != -1)
        ::CloseHandle(reinterpret_cast<HANDLE>(std::exchange(input_, -1)));
}

void Process::Kill()
{
    if (ExitCode() == STILL_ACTIVE)
        ::TerminateProcess(reinterpret_cast<HANDLE>(handle_), 128 + 9);
}

int Process::ExitCode()
{
    if (exitCode_ != STILL_ACTIVE)
        return exitCode_;
    DWORD code = 0;
    if (!::GetExitCodeProcess(reinterpret_cast<HANDLE>(handle_), &code))
        exitCode_ = -1;
    else if (code != STILL_ACTIVE || ::WaitForSingleObject(reinterpret_cast<HANDLE>(handle_), 0) == WAIT_OBJECT_0)
        exitCode_ = int(code); // a program that ends with 259 itself is told apart by its handle
    return exitCode_;
}

std::string ProgramFileName(const std::string& name)
{
    return name + ".exe";
}

std::vector<std::string> PathFolders()
{
    const DWORD n = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
    std::wstring path(n, L'\0');
    path.resize(::GetEnvironmentVariableW(L"PATH", path.data(), n));
    const std::string dirs = Utf8(path);
    std::vector<std::string> folders;
    for (size_t start = 0; start < dirs.size();) {
        size_t end = dirs.find(';', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (dir.size() >= 2 && dir.front() == '"' && dir.back() == '"')
            dir = dir.substr(1, dir.size() - 2);
        while (dir.size() > 1 && dir.back() == '\\' && dir[dir.size() - 2] != ':')
            dir.pop_back();
        if (!dir.empty())
            folders.push_back(dir);
        start = end + 1;
    }
    return folders;
}

} // namespace platform
