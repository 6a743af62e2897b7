#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the fuzz targets for a
# short fixed time, the suite under AddressSanitizer and UndefinedBehavior-
# Sanitizer, the threaded tests under ThreadSanitizer, the whole suite in a
# normal build, the Debian package installed and run, and last the sample run
# that the program shows without a display.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=${QUILLMEND_BUILD_ROOT:-$top/build}
fuzz_seconds=${QUILLMEND_FUZZ_SECONDS:-30}
jobs=$(nproc)
"$top/tools/install_deps.sh"

configure() { # dir, cmake options...
  local dir=$1
  shift
  cmake -S "$top" -B "$dir" -G Ninja "$@" >/dev/null
}

echo "== fuzz targets, ${fuzz_seconds} s each"
QUILLMEND_SKIP_DEPS=1 QUILLMEND_BUILD_ROOT="$out" "$top/tools/fuzz.sh" "$fuzz_seconds"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
configure "$out/asan" -DCMAKE_BUILD_TYPE=Debug -DQUILLMEND_SANITIZE=ON -DQUILLMEND_BENCH=OFF
ninja -C "$out/asan"
ctest --test-dir "$out/asan" --output-on-failure -j "$jobs"

echo "== ThreadSanitizer (threaded tests)"
configure "$out/tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMEND_TSAN=ON -DQUILLMEND_BENCH=OFF
ninja -C "$out/tsan"
ctest --test-dir "$out/tsan" --output-on-failure -j "$jobs" -R 'Threads'

echo "== full suite"
configure "$out/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo
ninja -C "$out/release"
ctest --test-dir "$out/release" --output-on-failure -j "$jobs"

echo "== the Debian package: made, installed, run and removed"
"$top/tests/packaging/debian_package_test.sh" "$out/release"

echo "== the sample run without a display"
sample_run=$(DISPLAY= WAYLAND_DISPLAY= QUILLMEND_BUILD_DIR="$out/release" "$top/tools/run.sh")
echo "$sample_run"
# The sample disk holds four deleted files; all must come back whole.
grep -q 'quillmend-cli: 4 of 4 files saved whole' <<<"$sample_run"
[ "$(find "$out/release/sample_recovered" -type f | wc -l)" -eq 4 ]
