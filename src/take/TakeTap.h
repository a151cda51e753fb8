#pragma once
// What a take's files receive, handed on as the capture threads write it: the writer's side of each
// file, so that more can be made of the take while it runs (its sum, its MP3s). A tap is called on
// the capture threads and must never keep them waiting: it takes what it is given and returns.

#include "platform/capture/capture.h"

#include <cstdint>
#include <span>
#include <string>

class TTakeTap {
public:
    virtual ~TTakeTap() = default;
    // The file `path` (of that format) now holds `bytes` of sound from its data byte `at` on, and
    // nothing after them: `at` is where the file ended, except once, when the take's first samples
    // are written anew. Once `settled`, nothing the file holds is written anew any more.
    virtual void Written(const std::string& path, const platform::WAVEFORMATEX& format, uint64_t at,
                         std::span<const uint8_t> bytes, bool settled) = 0;
    // The file is finished: nothing more comes for it.
    virtual void Finished(const std::string& path) = 0;
};
