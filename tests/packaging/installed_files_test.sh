#!/usr/bin/env bash
# Installs a build into a temporary prefix, as `cmake --install` does for a
# user, and checks what landed there: the programs answer --version without a
# display, the desktop entry is valid and names the installed program and
# icon, the icons have their sizes, the polkit action names the installed
# program, the manual pages render without warnings and the completion works.
# Usage: installed_files_test.sh BUILD_DIR
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

cmake --install "$build" --prefix "$prefix" >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

expected=(
  bin/quillmend bin/quillmend-cli
  share/applications/quillmend.desktop
  share/icons/hicolor/scalable/apps/quillmend.svg
  share/man/man1/quillmend.1.gz share/man/man1/quillmend-cli.1.gz
  share/bash-completion/completions/quillmend-cli
  share/polkit-1/actions/org.quillmend.quillmend.policy
  share/doc/quillmend/guide/index.html
)
for file in "${expected[@]}"; do
  [ -f "$prefix/$file" ] || fail "$file was not installed"
done

for program in quillmend quillmend-cli; do
  said=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/$program" --version) || fail "$program --version failed"
  [ "$said" = "$program $version" ] || fail "$program --version said '$said', not '$program $version'"
done

desktop=$prefix/share/applications/quillmend.desktop
problems=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $problems"
[ -z "$problems" ] || fail "desktop-file-validate: $problems"
exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -x "$prefix/bin/$exec_program" ] || fail "Exec= names '$exec_program', which is not an installed program"
icon=$(sed -n 's/^Icon=//p' "$desktop")
for size in 16 22 24 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png
  if [ -f "$png" ]; then
    measured=$(identify -format '%wx%h' "$png")
    [ "$measured" = "${size}x${size}" ] || fail "$png is $measured"
  else
    fail "no ${size}x${size} icon named '$icon'"
  fi
done

# pkexec lets the program keep the display only when the action names it.
policy=$prefix/share/polkit-1/actions/org.quillmend.quillmend.policy
named=$(python3 - "$policy" <<'PY'
import sys, xml.etree.ElementTree as tree
action = tree.parse(sys.argv[1]).getroot().find('action')
keys = {a.get('key'): a.text for a in action.findall('annotate')}
print(action.get('id'), keys.get('org.freedesktop.policykit.exec.path'),
      keys.get('org.freedesktop.policykit.exec.allow_gui'))
PY
) || fail "the polkit action is not well-formed XML"
[ "$named" = "org.quillmend.quillmend $prefix/bin/quillmend true" ] || fail "polkit action: $named"

"$here/man_pages_test.sh" --cli "$prefix/bin/quillmend-cli" \
  "$prefix/share/man/man1/quillmend.1.gz" "$prefix/share/man/man1/quillmend-cli.1.gz" ||
  fail "manual pages"
"$here/completion_test.sh" "$prefix/share/bash-completion/completions/quillmend-cli" || fail "completion"

if ((failures)); then
  echo "$failures problem(s) with the installed files" >&2
  exit 1
fi
echo "installed files in order"
