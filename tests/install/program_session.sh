# The Linux program driven as a user drives it, for the tests' scripts (sourced): a scratch folder
# `work` with a fresh home folder `home`, a virtual X display of its own, the program's window found
# and clicked at designed places, and closed as a window manager asks. The caller starts the program
# itself as `program` (with its log in "$work/program.log") and adds it to `pids`, which end with the
# script.
work=$(mktemp -d /tmp/norvane-session-XXXXXX)
home=$work/home
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; cat "$work/program.log" >&2 2>/dev/null || true; exit 1; }

# Starts a virtual X display and exports DISPLAY.
start_display() {
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$work/display")"
}

# Finds the program's window (`window`) and gives the device panels their first level reports.
find_window() {
  window=$(timeout 20 xdotool search --sync --name '^Norvane v1\.5$' | head -1) || fail "no window"
  sleep 3
}

click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.5; }

# Closes the window as a window manager asks it to (WM_DELETE_WINDOW) and waits for the program's end.
close_program() {
  "$(dirname "${BASH_SOURCE[0]}")/../support/close_window.py" "$window"
  for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$program" 2>/dev/null && fail "the window did not close"
  wait "$program" || fail "the program ended with $?"
}
