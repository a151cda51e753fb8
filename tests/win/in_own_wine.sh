#!/usr/bin/env bash
# Runs a command in a Wine of its own, for the Windows programs whose windows a test looks at: a fresh
# prefix (wineboot, about 10 s) with private home folders, its wineserver kept up while the command
# runs, on a virtual X display of its own. Everything goes when the command ends. (The Wine of the
# other tests runs without a display, and a desktop made without one gives no process windows.)
#   in_own_wine.sh COMMAND [ARGUMENT...]     (WINEDLLOVERRIDES, WINEDEBUG: as the caller's)
set -euo pipefail
dir=$(mktemp -d /tmp/norvane-wine-XXXXXX)
xvfb=
cleanup() {
  wineserver -k 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$dir/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -s "$dir/display" ] && break; sleep 0.1; done
[ -s "$dir/display" ] || { echo "in_own_wine: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$dir/display")" WAYLAND_DISPLAY= WINEPREFIX=$dir/prefix HOME=$dir/home \
  XDG_CONFIG_HOME=$dir/home/.config XDG_DATA_HOME=$dir/home/.local/share XDG_CACHE_HOME=$dir/home/.cache
mkdir -p "$WINEPREFIX" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
wineserver -p </dev/null >/dev/null 2>&1
wineboot -i </dev/null >/dev/null 2>&1
"$@"
