#include "ErrorLog.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

std::string ErrorLogStamp(const std::tm& t)
{
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d.%02d.%02d %02d:%02d:%02d ", (t.tm_year + 1900) % 10000,
                  (t.tm_mon + 1) % 100, t.tm_mday % 100, t.tm_hour % 100, t.tm_min % 100, t.tm_sec % 100);
    return stamp;
}

TErrorLog::TErrorLog(const std::string& path) : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)) {}

TErrorLog::~TErrorLog()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void TErrorLog::Append(const std::string& message) noexcept
{
    if (fd_ < 0)
        return;
    try {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        const std::string entry = ErrorLogStamp(local) + message + "\r\n";
        // One write keeps an entry whole; what the system refuses is lost.
        [[maybe_unused]] const ssize_t written = ::write(fd_, entry.data(), entry.size());
    } catch (...) {
    }
}
