#!/bin/sh
# Runs a test program on a headless weston of its own; exits 77 (skipped) where weston or the
# Qt Wayland plugin is missing or the compositor does not start.
test_program=$1
command -v weston > /dev/null || { echo "weston is not installed: skipped"; exit 77; }
runtime=$(mktemp -d)
chmod 700 "$runtime"
socket=vx-test-$$
XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --width=1600 --height=1000 \
  --socket="$socket" --idle-time=0 > "$runtime/weston.log" 2>&1 &
weston_pid=$!
trap 'kill $weston_pid 2> /dev/null; wait $weston_pid 2> /dev/null; rm -rf "$runtime"' EXIT
for _ in $(seq 50); do
  [ -S "$runtime/$socket" ] && break
  sleep 0.1
done
if [ ! -S "$runtime/$socket" ]; then
  echo "weston did not start: skipped"
  cat "$runtime/weston.log"
  exit 77
fi
XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland "$test_program"
code=$?
# A Qt without its Wayland plugin cannot start at all: that is a missing package, not a fault.
[ $code -eq 134 ] && ! ls /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland* \
  > /dev/null 2>&1 && { echo "qt6-wayland is not installed: skipped"; exit 77; }
exit $code
