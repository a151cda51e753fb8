/*
 * Holds a profile file as a list of lines, and finds and edits values in that list by section and
 * key. The constructor loads the lines. Find is the one lookup behind the reads, and WriteString
 * uses it to choose between replacing a line and adding one. Writes reach the disk only through
 * UpdateFile, so a caller constructs, writes, then updates.
 */
#include "IniFile.h"

#include "platform/system/exception.h"
#include "platform/files/files.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace {

std::string Trim(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    // The last index is inclusive, hence the + 1: " ab " has first 1 and last 2, so two characters
    // are taken.
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

bool SameText(const std::string& a, const std::string& b)
{
    // The four-iterator form also compares lengths, so a prefix does not match. The unsigned char
    // parameters keep bytes above 127 valid arguments for tolower.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

// "[Name]" gives Name; any other line gives nothing.
bool SectionName(const std::string& line, std::string& name)
{
    const std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[' || t.back() != ']')
        return false;
    // Blanks inside the brackets go too: "[ Main ]" gives "Main". On a false return name keeps its
    // former value.
    name = Trim(t.substr(1, t.size() - 2));
    return true;
}

// "Key=Value" of a line that is neither a section nor a comment.
bool KeyOf(const std::string& line, std::string& key)
{
    const std::string t = Trim(line);
    const auto eq = t.find('=');
    if (t.empty() || t[0] == ';' || t[0] == '[' || eq == std::string::npos)
        return false;
    key = Trim(t.substr(0, eq));
    return true;
}

} // namespace

TIniFile::TIniFile(std::string path) : path_(std::move(path))
{
    const platform::NativeFile file = platform::OpenNativeFile(path_, platform::FileAccess::Read, false);
    if (file == platform::NoFile)
        return;
    // A failed size or read counts as 0 bytes, which leaves the object empty, and a short read
    // cuts the text to what arrived.
    std::string text(size_t(std::max<int64_t>(platform::SizeOf(file), 0)), '\0');
    text.resize(size_t(std::max<int64_t>(platform::ReadAt(file, text.data(), int64_t(text.size()), 0), 0)));
    platform::CloseFile(file);
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // getline splits at LF, so a CR LF file leaves a CR on each line.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines_.push_back(line);
    }
}

// Returns the first match, as a pointer into lines_ that holds only until a line is inserted.
// inSection is set anew at each header, so a section that appears twice is searched in both
// places, and keys above the first header are not found.
const std::string* TIniFile::Find(const std::string& section, const std::string& key) const
{
    bool inSection = false;
    std::string name;
    for (const std::string& line : lines_) {
        if (SectionName(line, name))
            inSection = SameText(name, section);
        else if (inSection && KeyOf(line, name) && SameText(name, key))
            return &line;
    }
    return nullptr;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const
{
    const std::string* line = Find(section, key);
    if (!line)
        return def;
    // The value starts after the first '=', where KeyOf ends the key, so "a=b=c" gives "b=c".
    std::string value = Trim(line->substr(line->find('=') + 1));
    // The quotes must be the same at both ends; the size test keeps a lone quote as it is. Blanks
    // inside the quotes survive, since trimming came before.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int def) const
{
    const std::string text = ReadString(section, key, {});
    // from_chars takes a minus but no plus, so a leading plus is stepped over.
    const char* first = text.data() + (text.starts_with('+') ? 1 : 0);
    const char* last = text.data() + text.size();
    int value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // Parsing must use up the whole text: "12px" stops early and gives def, as do an overflowing
    // number and the empty text of a missing key.
    return error == std::errc() && end == last && first != last ? value : def;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    const std::string entry = key + "=" + value;
    if (const std::string* line = Find(section, key)) {
        // Find gives a const pointer, so its distance from the first line serves as the index.
        lines_[line - lines_.data()] = entry;
    } else {
        // A new key goes after the last line of its section, or into a new section at the end.
        std::string name;
        const auto header = std::find_if(lines_.begin(), lines_.end(), [&](const std::string& l) {
            return SectionName(l, name) && SameText(name, section);
        });
        if (header == lines_.end()) {
            lines_.push_back("[" + section + "]");
            lines_.push_back(entry);
        } else {
            // at stays just behind the last non-blank line, so blank lines before the next header
            // remain there. With "[A]", "x=1", "", "[B]" a new key of A goes in at index 2.
            auto at = header + 1;
            for (auto it = header + 1; it != lines_.end() && !SectionName(*it, name); ++it)
                if (!Trim(*it).empty())
                    at = it + 1;
            lines_.insert(at, entry);
        }
    }
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value)
{
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

void TIniFile::UpdateFile() const
{
    std::string text;
    for (const std::string& line : lines_)
        text += line + "\n";
    // Written beside, on the disk, then renamed over, so that neither a failed write nor a power cut
    // leaves a cut-off file.
    const std::string temp = path_ + ".tmp";
    const platform::NativeFile file = platform::OpenNativeFile(temp, platform::FileAccess::Write, true);
    bool written = file != platform::NoFile;
    if (written) {
        written = platform::WriteAt(file, text.data(), int64_t(text.size()), 0) == int64_t(text.size()) &&
                  platform::FlushFile(file);
        // CloseFile stands left of the && so that the handle is closed even after a failed write.
        written = platform::CloseFile(file) && written;
    }
    if (!written || !platform::RenameFile(temp, path_)) {
        platform::RemoveFile(temp);
        throw Exception("Unable to write to " + path_);
    }
}
