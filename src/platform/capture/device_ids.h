#pragma once
// A capture backend's devices by GUID. A device's GUID is made from its id in the backend (a source's
// name, an endpoint's id), so that the same device keeps its GUID; the ids enumerated so far are kept,
// so that a GUID leads back to its device. Thread-safe: enumeration runs on the window's thread,
// creation on the capture threads.

#include "capture.h"

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <type_traits>

namespace platform {

template <class Id>
class DeviceIds {
public:
    // Two FNV-1a hashes of the id's characters with different starting values.
    static GUID GuidOf(const Id& id)
    {
        using Unit = std::make_unsigned_t<typename Id::value_type>;
        GUID guid;
        uint64_t halves[2] = {0xcbf29ce484222325ull, 0x84222325cbf29ce4ull};
        for (uint64_t& h : halves)
            for (const auto c : id)
                h = (h ^ uint64_t(Unit(c))) * 0x100000001b3ull;
        for (int i = 0; i < 16; ++i)
            guid.bytes[i] = uint8_t(halves[i / 8] >> (8 * (i % 8)));
        return guid;
    }

    // Keeps the id to be found by its GUID, which it returns.
    GUID Remember(const Id& id)
    {
        const GUID guid = GuidOf(id);
        std::lock_guard lock(mutex_);
        ids_[guid.bytes] = id;
        return guid;
    }

    std::optional<Id> Find(const GUID& guid) const
    {
        std::lock_guard lock(mutex_);
        const auto found = ids_.find(guid.bytes);
        if (found == ids_.end())
            return std::nullopt;
        return found->second;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::array<uint8_t, 16>, Id> ids_;
};

} // namespace platform
