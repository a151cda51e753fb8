#!/usr/bin/env bash
# The device manager's Refresh on a private sound server with 2 and with 16 sources: without change
# (runs every 2 s on the window's thread; target 5 ms or less with 16 sources) and with a rebuild of
# every device (target 20 ms or less on the window's thread, median, with 16). What 32 sources cost
# while nothing is recorded: the devices alone (target under 5 % of one core), and the program with its
# window open.
set -euo pipefail
bench=${BUILD_DIR:?}/bench/devices/bench_devices
[ -x "$bench" ] || { echo "no $bench: build the target bench_devices first" >&2; exit 1; }
root=$(cd "$(dirname "$0")/../.." && pwd)
dir=$(mktemp -d)
trap '"$root/scripts/sound-server" stop "$dir" >/dev/null; rm -rf "$dir"' EXIT
"$root/scripts/sound-server" start "$dir" >/dev/null
export PULSE_SERVER=unix:$dir/native

# Two sources: the monitors of the two tone feeds (the tone sources and the playback sink go).
for module in $(pactl list short modules | awk '/module-remap-source|sink_name=playback/ { print $1 }'); do
  pactl unload-module "$module"
done
"$bench" 2
"$bench" 16
"$bench" idle 32 "$(cat "$dir/pid")"

# The program itself with 32 sources, its window open (offscreen) and nothing recorded, measured from
# outside over 20 s (target: the whole process under 3 % of one core): its share of one core from
# /proc, its threads, and its wake-ups (the times one of its threads blocked, all threads together)
# per second. It runs from a folder of its own, where it keeps its settings.
program=$BUILD_DIR/src/app/norvane
[ -x "$program" ] || { echo "no $program: the window's figure needs the target norvane" >&2; exit 1; }
for n in $(seq "$(pactl list short sources | wc -l)" 31); do
  pactl load-module module-null-source source_name=idle$n description=Idle_$n >/dev/null
done
mkdir "$dir/program"
cp "$program" "$dir/program/"
QT_QPA_PLATFORM=offscreen "$dir/program/norvane" >/dev/null 2>&1 &
pid=$!
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
wake_ups() { cat /proc/"$pid"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ { n += $2 } END { print n }'; }
seconds=20
sleep 4 # the devices built and capturing
before=$(cpu_ticks) woken=$(wake_ups)
sleep "$seconds"
after=$(cpu_ticks) woken=$(($(wake_ups) - woken))
threads=$(ls "/proc/$pid/task" | wc -l)
kill "$pid"
wait "$pid" || true
awk -v ticks=$((after - before)) -v hz="$(getconf CLK_TCK)" -v threads="$threads" -v s="$seconds" -v woken="$woken" \
  'BEGIN { printf "32 sources idle, the window open, %d s: %.1f %% of one core, %d threads, %.0f wake-ups per second\n", s, 100 * ticks / hz / s, threads, woken / s }'
