/*
 * Turns a message into a stamped entry and puts it at the end of a log file. The constructor opens
 * the file and keeps the handle for the object's lifetime, Append writes through it, and the
 * destructor closes it.
 */
#include "ErrorLog.h"

#include "platform/system/localtime.h"

#include <cstdio>

std::string ErrorLogStamp(const std::tm& t)
{
    char stamp[32];
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 print as 2024.03.
    std::snprintf(stamp, sizeof stamp, "%04d.%02d.%02d %02d:%02d:%02d ", (t.tm_year + 1900) % 10000,
                  (t.tm_mon + 1) % 100, t.tm_mday % 100, t.tm_hour % 100, t.tm_min % 100, t.tm_sec % 100);
    return stamp;
}

TErrorLog::TErrorLog(const std::string& path)
{
    file_ = platform::OpenNativeFile(path, platform::FileAccess::Write, false);
    if (file_ == platform::NoFile && platform::CreateNewFile(path))
        file_ = platform::OpenNativeFile(path, platform::FileAccess::Write, false);
}

TErrorLog::~TErrorLog()
{
    if (file_ != platform::NoFile)
        platform::CloseFile(file_);
}

void TErrorLog::Append(const std::string& message) noexcept
{
    if (file_ == platform::NoFile)
        return;
    // An exception leaving a noexcept function would end the program, so a failure here costs just
    // the entry.
    try {
        const std::string entry = ErrorLogStamp(platform::LocalTime(std::time(nullptr))) + message + "\r\n";
        // One write at the end keeps an entry whole; what the system refuses is lost.
        const int64_t end = platform::SizeOf(file_);
        if (end >= 0)
            platform::WriteAt(file_, entry.data(), int64_t(entry.size()), end);
    } catch (...) {
    }
}
