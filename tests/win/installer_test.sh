#!/usr/bin/env bash
# The installer and the uninstaller around a user's files, under Wine: installed silently; the user's
# settings, a recording and files of the user's own in the program's folder; the program started.
# While it runs, a silent install over it fails with exit code 2 and a silent uninstall refuses too,
# both leaving every file as it was. With the program closed, installing over the older install keeps
# the settings and the recording, and the uninstaller removes the program's own files only. (The
# settings place the window on a monitor that is not there: it opens on the screen.)
#   installer_test.sh SETUP_EXE KEEP_DIR
# WINEPREFIX: a fresh prefix whose wineserver is up; DISPLAY: a display of its own (in_own_wine.sh
# gives both); PULSE_SERVER: the sound server.
set -euo pipefail
setup=$(realpath "$1")
source "$(dirname "$0")/program_session.sh"
begin_session "$2"

program_dir="$WINEPREFIX/drive_c/Program Files/Norvane"
wine "$setup" /S >"$work/setup.log" 2>&1 || fail "the first install ended with $?: $(cat "$work/setup.log")"
[ -f "$program_dir/norvane.exe" ] || fail "not installed"

user_dir="$WINEPREFIX/drive_c/users/$(id -un)"
settings="$user_dir/AppData/Roaming/Norvane/Settings.ini"
mkdir -p "$(dirname "$settings")"
printf '[Settings]\r\nLeft=5000\r\nTop=4000\r\nWidth=600\r\nmp3=1\r\nLanguage=ru\r\n' >"$settings"
records="$(readlink -f "$user_dir/Music")/Norvane"
mkdir -p "$records"
echo "a take" >"$records/take.wav"
echo "the user's own" >"$program_dir/notes.txt"
echo "the user's own" >"$program_dir/help/mine.html"
# Whether the uninstaller's copy (it runs from the temporary folder as "Au_.exe") runs in this Wine.
uninstaller_runs() {
  local p
  for p in $(pgrep -f 'Au_\.exe'); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && return 0
  done
  return 1
}
snapshot() { (cd "$WINEPREFIX/drive_c" && find "Program Files/Norvane" "${settings#"$WINEPREFIX/drive_c/"}" \
  -type f -exec md5sum {} + | sort); }
snapshot >"$work/before.txt"

# While the program runs.
start_program "$program_dir"
status=0
wine "$setup" /S >"$work/setup.log" 2>&1 || status=$?
[ "$status" = 2 ] || fail "the install over the running program ended with $status"
# The uninstaller runs from its copy, whose exit code nobody sees: its work is done when it has gone
# (it may come and go between two looks).
wine "$program_dir/uninstall.exe" /S >/dev/null 2>&1 || fail "the uninstaller ended with $?"
for _ in $(seq 50); do uninstaller_runs && break; sleep 0.1; done
for _ in $(seq 100); do uninstaller_runs || break; sleep 0.2; done
uninstaller_runs && fail "the uninstaller still runs"
snapshot | diff -u "$work/before.txt" - || fail "files changed while the program ran"
kill -0 "$program" 2>/dev/null || fail "the program ended"

# Closed: the program writes its settings, then the install over it keeps them.
close_program
grep -q '^Width=600' "$settings" || fail "the program lost its settings: $(cat "$settings")"
window_left=$(sed -n 's/^Left=\([-0-9]*\).*/\1/p' "$settings")
window_top=$(sed -n 's/^Top=\([-0-9]*\).*/\1/p' "$settings")
((window_left >= 0 && window_left < 800 && window_top >= 0 && window_top < 600)) ||
  fail "the window opened off the screen, at $window_left, $window_top"
cp "$settings" "$work/settings.ini"
wine "$setup" /S >"$work/setup.log" 2>&1 || fail "the install over the older one ended with $?"
cmp -s "$settings" "$work/settings.ini" || fail "the install changed the settings: $(cat "$settings")"
[ "$(cat "$records/take.wav")" = "a take" ] || fail "the install changed the recordings"

wine "$program_dir/uninstall.exe" /S >/dev/null 2>&1 || fail "the uninstaller ended with $?"
for _ in $(seq 100); do [ -e "$program_dir/uninstall.exe" ] || break; sleep 0.2; done
for _ in $(seq 100); do uninstaller_runs || break; sleep 0.2; done
left=$(cd "$program_dir" && find . -type f | sort | tr '\n' ' ')
[ "$left" = "./help/mine.html ./notes.txt " ] || fail "the uninstaller left or took the wrong files: $left"
cmp -s "$settings" "$work/settings.ini" || fail "the uninstaller changed the settings"
[ -f "$records/take.wav" ] || fail "the uninstaller removed a recording"
echo "installer: refused while the program ran, kept the settings over an older install, uninstalled its own files"
