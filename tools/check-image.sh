#!/usr/bin/env bash
# Builds tools/Containerfile with podman (chroot isolation, no registry: both bases are a Debian 12
# debootstrap root imported with podman import) in a podman store of its own, checks that the
# image keeps none of apt's lists or caches, and runs it as the README's CronJob does: as its USER
# from its WORKDIR through its ENTRYPOINT, the root read-only, /tmp writable, the password from
# the environment, against a throwaway FTP server. Where podman cannot start containers (no
# permission to set limits, say), the image's own root is run by chroot in the same way.
# Exits 77 (skipped) without root, podman or debootstrap.
#   sudo tools/check-image.sh WORK_DIR   (the imported base is kept there between runs)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=${1:?usage: check-image.sh WORK_DIR}
mirror=${VX_DEBIAN_MIRROR:-http://deb.debian.org/debian}
[ "$(id -u)" -eq 0 ] || { echo "not root: skipped"; exit 77; }
for tool in podman debootstrap; do
  command -v $tool >/dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done
mkdir -p "$work"
podman=(podman --root "$work/storage" --runroot "$work/runroot" --storage-driver overlay)
fail() { echo "FAILED: $*" >&2; exit 1; }

if ! "${podman[@]}" image exists docker.io/library/debian:bookworm; then
  rm -rf "$work/base"
  debootstrap --variant=minbase bookworm "$work/base" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { echo "debootstrap could not reach $mirror: skipped"; tail -3 "$work/debootstrap.log"; exit 77; }
  rm -f "$work/base"/var/cache/apt/archives/*.deb
  tar -C "$work/base" -c . | "${podman[@]}" import - docker.io/library/debian:bookworm >/dev/null
  "${podman[@]}" tag docker.io/library/debian:bookworm docker.io/library/debian:bookworm-slim
  rm -rf "$work/base"
fi
image=localhost/vornex-runner:check
"${podman[@]}" build --isolation=chroot --pull=never -f "$root/tools/Containerfile" -t $image \
  "$root" >"$work/build.log" 2>&1 || { tail -20 "$work/build.log"; fail "podman build"; }

cleanup() {
  [ -n "${server:-}" ] && kill "$server" 2>/dev/null
  umount "$work/ro/scripts" "$work/ro/tmp" "$work/ro" 2>/dev/null || true
  "${podman[@]}" image unmount $image >/dev/null 2>&1 || true
  # Only the imported base stays: the image and the build stage's layers go (some GB).
  "${podman[@]}" rmi -f $image >/dev/null 2>&1 || true
  "${podman[@]}" image prune -a -f --filter "reference!=docker.io/library/debian" >/dev/null 2>&1 || true
  "${podman[@]}" image prune -f >/dev/null 2>&1 || true
}
trap cleanup EXIT
rootfs=$("${podman[@]}" image mount $image)
kept=$(find "$rootfs/var/lib/apt/lists" "$rootfs/var/cache/apt" -type f 2>/dev/null | head -5)
[ -z "$kept" ] || fail "the image keeps apt's files: $kept"
echo "the image: $(du -sm "$rootfs" | cut -f1) MB"

mkdir -p "$work/scripts" "$work/served"
rm -f "$work/served"/* "$work/scripts"/*
echo "report" >"$work/scripts/report.csv"
/usr/bin/python3 "$root/tests/fixtures/ftp_server.py" "$work/served" ci "Fleet-pw-9" >"$work/port" &
server=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
printf 'Host="127.0.0.1"\r\nPort=%s\r\nUser="ci"\r\nPassword="%%%%ENV:FTP_PASSWORD%%%%"\r\nconnect\r\nsend "report.csv" "report.csv"\r\ndisconnect\r\n' \
  "$(head -1 "$work/port")" >"$work/scripts/nightly.ftp"

user=$("${podman[@]}" image inspect $image --format '{{.Config.User}}')
workdir=$("${podman[@]}" image inspect $image --format '{{.Config.WorkingDir}}')
entrypoint=$("${podman[@]}" image inspect $image --format '{{join .Config.Entrypoint " "}}')
[ "$user" = "65534:65534" ] || fail "the image runs as $user"
if "${podman[@]}" run --rm --network host $image --help >/dev/null 2>&1; then
  how=podman
else
  how=chroot
  # The image's root read-only, with the WORKDIR podman would make for the run.
  mkdir -p "$work/ro" "$work/workdir/$workdir"
  mount -t overlay overlay -o "lowerdir=$work/workdir:$rootfs" "$work/ro"
  mount -t tmpfs -o mode=1777 tmpfs "$work/ro/tmp"
  mount --bind -o ro "$work/scripts" "$work/ro/scripts"
  mount -o remount,bind,ro "$work/ro/scripts"
fi
echo "running the image through $how"
run() {
  if [ $how = podman ]; then
    "${podman[@]}" run --rm --network host --read-only --tmpfs /tmp --cap-drop ALL \
      --security-opt no-new-privileges -v "$work/scripts:/scripts:ro" "$@" $image nightly.ftp
  else
    local env=() a
    for a in "$@"; do [ "$a" = -e ] || env+=("$a"); done
    chroot --userspec="$user" "$work/ro" /usr/bin/env -i HOME=/tmp "${env[@]}" \
      sh -c "cd '$workdir' && exec $entrypoint nightly.ftp"
  fi
}
code=0
run -e FTP_PASSWORD=Fleet-pw-9 >"$work/events.json" || code=$?
[ "$code" -eq 0 ] || { cat "$work/events.json"; fail "the run exited with $code"; }
grep -q '"event":"end"' "$work/events.json" || fail "no end event"
! grep -q "Fleet-pw-9" "$work/events.json" || fail "the password shows in the events"
[ "$(cat "$work/served/report.csv")" = "report" ] || fail "the file did not arrive"
if [ $how = chroot ]; then
  grep -q "nightly.ftp" "$work/ro/tmp/vornex.History.Txt" || fail "no log in /tmp"
  ! chroot "$work/ro" /bin/touch /scripts/x /x 2>/dev/null || fail "the root is not read-only"
fi
code=0
run >"$work/missing.json" || code=$?
[ "$code" -ne 0 ] || fail "a missing password variable did not fail the run"
echo "ok: podman built the image, and it ran a job with a read-only root"
