#!/bin/sh
# The editor killed with SIGKILL after typing: the next start offers the unsaved text back, and
# Enter recovers it. Runs the real editor on an X server of its own (Xvfb) and types with xdotool.
#   sh recovery_kill_test.sh BUILD_BIN_FOLDER
set -u
bin=$1
for tool in Xvfb xdotool; do
  command -v $tool > /dev/null || { echo "FAILED: $tool is not installed"; exit 1; }
done
work=$(mktemp -d)
display_file=$work/display
editor_pid=
cleanup() {
  [ -n "$editor_pid" ] && kill -9 "$editor_pid" 2> /dev/null
  kill "$xvfb_pid" 2> /dev/null
  wait 2> /dev/null
  rm -rf "$work"
}
Xvfb -displayfd 3 -screen 0 1280x800x24 3> "$display_file" > "$work/xvfb.log" 2>&1 &
xvfb_pid=$!
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
[ -s "$display_file" ] || { echo "FAILED: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -1 "$display_file")" QT_QPA_PLATFORM=xcb
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$work/prog" "$HOME"
cp -a "$bin/." "$work/prog/"
rm -rf "$work/prog/Scripts"
mkdir -p "$work/prog/Scripts"
script=$work/prog/Scripts/demo.ftp
printf 'connect\r\n' > "$script"

# Waits for a window of the editor and gives it the keyboard.
focus_editor() {
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name "$1" 2> /dev/null | head -1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "FAILED: no window named $1"; exit 1; }
  xdotool windowfocus --sync "$window" 2> /dev/null || xdotool windowfocus "$window"
  # Keys typed before the window has the focus are lost: on a loaded machine that takes a while.
  for _ in $(seq 50); do
    [ "$(xdotool getwindowfocus 2> /dev/null)" = "$window" ] && break
    sleep 0.1
  done
  sleep 0.5
}

"$work/prog/Vornex" "$script" > "$work/editor1.log" 2>&1 &
editor_pid=$!
focus_editor "demo.ftp"
xdotool type --delay 20 "; typed before the kill"
xdotool key Return
# The unsaved text is kept within about 10 s of the last key.
for _ in $(seq 150); do
  ls "$XDG_DATA_HOME"/vornex/recovery/*.ftp > /dev/null 2>&1 && break
  sleep 0.1
done
ls "$XDG_DATA_HOME"/vornex/recovery/*.ftp > /dev/null 2>&1 ||
  { echo "FAILED: no recovery file after 15 s"; exit 1; }
kill -9 "$editor_pid"
wait "$editor_pid" 2> /dev/null
grep -q "typed" "$script" && { echo "FAILED: the text went into the script"; exit 1; }

"$work/prog/Vornex" > "$work/editor2.log" 2>&1 &
editor_pid=$!
# The question comes up over the window; Enter recovers, Ctrl+S saves what was recovered.
focus_editor "Brantive's FTP Vornex$"
xdotool key Return
sleep 1
focus_editor "demo.ftp"
xdotool key ctrl+s
for _ in $(seq 50); do grep -q "typed before the kill" "$script" && break; sleep 0.1; done
if ! grep -q "; typed before the kill" "$script"; then
  echo "FAILED: the recovered text was not saved:"
  cat "$script" "$work/editor2.log"
  exit 1
fi
ls "$XDG_DATA_HOME"/vornex/recovery/*.ftp > /dev/null 2>&1 &&
  { echo "FAILED: the recovery file stayed after the save"; exit 1; }
echo "recovered after SIGKILL"
