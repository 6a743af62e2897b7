#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the fuzz targets for a
# short fixed time, the suite under AddressSanitizer and UndefinedBehavior-
# Sanitizer, the threaded tests under ThreadSanitizer, and last the whole
# suite in a normal build.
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
