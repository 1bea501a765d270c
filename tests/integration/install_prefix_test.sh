#!/bin/sh
# An installed copy in a prefix whose name holds a blank, quotes, "[1]" and "$HOME": the desktop
# entry is valid, and GLib starts exactly the installed program with exactly the file.
set -eu
build=$1
top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
prefix="$top/it's a \"b\" [1] \$HOME \`x\`"
cmake --install "$build" --prefix "$prefix" >/dev/null
entry="$prefix/share/applications/vornex.desktop"
desktop-file-validate "$entry"
if ! command -v gio >/dev/null; then
  echo "gio is missing: the entry was validated only"
  exit 0
fi
# A stand-in for the editor where the entry names it, recording its arguments.
rm "$prefix/bin/vornex"
printf '#!/bin/sh\nprintf "%%s\\n" "$0" "$@" > "%s/argv"\n' "$top" > "$prefix/bin/vornex"
chmod +x "$prefix/bin/vornex"
file="$top/a b.ftp"
: > "$file"
XDG_DATA_HOME="$top/data" gio launch "$entry" "$file"
for _ in $(seq 100); do
  [ -s "$top/argv" ] && break
  sleep 0.1
done
expected=$(printf '%s\n%s' "$prefix/bin/vornex" "$file")
if [ "$(cat "$top/argv")" != "$expected" ]; then
  echo "started: $(cat "$top/argv" 2>/dev/null)"
  echo "wanted:  $expected"
  exit 1
fi
# TryExec names the installed program: once it is gone, GLib hides the entry instead of
# offering a program that fails.
if ! grep -Fqx "TryExec=$prefix/bin/vornex" "$entry"; then
  echo "no TryExec naming $prefix/bin/vornex:"
  cat "$entry"
  exit 1
fi
rm "$prefix/bin/vornex"
if XDG_DATA_HOME="$top/data" gio launch "$entry" "$file" 2>/dev/null; then
  echo "gio still launches the entry of a program that is gone"
  exit 1
fi
