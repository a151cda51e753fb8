// bench_meters SECONDS: the window, shown on the X server of DISPLAY, on the sound server of
// PULSE_SERVER whose devices all deliver sound, run by its own message loop as the program runs it.
// It measures this process's share of one core over SECONDS with every device idle and its meter
// moving, then ticks every device and measures the same time with them idle and
// ticked, then recording into separate files, with the meters' timer stopped and running; it
// prints the shares, what recording costs beyond the ticked devices idle, and what the meters cost
// while recording. The records go to the program's folder.
#include "UDevicePanel.h"
#include "UMain.h"
#include "run_program.h"

#include "../support/usage.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

using namespace bench;

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    constexpr int Settle = 4000; // ms: every device built and capturing, or a take settled
    Usage from;
    double idle = 0, ticked = 0;
    int devices = 0, result = 1;
    double unmetered = 0;
    std::function<void()> measureIdle, tick, measureTicked, record, measureRecording, measureUnmetered;
    RunProgram(argc, argv, [&](TfrmMain& main) {
        const auto after = [](int ms, const std::function<void()>& step) { QTimer::singleShot(ms, step); };
        measureIdle = [&] {
            from = Measure();
            after(seconds * 1000, tick);
        };
        tick = [&] {
            idle = Share(from, Measure());
            for (const auto& panel : main.DevicePanels) {
                panel->DeviceBox->SetChecked(true);
                ++devices;
            }
            main.cbDeviceNameClick();
            main.rbMultiplyFiles->SetChecked(true);
            main.cbMp3->SetChecked(false);
            main.edtFileName->SetText("bench");
            after(Settle, measureTicked);
        };
        measureTicked = [&] {
            from = Measure();
            after(seconds * 1000, record);
        };
        record = [&] {
            ticked = Share(from, Measure());
            main.btnRecord->Click();
            if (main.State != stRecording) {
                std::fprintf(stderr, "bench_meters: the %d devices did not start recording\n", devices);
                QCoreApplication::quit();
                return;
            }
            // Settled for twice as long (the take's start is fixed once every device has delivered), then
            // first without the meters, then with them.
            after(2 * Settle, [&] {
                main.tmrLevels->SetEnabled(false);
                from = Measure();
                after(seconds * 1000, measureUnmetered);
            });
        };
        measureUnmetered = [&] {
            unmetered = Share(from, Measure());
            main.tmrLevels->SetEnabled(true);
            from = Measure();
            after(seconds * 1000, measureRecording);
        };
        measureRecording = [&] {
            const double recording = Share(from, Measure());
            main.btnStopRecord->Click();
            std::printf("%zu devices, the window shown, %d s each: idle %.2f %% of one core (target under 3 %%); "
                        "%d ticked, idle %.2f %%; recording %.2f %%, %.2f %% more than ticked and idle "
                        "(target at most 1 %%); recording without the meters %.2f %%: the meters %.2f %%\n",
                        main.DevicePanels.size(), seconds, idle, devices, ticked, recording, recording - ticked,
                        unmetered, recording - unmetered);
            result = 0;
            QCoreApplication::quit();
        };
        after(Settle, measureIdle);
    });
    return result;
}
