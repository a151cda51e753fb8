// bench_wide SECONDS PARECORD_SHARE: the window on the sound server of PULSE_SERVER, offscreen, records
// "Monitor of Wide32" (an interface of 32 inputs, kept "раздельно" at 48 kHz / 24 bits by the
// program's settings) alone for SECONDS, run by its own message loop as the program runs it. It prints
// the share of one core this process uses while recording, less what the window uses with the same
// devices while nothing is recorded, against PARECORD_SHARE (what parecord took to record the same
// device into one file; target: at most three times that), and checks the take: 32 files of one
// length. The records go to the program's folder (its Records folder), where it keeps its settings.
#include "UDevicePanel.h"
#include "UMain.h"
#include "run_program.h"

#include "platform/files/appdir.h"

#include "../support/usage.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

using namespace bench;

namespace {

constexpr const char* Device = "Monitor of Wide32";
constexpr int Inputs = 32;

// The take's files: as many as the inputs, and all of one size.
bool CheckFiles()
{
    std::set<uintmax_t> sizes;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(platform::AppDir() + "/Records"))
        if (entry.path().extension() == ".wav") {
            sizes.insert(entry.file_size());
            ++files;
        }
    if (files != Inputs || sizes.size() != 1) {
        std::fprintf(stderr, "bench_wide: %d files of %zu sizes, not %d of one\n", files, sizes.size(), Inputs);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    const double parecord = argc > 2 ? std::atof(argv[2]) : 0;
    constexpr int Settle = 3000, Idle = 10000; // ms
    Usage idleFrom, idleTo, from;
    int result = 1;
    RunProgram(argc, argv, [&](TfrmMain& main) {
        QTimer::singleShot(Settle, [&] { idleFrom = Measure(); });
        QTimer::singleShot(Settle + Idle, [&] {
            idleTo = Measure();
            for (const auto& panel : main.DevicePanels)
                panel->DeviceBox->SetChecked(panel->Caption == Device);
            main.edtFileName->SetText("wide");
            main.btnRecord->Click();
            if (main.State != stRecording) {
                std::fprintf(stderr, "bench_wide: %s did not start recording\n", Device);
                QCoreApplication::quit();
                return;
            }
            from = Measure();
            QTimer::singleShot(seconds * 1000, [&] {
                const Usage to = Measure();
                main.btnStopRecord->Click();
                const double recording = Share(from, to), idle = Share(idleFrom, idleTo);
                const double cost = recording - idle;
                std::printf("%d inputs split at 48 kHz / 24 bits for %d s: %.2f %% of one core, the window with "
                            "its devices idle %.2f %%, so the recording %.2f %%; parecord into one file %.2f %% "
                            "(target: at most three times that, %.2f %%)%s\n",
                            Inputs, seconds, recording, idle, cost, parecord, 3 * parecord,
                            cost <= 3 * parecord ? "" : ": MISSED");
                result = CheckFiles() ? 0 : 1;
                QCoreApplication::quit();
            });
        });
    });
    return result;
}
