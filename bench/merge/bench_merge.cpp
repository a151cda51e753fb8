// Merges the WAV files given on the command line into the first one named, as the recorder does
// after a recording, and prints the merge's wall time and the process's peak memory.
#include "merge.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUT.wav IN.wav...\n", argv[0]);
        return 2;
    }
    const std::vector<std::string> inputs(argv + 2, argv + argc);
    const auto start = std::chrono::steady_clock::now();
    const std::string result = MergeFiles(inputs, argv[1], false);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (result.empty())
        return 1;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("merge: %.3f s, peak memory %ld KiB\n", took.count(), usage.ru_maxrss);
    return 0;
}
