# The Windows program driven as a user drives it, for the tests' scripts (sourced): started under
# Wine from its folder, its window found, clicked at designed places, its recordings checked by the
# tones they hold, and closed as a window manager asks. A failure leaves the screen's picture and the
# recordings (in `records`, when the caller sets it) and the pictures it compared in the folder
# begin_session was given.
support=$(cd "$(dirname "${BASH_SOURCE[0]}")/../support" && pwd)

# Sets `kept` (emptied) to the folder given and `work` to a scratch folder that goes at the end.
begin_session() { # keep_dir
  kept=$(realpath -m "$1")
  work=$(mktemp -d /tmp/norvane-wine-session-XXXXXX)
  trap 'rm -rf "$work"' EXIT
  rm -rf "$kept"
  mkdir -p "$kept"
}

screen() { import -window root "$kept/screen.png" 2>/dev/null || true; }
fail() {
  echo "FAIL: $*" >&2
  screen
  cp "$work"/*.png "$kept/" 2>/dev/null || true
  [ -z "${records:-}" ] || cp -r "$records" "$kept/" 2>/dev/null || true
  echo "the screen and the recordings: $kept" >&2
  cat "$work/program.log" >&2 2>/dev/null || true
  exit 1
}

# Installs the program with its installer, silently, into the prefix; sets `program_dir`, `user_dir`
# (the user's folder in the prefix), `settings` and `error_log` (in the user's application data, whose
# folder it makes for a test to write settings before the start) and `records` (the user's records).
install_program() { # setup.exe
  wine "$1" /S >"$work/setup.log" 2>&1 || fail "the installer ended with $?: $(cat "$work/setup.log")"
  program_dir="$WINEPREFIX/drive_c/Program Files/Norvane"
  user_dir="$WINEPREFIX/drive_c/users/$(id -un)"
  settings="$user_dir/AppData/Roaming/Norvane/Settings.ini"
  error_log="$user_dir/AppData/Local/Norvane/Error.log"
  records="$(readlink -f "$user_dir/Music")/Norvane"
  mkdir -p "$(dirname "$settings")"
}

# Starts norvane.exe in FOLDER as its Start menu entry or Explorer starts it; sets `program` and
# `window`, and gives the device panels their first level reports.
start_program() { # folder
  (cd "$1" && exec wine norvane.exe) >"$work/program.log" 2>&1 &
  program=$!
  window=$(timeout 30 xdotool search --sync --name '^Norvane v1\.5$' | head -1) || fail "no window"
  sleep 3
}

click() { xdotool mousemove --window "$window" "$1" "$2" click 1 mousemove 790 590; sleep 0.5; }
# A control's picture: crop WIDTHxHEIGHT+X+Y of the window.
picture() { import -window "$window" -crop "$1" +repage "$2"; }
same_picture() { [ "$(compare -metric AE "$1" "$2" null: 2>&1)" = 0 ]; }

# What a recording's channel (the first unless told) holds: "both" tones, or "440" or "1000" alone
# (the other under 1 %).
holds() { # file, tones, [channel]
  local shares
  shares=$("$support/tone_shares.py" "$1")
  awk -v s="$shares" -v want="$2" -v channel="${3:-1}" 'BEGIN {
    if (split(s, c, / [|] /) < channel) exit 1
    split(c[channel], f, /[ =]/); a = f[2]; b = f[4]
    exit !(want == "both" ? a >= 0.2 && b >= 0.2 : want == 440 ? a >= 0.8 && b < 0.01 : b >= 0.8 && a < 0.01)
  }'
}

# Whether every channel of a recording is whole from its sound's start on: no run of zeros longer
# than a few samples (where a tone crosses zero in one), nor after the sound, unless told how many
# zeros may follow it (a merged file is silent from the end of its inputs to a whole second).
gapless() { # file, [zeros the sound may end in]
  "$support/tone_shares.py" "$1" | awk -v tail="${2:-4}" '{
    for (i = 1; i <= NF; ++i) {
      if ($i ~ /^zeros=/ && substr($i, 7) + 0 > 4) bad = 1
      if ($i ~ /^tail=/ && substr($i, 6) + 0 > tail) bad = 1
    }
  } END { exit bad }'
}

# The channels of a recording.
channels_of() { "$support/tone_shares.py" "$1" | awk -F ' [|] ' '{ print NF }'; }

# Two markers during a take: the key M, twice, with the window under the mouse.
mark_twice() { xdotool mousemove --window "$window" 300 300 key m sleep 0.3 key m; }

# Whether a file holds the two markers as cue points ("Метка 1", "Метка 2", or with the word given:
# "Marker 1", ...) and the take's time stamp, as libsndfile reads them.
marked() { # file, [word]
  local info word=${2:-Метка}
  info=$(sndfile-info "$1"; sndfile-info --broadcast "$1")
  [ "$(grep -c 'Cue ID' <<<"$info")" = 2 ] && grep -q "labl : 1 : $word 1" <<<"$info" &&
    grep -q "labl : 2 : $word 2" <<<"$info" && grep -q 'Originator *: Norvane' <<<"$info"
}

# The record button's picture while the window is idle, for `record` to wait for: inside its frame,
# which shows whether the button has the focus (the second click of a double click on "Stop" lands
# on "Record" once the stop is done, and focuses it).
record_button() { picture 79x15+13+485 "$1"; }
idle_now() { record_button "$work/record-idle.png"; }

# A take: "Запись", 2.5 s (during which the command given runs, if any), "Стоп", and the window idle
# again (the merge and the conversion done), which shows as the record button's picture of before.
record() { # [command]
  click 52 492
  sleep 1
  [ $# = 0 ] || "$@"
  sleep 1.5
  click 52 492
  wait_idle
}

# Waits until the window is idle again: the record button shows as idle_now saw it.
wait_idle() {
  for _ in $(seq 100); do
    record_button "$work/record-now.png"
    same_picture "$work/record-idle.png" "$work/record-now.png" && return
    sleep 0.2
  done
  fail "the take did not end"
}

# Closes the window as a window manager asks it to, and waits for the program's end (up to 30 s: a
# busy machine under Wine has taken more than 15).
close_program() {
  "$support/close_window.py" "$window"
  for _ in $(seq 300); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$program" 2>/dev/null && fail "the window did not close"
  wait "$program" || fail "the program ended with $?"
}
