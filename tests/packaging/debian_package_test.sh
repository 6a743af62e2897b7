#!/usr/bin/env bash
# Makes the Debian package of a build with cpack, installs it with dpkg -i
# (as root: this changes the system, so CI runs it, not ctest) and checks the
# installed programs, then removes the package again.
# Usage: debian_package_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
work=$(mktemp -d)
chmod 755 "$work"
installed=no
cleanup() {
  [ "$installed" = no ] || dpkg --purge quillmend >/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

if dpkg-query -W -f='${Status}' quillmend 2>/dev/null | grep -q 'install ok installed'; then
  fail "a quillmend package is installed already; remove it first"
fi
said=$(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" 2>&1) || fail "cpack failed: $said"
deb=$(echo "$work"/quillmend_"$version"_*.deb)
[ -f "$deb" ] || fail "cpack made no quillmend_${version}_*.deb"
echo "made $(basename "$deb") ($(du -h "$deb" | cut -f1))"

# Library dependencies are Debian package names, found by dpkg-shlibdeps.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
names=$(tr ',' '\n' <<<"$depends" | awk '{print $1}')
for package in libc6 libstdc++6 libqt6core6 libqt6widgets6 libqt6multimedia6 libblkid1 libdeflate0 zlib1g pkexec; do
  grep -qxF "$package" <<<"$names" || fail "Depends does not name $package"
done

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in ./usr/bin/quillmend ./usr/bin/quillmend-cli ./usr/share/applications/quillmend.desktop \
  ./usr/share/man/man1/quillmend.1.gz ./usr/share/man/man1/quillmend-cli.1.gz \
  ./usr/share/bash-completion/completions/quillmend-cli ./usr/share/icons/hicolor/scalable/apps/quillmend.svg \
  ./usr/share/icons/hicolor/48x48/apps/quillmend.png ./usr/share/polkit-1/actions/org.quillmend.quillmend.policy \
  ./usr/share/doc/quillmend/guide/index.html; do
  grep -qxF "$file" <<<"$contents" || fail "the package does not hold $file"
done

dpkg -i "$deb" >/dev/null
installed=yes
[ "$(command -v quillmend-cli)" = /usr/bin/quillmend-cli ] || fail "quillmend-cli is not /usr/bin/quillmend-cli"
said=$(quillmend-cli --version)
[ "$said" = "quillmend-cli $version" ] || fail "quillmend-cli --version said '$said'"
echo "$said"
said=$(env -u DISPLAY -u WAYLAND_DISPLAY quillmend --version)
[ "$said" = "quillmend $version" ] || fail "quillmend --version said '$said'"
# Minimal systems may leave manual pages out of what dpkg installs.
if [ -f /usr/share/man/man1/quillmend-cli.1.gz ]; then
  [ "$(man -w quillmend-cli)" = /usr/share/man/man1/quillmend-cli.1.gz ] || fail "man does not find quillmend-cli(1)"
fi
desktop-file-validate /usr/share/applications/quillmend.desktop || fail "the installed desktop entry"

# Started by an ordinary user on a display, the installed program runs
# itself again through pkexec (here a stand-in on PATH that only says how it
# was called), since the installed polkit action names it.
mkdir "$work/bin"
printf '#!/bin/sh\necho "pkexec $*"\n' >"$work/bin/pkexec"
chmod 755 "$work/bin" "$work/bin/pkexec"
said=$(setpriv --reuid=nobody --regid=nogroup --clear-groups \
  env -i PATH="$work/bin:/usr/bin:/bin" DISPLAY=:99 HOME=/nonexistent /usr/bin/quillmend)
[ "$said" = "pkexec /usr/bin/quillmend" ] || fail "an ordinary user's start ran '$said'"

# The command-line tool run by an ordinary user: image files need no
# rights; a device is refused with the reason.
as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups env -i PATH=/usr/bin:/bin "$@"; }
image=$work/fat.img
truncate -s 8M "$image"
mkfs.fat -F 16 -s 1 "$image" >/dev/null
chmod 644 "$image"
as_nobody quillmend-cli describe "$image" >/dev/null || fail "an ordinary user cannot read an image file"
if loop=$(losetup --find --show --read-only "$image" 2>/dev/null); then
  status=0
  said=$(as_nobody quillmend-cli describe "$loop" 2>&1) || status=$?
  losetup -d "$loop"
  [ "$status" -eq 1 ] || fail "an ordinary user's read of $loop ended with status $status"
  grep -q 'Run Quillmend with root rights (for example with sudo) to scan this drive. Disk image files can be scanned without them.' <<<"$said" ||
    fail "an ordinary user's read of $loop said: $said"
else
  echo "no loop device here: an ordinary user's read of a device not tried"
fi

echo "the Debian package installs and runs"
