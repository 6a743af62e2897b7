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
configure "$out/fuzz" -DCMAKE_CXX_COMPILER=clang++ \
  -DQUILLMEND_FUZZ=ON -DQUILLMEND_TESTS=OFF -DQUILLMEND_BENCH=OFF
ninja -C "$out/fuzz"
for target in "$out"/fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  corpus="$out/fuzz/corpus/$(basename "$target")"
  mkdir -p "$corpus"
  log="$out/fuzz/$(basename "$target").log"
  status=0
  seeds="$top/fuzz/seeds/$(basename "$target")"
  [ -d "$seeds" ] || seeds=
  "$target" -max_total_time="$fuzz_seconds" -max_len=65536 -print_final_stats=1 "$corpus" $seeds \
    >"$log" 2>&1 || status=$?
  echo "$(basename "$target"): $(grep -E '^stat::number_of_executed_units' "$log" || echo 'no stats')"
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
    exit "$status"
  fi
done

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
