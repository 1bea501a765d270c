#!/bin/sh
# Every option a program's usage text names is in its manual page, and every option of the page
# is in the usage text: the options as "--word" in each, compared as sorted lists. The editor
# answers --help before it opens a window, so no display is needed.
set -eu
bin=$1
man=$2
status=0
options() { grep -o -- '--[a-z][a-z-]*' | sort -u; }
for pair in Vxexec.exe:vxexec Vxcheck:vxcheck Vornex:vornex vxls:vxls; do
  program=${pair%%:*}
  page=$man/${pair#*:}.1
  # vxls writes its usage to standard error.
  usage=$(timeout 20 "$bin/$program" --help 2>&1 | options)
  # roff writes "--" as "\-\-".
  documented=$(sed 's/\\-/-/g' "$page" | options)
  if [ "$usage" != "$documented" ]; then
    echo "$program --help and $page name different options:"
    printf '%s\n' "$usage" > "${TMPDIR:-/tmp}/usage.$$"
    printf '%s\n' "$documented" | diff -u "${TMPDIR:-/tmp}/usage.$$" - || true
    rm -f "${TMPDIR:-/tmp}/usage.$$"
    status=1
  fi
  # man itself reads the page without a warning.
  if command -v man >/dev/null; then
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null || true)
    if [ -n "$warnings" ]; then
      echo "$page: $warnings"
      status=1
    fi
  fi
done
exit $status
