// Converts the WAV files given on the command line to MP3 as the recorder does after a recording, with
// the given number of encoders at once, and prints the wall time and the files made.
#include "mp3.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PARALLEL BITRATE IN.wav...\n", argv[0]);
        return 2;
    }
    const unsigned parallel = unsigned(std::atoi(argv[1]));
    const int bitRate = std::atoi(argv[2]);
    std::vector<std::string> files(argv + 3, argv + argc);
    const auto start = std::chrono::steady_clock::now();
    ConvertAll(files, bitRate, parallel);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    for (size_t i = 0; i < files.size(); ++i)
        if (files[i] == argv[3 + i])
            return 1; // not converted
    std::printf("%.3f\n", took.count());
    return 0;
}
