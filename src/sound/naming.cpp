/*
 * Builds, checks and reserves output file names as plain strings. The path helpers are layered:
 * the folder part decides where an extension may start, and replacing an extension relies on that,
 * so a change to the separator rule reaches the generated names too. Both searches for a free name
 * count upwards until the candidate is not taken; the one for recording devices then creates its
 * files, while the one for converted files leaves that to its caller, as StartMp3 does.
 */
#include "naming.h"

#include "platform/system/exception.h"
#include "platform/files/files.h"
#include "platform/system/localtime.h"
#include "platform/files/mmio.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

bool FileExists(const std::string& name)
{
    return platform::FileExists(name);
}

std::string ExtractFilePath(const std::string& name)
{
    const size_t delimiter = platform::LastDelimiter(name);
    return delimiter == std::string::npos ? std::string() : name.substr(0, delimiter + 1);
}

std::string ExtractFileDir(const std::string& name)
{
    std::string path = ExtractFilePath(name);
    // The separator goes, a drive's ":" stays.
    if (!path.empty() && path.back() != ':' && !platform::IsRootFolder(path))
        path.pop_back();
    return path;
}

std::string ExtractFileExt(const std::string& name)
{
    const size_t dot = name.rfind('.');
    // A dot in the folder part starts no extension: in "a.b/rec" it is at 1 and the path is 4
    // long, so the result is empty.
    if (dot == std::string::npos || dot < ExtractFilePath(name).size())
        return {};
    return name.substr(dot);
}

std::string ChangeFileExt(const std::string& name, const std::string& ext)
{
    // ext may carry more than an extension: "rec.wav" with "-L.wav" keeps 7 - 4 = 3 characters and
    // gives "rec-L.wav". DeviceFileName adds its marks and numbers this way.
    return name.substr(0, name.size() - ExtractFileExt(name).size()) + ext;
}

std::string RecordingFileName(const std::string& text, const std::tm& now, const std::string& recordsDir)
{
    std::string name = text;
    if (name.empty()) {
        char stamp[32];
        // tm_year counts from 1900 and tm_mon from 0, so 124 prints as "24" and 2 as "03".
        std::snprintf(stamp, sizeof stamp, "%02d%02d%02d_%02d%02d%02d", now.tm_year % 100, now.tm_mon + 1,
                      now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
        name = stamp;
    }
    // The two are joined as they are, so recordsDir must end in its own separator.
    if (!platform::StaysWhereTyped(name))
        name = recordsDir + name;
    return ChangeFileExt(name, ".wav");
}

std::tm LocalTimeNow()
{
    return platform::LocalTime(std::time(nullptr));
}

namespace {

// Whether text is UTF-8 as the standard has it: no stray or missing continuation bytes, no longer
// form than needed, no surrogate code points, nothing past U+10FFFF.
bool IsUtf8(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = text[i];
        // The lead byte gives the length of the sequence; 0 marks a byte that cannot lead one.
        const size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        // The mask keeps the lead byte's payload: E2 82 AC starts as 2, becomes 0x82, then 0x20AC.
        char32_t code = length == 1 ? c : c & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const unsigned char next = text[i + k];
            if ((next & 0xC0) != 0x80)
                return false;
            code = code << 6 | (next & 0x3F);
        }
        // The smallest code point each length may hold, indexed by length: C0 80 decodes to 0,
        // below 0x80, and is refused.
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

} // namespace

bool IsValidFileName(const std::string& name)
{
    return IsUtf8(name) && platform::KeepsNameAsWritten(name);
}

std::string DeviceFileName(const std::string& FileName, bool Numbered, const std::vector<std::string>& Marks)
{
    if (!IsValidFileName(FileName))
        return {};
    // The files of a name: itself, or itself with each mark before its extension.
    const auto filesOf = [&](const std::string& name) {
        if (Marks.empty())
            return std::vector{name};
        std::vector<std::string> files;
        for (const std::string& mark : Marks)
            files.push_back(ChangeFileExt(name, mark + ExtractFileExt(name)));
        return files;
    };
    // Taken by a file of any device: a whole one, or the first of a split one.
    const auto taken = [&](const std::string& name) {
        // The "-L" name is checked even without Marks, so that a whole recording never takes the
        // name of a split one.
        return FileExists(name) || FileExists(ChangeFileExt(name, "-L" + ExtractFileExt(name))) ||
               std::ranges::any_of(filesOf(name), FileExists);
    };
    std::string name = FileName;
    if (Numbered || taken(name)) {
        int n = 0;
        do {
            char ext[24];
            std::snprintf(ext, sizeof ext, "_%d.wav", ++n);
            // Built from FileName each time, so the numbers do not pile up: "rec_1.wav", then
            // "rec_2.wav".
            name = ChangeFileExt(FileName, ext);
        } while (taken(name));
    }
    for (const std::string& file : filesOf(name)) {
        platform::mmio::Handle handle = platform::mmio::open(file, platform::mmio::MMIO_CREATE | platform::mmio::MMIO_WRITE);
        if (!handle)
            return {};
        platform::mmio::close(handle);
    }
    // With Marks this is the common name, which itself is not created; only the marked files are.
    return name;
}

std::string UniqueFileName(const std::string& FileName)
try {
    if (FileName.empty() || !FileExists(FileName))
        return FileName;
    const std::string dir = ExtractFilePath(FileName);
    const std::string ext = ExtractFileExt(FileName);
    std::string base = FileName.substr(dir.size(), FileName.size() - dir.size() - ext.size());

    int counter = 0;
    const size_t n = base.size();
    // More than four characters are needed so that something remains before the counter: "_007" is
    // kept whole and continues as "_007_001".
    if (n > 4 && base[n - 4] == '_' &&
        std::all_of(base.end() - 3, base.end(), [](unsigned char c) { return std::isdigit(c); })) {
        counter = std::stoi(base.substr(n - 3));
        base.resize(n - 4);
    }
    std::string candidate;
    do {
        char suffix[16];
        // The increment comes first: a counter of 7 tries "_008", and none tries "_001". Three
        // digits are a minimum, so 999 is followed by "_1000".
        std::snprintf(suffix, sizeof suffix, "_%03d", ++counter);
        candidate = dir + base + suffix + ext;
    } while (FileExists(candidate));
    return candidate;
} NV_TRAIL("UMain.@91-174@: ")
