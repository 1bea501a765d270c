#!/usr/bin/env bash
# Builds the fuzz targets (clang: libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs each for a few seconds (VX_FUZZ_SECONDS, 5 by default), its seeds (fuzz/seeds/) first,
# all at once, so that they keep building and keep passing what they once found.
# Usage: tools/fuzz-smoke.sh [BUILD_FOLDER]   (default build-fuzz)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-fuzz}
seconds=${VX_FUZZ_SECONDS:-5}
cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" --parallel
declare -A seeds=(
  [FuzzListing]=listing [FuzzScriptFile]=script [FuzzUnscramble]=unscramble
  [FuzzExpression]=expression [FuzzAvi]=avi [FuzzLspMessages]=lsp-messages
  [FuzzSftpClient]=sftp [FuzzTextDocument]=text-document [FuzzRunOutput]=run-output
)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pids=()
for target in "${!seeds[@]}"; do
  # What a run finds goes to a corpus of its own; the seeds are only read.
  mkdir "$work/$target"
  corpora=("$work/$target")
  [ -d "$root/fuzz/seeds/${seeds[$target]}" ] && corpora+=("$root/fuzz/seeds/${seeds[$target]}")
  (cd "$work" && exec "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
     "${corpora[@]}" >"$work/$target.log" 2>&1) &
  pids+=("$!:$target")
done
failed=0
for entry in "${pids[@]}"; do
  if ! wait "${entry%%:*}"; then
    echo "${entry#*:} failed:" >&2
    tail -40 "$work/${entry#*:}.log" >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ] && echo "Fuzz targets: ${#seeds[@]} built and run ${seconds} s each, no fault."
exit "$failed"
