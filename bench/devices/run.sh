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
# /proc (the time its threads ran), its threads, and its wake-ups (the times one of its threads
# blocked) per second, all threads together and by kind. It runs from a folder of its own, where it
# keeps its settings.
program=$BUILD_DIR/src/app/norvane
[ -x "$program" ] || { echo "no $program: the window's figure needs the target norvane" >&2; exit 1; }
for n in $(seq "$(pactl list short sources | wc -l)" 31); do
  pactl load-module module-null-source source_name=idle$n description=Idle_$n >/dev/null
done
mkdir "$dir/program"
cp "$program" "$dir/program/"
QT_QPA_PLATFORM=offscreen "$dir/program/norvane" >/dev/null 2>&1 &
pid=$!
# Each thread's time on a core (schedstat, in ns) and its wake-ups, by kind of thread: the window's,
# libpulse's main loop, the capture threads, the rest.
threads() {
  for t in /proc/"$pid"/task/*; do
    echo "${t##*/} $(tr ' ' _ <"$t/comm") $(cut -d' ' -f1 "$t/schedstat") $(awk '/^voluntary_ctxt_switches/ { print $2 }' "$t/status")"
  done | sort
}
seconds=20
sleep 4 # the devices built and capturing
threads >"$dir/before"
sleep "$seconds"
threads >"$dir/after"
kill "$pid"
wait "$pid" || true
join "$dir/before" "$dir/after" | awk -v s="$seconds" -v main="$pid" '
  { kind = $1 == main ? "the window" : $2 == "threaded-ml" ? "libpulse" : $2 == "norvane" ? "capture threads" : "other"
    cpu[kind] += ($6 - $3) / 1e9; woken[kind] += $7 - $4; all += ($6 - $3) / 1e9; wakes += $7 - $4; n++ }
  END {
    printf "32 sources idle, the window open, %d s: %.1f %% of one core, %d threads, %.0f wake-ups per second\n", s, 100 * all / s, n, wakes / s
    for (k in cpu) printf "    %-16s %4.2f %%, %4.0f wake-ups per second\n", k, 100 * cpu[k] / s, woken[k] / s
  }'
