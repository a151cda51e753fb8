// A child for the process tests: writes the arguments it received, as the C runtime split them,
// into the file named by its first argument (UTF-8, each followed by a NUL). Exits with 3 when
// CommandLineToArgvW splits its command line differently, else with the number in the environment
// variable ECHO_ARGS_EXIT (0 without it).
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {
std::string Utf8(const wchar_t* text)
{
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n - 1 : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}
} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return 2;
    FILE* out = ::_wfopen(argv[1], L"wb");
    if (!out)
        return 2;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = Utf8(argv[i]);
        std::fwrite(arg.data(), 1, arg.size() + 1, out);
    }
    std::fclose(out);

    int shellCount = 0;
    wchar_t** shell = ::CommandLineToArgvW(::GetCommandLineW(), &shellCount);
    bool same = shell && shellCount == argc;
    for (int i = 1; same && i < argc; ++i)
        same = std::wcscmp(shell[i], argv[i]) == 0;
    ::LocalFree(shell);
    if (!same)
        return 3;
    const wchar_t* code = ::_wgetenv(L"ECHO_ARGS_EXIT");
    return code ? int(std::wcstol(code, nullptr, 10)) : 0;
}
