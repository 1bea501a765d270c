#!/bin/sh
# The VS Code extension as vsce packs it (the target vx_vsix): the manifest, the grammar, the
# language configuration and the language client are in the .vsix, and an install puts it under
# share/vornex. Skipped (77) where npm could not install vsce.
# Usage: vsix_test.sh BUILD_DIR
set -eu
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! cmake --build "$build" --target vx_vsix > "$work/build.log" 2>&1; then
  if [ ! -x "$build/editors/npm/node_modules/.bin/vsce" ]; then
    echo "vsce could not be installed from npm: skipped"; tail -5 "$work/build.log"; exit 77
  fi
  cat "$work/build.log"; exit 1
fi
/usr/bin/python3 - "$build/editors/vornex-ftp.vsix" <<'PY'
import json, sys, zipfile
names = set(zipfile.ZipFile(sys.argv[1]).namelist())
needed = ["extension/package.json", "extension/extension.js",
          "extension/language-configuration.json", "extension/syntaxes/vornex-ftp.tmLanguage.json",
          "extension/node_modules/vscode-languageclient/node.js"]
missing = [n for n in needed if n not in names]
if missing:
    sys.exit(f"the .vsix lacks {missing}")
manifest = json.loads(zipfile.ZipFile(sys.argv[1]).read("extension/package.json"))
if manifest["contributes"]["languages"][0]["extensions"][0] != ".ftp":
    sys.exit("the .vsix does not claim .ftp files")
PY
cmake --install "$build" --prefix "$work/prefix" > /dev/null
[ -f "$work/prefix/share/vornex/vornex-ftp.vsix" ] || { echo "the install lacks the .vsix"; exit 1; }
echo "the .vsix is sound"
