#!/bin/sh
# The Debian package, as a user gets it: built by CPack from this build, checked by lintian
# (no errors, no warnings), unpacked into a throwaway root, and its runner and checker run from there.
# Usage: package_test.sh BUILD_DIR
set -eu
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" > "$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/*.deb)
if command -v lintian > /dev/null; then
  lintian "$deb" > "$work/lintian.log" 2>&1 || true
  if grep -q '^[EW]:' "$work/lintian.log"; then
    echo "lintian finds errors or warnings:"; grep '^[EW]:' "$work/lintian.log"; exit 1
  fi
else
  echo "lintian is not installed: its check is left out"
fi
dpkg-deb -x "$deb" "$work/root"
for file in usr/bin/vornex usr/bin/vxexec usr/bin/vxcheck usr/bin/vxls \
            usr/share/applications/vornex.desktop usr/share/mime/packages/vornex.xml \
            usr/share/man/man1/vxexec.1.gz usr/share/doc/vornex-textorin/copyright \
            usr/share/org.kde.syntax-highlighting/syntax/vornex-ftp.xml \
            usr/share/vim/vimfiles/ftdetect/vornexftp.vim usr/share/vim/vimfiles/syntax/vornexftp.vim \
            usr/share/vim/vimfiles/ftplugin/vornexftp.vim usr/share/nvim/site/ftdetect/vornexftp.vim \
            usr/share/nvim/site/syntax/vornexftp.vim usr/share/nvim/site/ftplugin/vornexftp.vim \
            usr/share/nvim/site/plugin/vornexftp-lsp.lua usr/share/vornex/vscode/package.json \
            usr/share/vornex/vscode/extension.js \
            usr/share/vornex/vscode/syntaxes/vornex-ftp.tmLanguage.json; do
  [ -e "$work/root/$file" ] || { echo "the package lacks $file"; exit 1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
for package in libcurl libqt6svg6; do
  echo "$depends" | grep -q "$package" || { echo "no dependency on $package: $depends"; exit 1; }
done
printf 'MESSAGE "from the package"\r\n' > "$work/job.ftp"
"$work/root/usr/bin/vxexec" "$work/job.ftp" | grep -q "OK: from the package" ||
  { echo "the unpacked runner did not run the script"; exit 1; }
printf 'connect\r\nbogus\r\n' > "$work/bad.ftp"
set +e
"$work/root/usr/bin/vxcheck" --format gcc "$work/bad.ftp" > "$work/check.txt"
code=$?
set -e
[ $code -eq 1 ] && grep -q ":2:1: error:" "$work/check.txt" ||
  { echo "the unpacked checker answered $code:"; cat "$work/check.txt"; exit 1; }
echo "package $(basename "$deb") is sound"
