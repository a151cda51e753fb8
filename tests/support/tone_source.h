#pragma once
// A source of the private sound server made for one test: a null sink of its own in the format asked
// for (float samples, several channels, on a channel map of the server's naming such as
// "front-left,front-right,rear-left,rear-right" or "aux0,aux1"), fed for as long as the object lives by a
// tone generator (sox into pacat, on the same map) that plays one tone on each channel; its monitor,
// "Monitor of <description>", is the source to record.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testsupport {

class ToneSource {
public:
    // format: as pacat and the null sink name it (float32le, s16le, ...); hz: one tone per channel;
    // map: the channels' names, empty for the server's default map of that many.
    ToneSource(const std::string& name, const std::string& description, const std::string& format, unsigned rate,
               const std::vector<double>& hz, const std::string& map = "")
    {
        const std::string sampleFormat = "rate=" + std::to_string(rate) + " channels=" + std::to_string(hz.size()) +
                                         " format=" + format + (map.empty() ? "" : " channel_map=" + map);
        module_ = Pactl("load-module module-null-sink sink_name=" + name + " " + sampleFormat +
                        " sink_properties=device.description=" + description);
        EXPECT_NE(std::atoi(module_.c_str()), 0) << "the null sink was not made: " << module_;
        // PipeWire lists the sink's monitor a moment after the module is loaded.
        bool listed = false;
        for (int i = 0; i < 50 && !listed; ++i) {
            listed = Pactl("list short sources").find(name + ".monitor") != std::string::npos;
            if (!listed)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_TRUE(listed) << name << ".monitor is not listed";
        std::string tones;
        for (const double f : hz)
            tones += " sine " + std::to_string(f);
        const bool floats = format.rfind("float", 0) == 0;
        const std::string script =
            "renice -n -11 $$ >/dev/null 2>&1; sox -q -n -r " + std::to_string(rate) + " -c " + std::to_string(hz.size()) +
            (floats ? " -b 32 -e floating-point" : " -b 16 -e signed-integer") + " -t raw - synth 600" + tones +
            " vol 0.5 | pacat --playback --raw --rate=" + std::to_string(rate) + " --channels=" +
            std::to_string(hz.size()) + " --format=" + format + (map.empty() ? "" : " --channel-map=" + map) +
            " --latency-msec=300 --device=" + name;
        // A loaded machine's player must not run dry, which is silence: it asks for a deep buffer (the
        // server caps it at a few of its periods) and, where it may, for the priority a desktop gives
        // its sound.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP); // a group of its own, ended as one
        posix_spawnattr_setpgroup(&attributes, 0);
        const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
        EXPECT_EQ(posix_spawn(&player_, "/bin/sh", nullptr, &attributes, const_cast<char**>(argv), environ), 0);
        posix_spawnattr_destroy(&attributes);
        EXPECT_TRUE(AwaitPlayer(name)) << "the tone generator does not play into " << name;
    }
    ~ToneSource()
    {
        if (player_ > 0) {
            kill(-player_, SIGTERM);
            waitpid(player_, nullptr, 0);
        }
        Pactl("unload-module " + std::to_string(std::atoi(module_.c_str())));
    }
    ToneSource(const ToneSource&) = delete;
    ToneSource& operator=(const ToneSource&) = delete;

    // What a pactl command prints.
    static std::string Pactl(const std::string& arguments)
    {
        std::string out;
        if (FILE* pipe = popen(("pactl " + arguments + " 2>&1").c_str(), "r")) {
            char buffer[256];
            while (std::fgets(buffer, sizeof buffer, pipe))
                out += buffer;
            pclose(pipe);
        }
        return out;
    }

private:
    // Waits until the tone generator's stream plays into the sink: until then its monitor is silent.
    static bool AwaitPlayer(const std::string& name)
    {
        std::string sink; // the sink's index, the second column of its players' lines
        for (const std::string& line : Lines(Pactl("list short sinks")))
            if (line.find("\t" + name + "\t") != std::string::npos)
                sink = line.substr(0, line.find('\t'));
        for (int i = 0; i < 100 && !sink.empty(); ++i) {
            for (const std::string& line : Lines(Pactl("list short sink-inputs")))
                if (line.find('\t') != std::string::npos && line.substr(line.find('\t') + 1).rfind(sink + "\t", 0) == 0)
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        for (size_t at = 0; at < text.size();) {
            const size_t end = std::min(text.find('\n', at), text.size());
            lines.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return lines;
    }

    std::string module_;
    pid_t player_ = 0;
};

} // namespace testsupport
