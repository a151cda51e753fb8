#pragma once
// An ordinary INI profile file: "[Section]" headers and "Key=Value" lines, sections and keys matched
// without regard to case, values read with surrounding blanks and one pair of quotes removed. Writing
// changes only the lines it sets and keeps everything else of the file as it was. The file is read
// and written through the platform's file calls (UTF-16 names on Windows, whatever its code page).

#include <string>
#include <vector>

class TIniFile {
public:
    // Reads the file when it exists; a missing file reads as empty.
    explicit TIniFile(std::string path);

    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    // A value that is not a whole decimal integer reads as def.
    int ReadInteger(const std::string& section, const std::string& key, int def) const;
    bool ReadBool(const std::string& section, const std::string& key, bool def) const; // integer != 0

    // Writes change the lines held; UpdateFile writes them all to the file.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);
    void WriteBool(const std::string& section, const std::string& key, bool value); // "1" or "0"

    // Writes the file whole and on the disk, or leaves it as it was and throws Exception
    // "Unable to write to <path>".
    void UpdateFile() const;

private:
    const std::string* Find(const std::string& section, const std::string& key) const;

    std::string path_;
    std::vector<std::string> lines_;
};
