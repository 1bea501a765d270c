#!/usr/bin/env bash
# Checks tools/Containerfile where no container engine runs: its two stages are made again in
# Debian 12 roots from debootstrap (minbase), with the packages the Containerfile installs and
# nothing else. The build stage builds the runner from this checkout; the run stage runs it as
# uid 65534 from /scripts against a throwaway FTP server, the password from the environment, and
# checks the JSON events, the masking, the upload and the exit codes, with the root read-only and
# a /tmp of its own as the README's CronJob runs it; neither stage may keep apt's lists or caches.
# Needs root, debootstrap and
# Debian's mirror; takes a few minutes.
#   sudo tools/check-containerfile.sh [WORK_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$(mktemp -d)}
containerfile=$root/tools/Containerfile
mirror=${VX_DEBIAN_MIRROR:-http://deb.debian.org/debian}

# The packages of stage N's install line, as one line.
stage_packages() {
  python3 - "$containerfile" "$1" <<'EOF'
import re, sys
stage = open(sys.argv[1]).read().split("\nFROM ")[int(sys.argv[2])]
found = re.search(r"install -y --no-install-recommends \\\n(.*?)&& rm", stage, re.S)
print(" ".join(found.group(1).replace("\\\n", " ").split()))
EOF
}

# The clean-up that ends stage N's install line ("rm -rf ...").
stage_cleanup() {
  python3 - "$containerfile" "$1" <<'EOF'
import re, sys
stage = open(sys.argv[1]).read().split("\nFROM ")[int(sys.argv[2])]
found = re.search(r"install -y --no-install-recommends \\\n.*?&& (rm [^\n]*)", stage, re.S)
print(found.group(1))
EOF
}

# make_root DIR STAGE: a Debian 12 root with the stage's packages, cleaned up as the stage is.
make_root() {
  local dir=$1 stage=$2
  [ -x "$dir/bin/sh" ] || debootstrap --variant=minbase bookworm "$dir" "$mirror" >/dev/null
  chroot "$dir" sh -c "apt-get update >/dev/null && DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends $(stage_packages "$stage") >/dev/null && \
    $(stage_cleanup "$stage")"
  # What the layer would keep of apt: nothing of its lists, its package caches or the .debs.
  local kept
  kept=$(find "$dir/var/lib/apt/lists" "$dir/var/cache/apt" -type f 2>/dev/null | head -5)
  [ -z "$kept" ] || { echo "FAILED: stage $stage keeps apt's files: $kept" >&2; exit 1; }
}

echo "Build stage in $work/build-root"
make_root "$work/build-root" 1
rm -rf "$work/build-root/src" "$work/build-root/build"
mkdir -p "$work/build-root/src"
git -C "$root" archive HEAD | tar -x -C "$work/build-root/src"
chroot "$work/build-root" sh -c "cmake -S /src -B /build -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVX_BUILD_TESTS=OFF -DVX_BUILD_BENCH=OFF >/dev/null && cmake --build /build --target Vxexec \
  >/dev/null"

echo "Run stage in $work/run-root"
make_root "$work/run-root" 2
cp "$work/build-root/build/bin/Vxexec.exe" "$work/run-root/usr/local/bin/vxexec"
mkdir -p "$work/run-root/scripts" "$work/served"
chmod 777 "$work/run-root/scripts"
echo "report" >"$work/run-root/scripts/report.csv"
/usr/bin/python3 "$root/tests/fixtures/ftp_server.py" "$work/served" ci "Fleet-pw-9" >"$work/port" &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
printf 'Host="127.0.0.1"\r\nPort=%s\r\nUser="ci"\r\nPassword="%%%%ENV:FTP_PASSWORD%%%%"\r\nconnect\r\nsend "report.csv" "report.csv"\r\ndisconnect\r\n' \
  "$(head -1 "$work/port")" >"$work/run-root/scripts/nightly.ftp"
# As the Containerfile's ENTRYPOINT runs it, in its WORKDIR and as its USER, and as the CronJob
# runs the image: the root read-only, with a writable /tmp of its own (the emptyDir).
mkdir -p "$work/ro-root"
mount --bind "$work/run-root" "$work/ro-root"
mount -o remount,bind,ro "$work/ro-root"
mount -t tmpfs -o mode=1777 tmpfs "$work/ro-root/tmp"
trap 'kill $server 2>/dev/null || true; umount "$work/ro-root/tmp" "$work/ro-root" 2>/dev/null || true' EXIT
run() {
  chroot --userspec=65534:65534 "$work/ro-root" /usr/bin/env -i HOME=/tmp "$@" \
    sh -c 'cd /scripts && vxexec --log-format json --log /tmp/vornex.History.Txt nightly.ftp'
}
code=0
run FTP_PASSWORD=Fleet-pw-9 >"$work/events.json" || code=$?
fail() { echo "FAILED: $*" >&2; exit 1; }
[ "$code" -eq 0 ] || fail "the run exited with $code"
grep -q '"event":"end"' "$work/events.json" || fail "no end event"
! grep -q "Fleet-pw-9" "$work/events.json" || fail "the password shows in the events"
[ "$(cat "$work/served/report.csv")" = "report" ] || fail "the file did not arrive"
grep -q "nightly.ftp" "$work/ro-root/tmp/vornex.History.Txt" || fail "no log in /tmp"
! touch "$work/ro-root/scripts/x" 2>/dev/null || fail "the root of the run is not read-only"
code=0
run >"$work/missing.json" || code=$?
[ "$code" -ne 0 ] || fail "a missing password variable did not fail the run"
echo "ok: the Containerfile's stages build the runner and run a job as its CronJob would"
