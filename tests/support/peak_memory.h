#pragma once
// The most heap memory the program held at once, above what it held when a PeakMemory began, while it
// lives. Known in the sanitizer builds, whose allocator reports every allocation and release to a
// hook; elsewhere Peak() knows nothing.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define NV_PEAK_MEMORY 1
#include <cstddef>
// The sanitizers' allocator interface (sanitizer/allocator_interface.h, which not every compiler ships).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
int __sanitizer_get_ownership(const volatile void* p);
size_t __sanitizer_get_allocated_size(const volatile void* p);
}
#endif

namespace testsupport {

class PeakMemory {
public:
    PeakMemory()
    {
#ifdef NV_PEAK_MEMORY
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(&Allocated, &Freed) != 0;
        if (!installed)
            return;
        held() = 0;
        peak() = 0;
        counting() = true;
#endif
    }
    ~PeakMemory() { counting() = false; }
    PeakMemory(const PeakMemory&) = delete;
    PeakMemory& operator=(const PeakMemory&) = delete;

    // Bytes; none when this build cannot tell.
    std::optional<int64_t> Peak() const
    {
        if (!counting())
            return std::nullopt;
        return peak().load();
    }

private:
    static std::atomic<bool>& counting()
    {
        static std::atomic<bool> value{false};
        return value;
    }
    static std::atomic<int64_t>& held()
    {
        static std::atomic<int64_t> value{0};
        return value;
    }
    static std::atomic<int64_t>& peak()
    {
        static std::atomic<int64_t> value{0};
        return value;
    }

#ifdef NV_PEAK_MEMORY
    static void Allocated(const volatile void*, size_t bytes)
    {
        if (!counting())
            return;
        const int64_t now = held() += int64_t(bytes);
        int64_t before = peak();
        while (now > before && !peak().compare_exchange_weak(before, now)) {
        }
    }
    static void Freed(const volatile void* p)
    {
        if (counting() && __sanitizer_get_ownership(p))
            held() -= int64_t(__sanitizer_get_allocated_size(p));
    }
#endif
};

} // namespace testsupport
