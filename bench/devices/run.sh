#!/usr/bin/env bash
# The device manager's Refresh on a private sound server with 2 and with 16 sources: without change
# (runs every 2 s on the window's thread; target 5 ms or less with 16 sources) and with a rebuild of
# every device (target under 1 s with 16).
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
