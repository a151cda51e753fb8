// bench_record SECONDS: the window on the sound server of PULSE_SERVER, offscreen, records its two tone
// devices ("Tone 440 Hz" and "Tone 1000 Hz") into separate files with "Конвертировать в mp3" for
// SECONDS, run by its own message loop as the program runs it. It prints the share of one core that
// this process and its encoders (lame, read from /proc) use while recording, per device, against
// what the window uses with the same devices while nothing is recorded. The records go to the
// program's folder (its Records folder), where it keeps its settings too.
#include "UDevicePanel.h"
#include "UMain.h"
#include "run_program.h"

#include "../support/usage.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

using namespace bench;

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    constexpr int Settle = 3000, Idle = 10000; // ms
    Usage idleFrom, idleTo, from;
    std::function<void()> begin;
    int result = 1;
    RunProgram(argc, argv, [&](TfrmMain& main) {
        QTimer::singleShot(Settle, [&] { idleFrom = Measure(); });
        QTimer::singleShot(Settle + Idle, [&] {
            idleTo = Measure();
            int ticked = 0;
            for (const auto& panel : main.DevicePanels)
                if (panel->Caption == "Tone 440 Hz" || panel->Caption == "Tone 1000 Hz") {
                    panel->DeviceBox->SetChecked(true);
                    ++ticked;
                }
            main.rbMultiplyFiles->SetChecked(true);
            main.cbMp3->SetChecked(true);
            main.edtFileName->SetText("bench");
            main.btnRecord->Click();
            if (ticked != 2 || main.State != stRecording) {
                std::fprintf(stderr, "bench_record: the two tone devices did not start recording\n");
                QCoreApplication::quit();
            }
        });
        // Measured from when both encoders run (they start with the take's first settled samples).
        begin = [&] {
            from = Measure();
            if (from.encoders == 2) {
                QTimer::singleShot(seconds * 1000, [&] {
                    const Usage to = Measure();
                    main.btnStopRecord->Click();
                    if (to.encoders != 2) {
                        std::fprintf(stderr, "bench_record: %d encoders at the end, not 2\n", to.encoders);
                    } else {
                        std::printf("two devices recorded for %d s with MP3 made while recording: %.2f %% of one "
                                    "core per device, this process and its encoders (target under 5 %%); the "
                                    "window with them idle: %.2f %% for both\n",
                                    seconds, Share(from, to) / 2, Share(idleFrom, idleTo));
                        result = 0;
                    }
                    QCoreApplication::quit();
                });
            } else if (std::chrono::duration<double>(Clock::now() - idleTo.at).count() < 20) {
                QTimer::singleShot(100, begin);
            } else {
                std::fprintf(stderr, "bench_record: %d encoders run, not 2\n", from.encoders);
                QCoreApplication::quit();
            }
        };
        QTimer::singleShot(2 * Settle + Idle, begin);
    });
    return result;
}
