#pragma once
// The error log "Error.log": every exception that escapes a handler of the window's thread is
// appended as one entry "YYYY.MM.DD hh:nn:ss " + message + CR LF. The file only ever grows.

#include "platform/files/files.h"

#include <ctime>
#include <string>

// The entry's stamp for a local time, blank included: "2024.03.07 09:05:01 ".
std::string ErrorLogStamp(const std::tm& local);

class TErrorLog {
public:
    // Opens the log for appending, creating an empty one when there is none. When it cannot be
    // opened the log stays closed and entries are dropped.
    explicit TErrorLog(const std::string& path);
    ~TErrorLog();
    TErrorLog(const TErrorLog&) = delete;
    TErrorLog& operator=(const TErrorLog&) = delete;

    bool IsOpen() const { return file_ != platform::NoFile; }
    // Appends one entry stamped with the current local time. Never throws; a refused write loses it.
    void Append(const std::string& message) noexcept;

private:
    platform::NativeFile file_ = platform::NoFile;
};
