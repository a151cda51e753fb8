#!/usr/bin/env bash
# The Windows program as a user meets it, under Wine, in English: the installer installs it silently
# into the fresh Wine prefix given, whose user speaks English (LANG); the installed norvane.exe,
# started from its folder in Program Files as its Start menu entry starts it, runs on the X display
# given and on the private sound server, and speaks English. A user types a name Windows cannot keep
# and is told so in an English box ("Warning"), then ticks the two tone devices and records into one
# file (which must hold both tones, and the two markers the key M placed during the take, "Marker 1"
# and "Marker 2", with the label list beside it), then records again into separate files converted
# to MP3 (each WAV holds its own tone, each has its MP3), plays the result (the window shows playback,
# both tones reach the sound server, and playback ends by itself), records once more from a source
# driven past full scale and ends that take with a double click on "Stop" (the clip is logged, in
# English, and no second take starts), and closes the window, which writes Settings.ini into the
# user's application data, not beside the program, and no language there. The uninstaller then
# removes the program's folder, its Start menu entry and its uninstall entry. On a failure the
# screen's picture and the recordings are kept in KEEP_DIR.
#   installed_program_test.sh SETUP_EXE KEEP_DIR
# WINEPREFIX: a fresh prefix whose wineserver is up; DISPLAY: a display of its own (in_own_wine.sh
# gives both); PULSE_SERVER: the sound server.
set -euo pipefail
setup=$(realpath "$1")
source "$(dirname "$0")/program_session.sh"
begin_session "$2"

install_program "$setup"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Norvane'
start_menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Norvane.lnk"
for f in norvane.exe lame.exe uninstall.exe help/index.html help/en/index.html; do
  [ -f "$program_dir/$f" ] || fail "not installed: $f"
done
[ -f "$start_menu" ] || fail "no Start menu entry"
wine reg query "$uninstall_key" /v InstallLocation 2>/dev/null | grep -q 'C:\\Program Files\\Norvane' ||
  fail "no uninstall entry with the program's folder"

# The window at the screen's corner, where its controls are at their designed places.
printf '[Settings]\r\nLeft=0\r\nTop=0\r\n' >"$settings"

