#pragma once
// The local time of an instant, safe to call from any thread.

#include <ctime>

namespace platform {

inline std::tm LocalTime(std::time_t t)
{
    std::tm local{};
#ifdef _WIN32
    ::localtime_s(&local, &t);
#else
    ::localtime_r(&t, &local);
#endif
    return local;
}

} // namespace platform
