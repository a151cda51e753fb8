#!/usr/bin/env bash
# What recording two devices costs with "Конвертировать в mp3", the MP3s made while recording: the
# window on a private sound server records its two tone devices into separate files for 30 s (target:
# under 5 % of one core per device, the window's process and its encoders together).
set -euo pipefail
bench=${BUILD_DIR:?}/bench/record/bench_record
[ -x "$bench" ] || { echo "no $bench: build the target bench_record first" >&2; exit 1; }
root=$(cd "$(dirname "$0")/../.." && pwd)
dir=$(mktemp -d)
trap '"$root/scripts/sound-server" stop "$dir" >/dev/null; rm -rf "$dir"' EXIT
"$root/scripts/sound-server" start "$dir" >/dev/null
export PULSE_SERVER=unix:$dir/native
# It runs from a folder of its own, where it keeps its settings and its Records folder.
mkdir "$dir/program"
cp "$bench" "$dir/program/"
QT_QPA_PLATFORM=offscreen "$dir/program/bench_record" 30