start_program "$program_dir"
# The devices' boxes: "Tone 440 Hz" and "Tone 1000 Hz", the third and fifth panel of the list.
click 14 177
click 14 265
idle_now
# A name with a colon past the drive, which Windows would not keep as written: an English box says so,
# and Enter closes it. (Keys go to the window under the mouse; the hidden errors window is titled
# "Warning" too.)
click 200 377
xdotool mousemove --window "$window" 200 377 type --delay 50 'take:1'
click 52 492
box=$(timeout 10 xdotool search --sync --onlyvisible --name '^Warning$' | head -1) || fail "no box titled Warning"
import -window root "$kept/invalid-name.png" 2>/dev/null || true
xdotool mousemove --window "$box" 20 20 key Return
for _ in $(seq 50); do xdotool search --onlyvisible --name '^Warning$' >/dev/null || break; sleep 0.1; done
xdotool search --onlyvisible --name '^Warning$' >/dev/null && fail "the box did not close"
click 200 377
xdotool mousemove --window "$window" 200 377 key End shift+Home Delete
import -window "$window" "$kept/window.png"
record mark_twice
wavs=("$records"/*.wav)
[ ${#wavs[@]} = 1 ] || fail "one file was to be recorded: $(ls "$records")"
first=${wavs[0]}
holds "$first" both || fail "the recording into one file holds $("$support/tone_shares.py" "$first")"
marked "$first" Marker || fail "the key M twice: $(sndfile-info "$first"; sndfile-info --broadcast "$first")"
[ "$(grep -c $'\tMarker ' "${first%.wav}.labels.txt")" = 2 ] || fail "no label list of two markers: $(ls "$records")"

# "Into separate files", "Convert to MP3".
click 174 407
click 14 443
record
apart=()
for f in "$records"/*.wav; do [ "$f" = "$first" ] || apart+=("$f"); done
[ ${#apart[@]} = 2 ] || fail "two files were to be recorded apart: $(ls "$records")"
tones=""
for f in "${apart[@]}"; do
  if holds "$f" 440; then tones+=" 440"; elif holds "$f" 1000; then tones+=" 1000"; fi
  [ -s "${f%.wav}.mp3" ] || fail "no MP3 of $(basename "$f"): $(ls "$records")"
done
[ "$(echo $tones | tr ' ' '\n' | sort -n | tr '\n' ' ')" = "440 1000 " ] ||
  fail "the files recorded apart hold$tones: $(for f in "${apart[@]}"; do "$support/tone_shares.py" "$f"; done)"

# "Play": the button becomes "Stop", both MP3s reach the sound server's output, and when they
# have ended the window is idle again.
picture 89x25+104+480 "$work/idle.png"
timeout 3 parec --device=playback.monitor --raw --channels=1 --rate=44100 --format=s16le >"$work/played.raw" &
parec=$!
click 148 492
sleep 0.5
picture 89x25+104+480 "$work/playing.png"
wait $parec || true
same_picture "$work/idle.png" "$work/playing.png" && fail "the window does not show playback"
sox -t raw -r 44100 -e signed-integer -b 16 -c 1 "$work/played.raw" "$work/played.wav"
holds "$work/played.wav" both || fail "playback played $("$support/tone_shares.py" "$work/played.wav")"
for _ in $(seq 30); do
  picture 89x25+104+480 "$work/after.png"
  same_picture "$work/idle.png" "$work/after.png" && break
  sleep 0.2
done
same_picture "$work/idle.png" "$work/after.png" || fail "playback did not end"

# A take with "Tone 1000 Hz" driven past full scale, ended with a double click on "Stop" (two clicks
# 150 ms apart, MP3 still ticked): its first clip is logged with its time in the take, and the second
# click, which lands on "Record" in its place, starts nothing.
before=$(ls "$records" | wc -l)
pactl set-source-volume tone1000 300%
click 52 492
sleep 2
xdotool mousemove --window "$window" 52 492 click --repeat 2 --delay 150 1 mousemove 790 590
pactl set-source-volume tone1000 100%
wait_idle
sleep 3
wait_idle
[ "$(ls "$records" | wc -l)" = $((before + 4)) ] || fail "a double click on Stop: $(ls "$records")"
ls "$records" | grep -q '_001' && fail "a second take was started: $(ls "$records")"
grep -q 'Tone 1000 Hz: clipping at 00:00:0[0-9]' "$error_log" || fail "no clip logged: $(cat "$error_log")"

close_program
grep -q '^Width=540' "$settings" && grep -q '^mp3=1' "$settings" || fail "settings not written: $(cat "$settings")"
grep -q '^Language=' "$settings" && fail "the language was written to the settings, which had none: $(cat "$settings")"
[ -f "$error_log" ] || fail "no error log in the user's application data"
[ "$(grep -vc 'Tone 1000 Hz: clipping' "$error_log")" = 0 ] || fail "errors were logged: $(cat "$error_log")"
for f in Settings.ini Error.log Records; do
  [ ! -e "$program_dir/$f" ] || fail "$f beside the installed program"
done

# Uninstalling: the uninstaller runs from a copy of its own, so the folder goes a moment later.
wine "$program_dir/uninstall.exe" /S >/dev/null 2>&1 || fail "the uninstaller ended with $?"
for _ in $(seq 100); do [ -e "$program_dir" ] || break; sleep 0.2; done
[ ! -e "$program_dir" ] || fail "the program's folder stays: $(ls -R "$program_dir")"
[ ! -e "$start_menu" ] || fail "the Start menu entry stays"
wine reg query "$uninstall_key" >/dev/null 2>&1 && fail "the uninstall entry stays"
[ -s "$settings" ] || fail "the uninstaller removed the user's settings"
echo "installed program: recorded $(cd "$records" && ls | tr '\n' ' '); settings in AppData; uninstalled"
