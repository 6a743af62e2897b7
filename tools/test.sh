#!/usr/bin/env bash
# Installs what is missing, builds and runs every test, each test once, in the
# build where it tells the most:
#   - the fuzz targets, side by side, for a short fixed time each;
#   - the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer;
#   - the threaded tests under ThreadSanitizer (only their test programs are built);
#   - the programs and benchmarks in the optimised build, whose Debian package
#     is made, installed, run and removed, and which runs the sample disk
#     without a display.
# Prints how long each phase took, and the total, at the end.
#   tools/test.sh           everything (what CI runs)
#   tools/test.sh --quick   the normal build and its whole suite, for a developer's inner loop
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=${QUILLMEND_BUILD_ROOT:-$top/build}
fuzz_seconds=${QUILLMEND_FUZZ_SECONDS:-12}
cores=$(nproc)
quick=no
case ${1:-} in
  --quick) quick=yes ;;
  "") ;;
  *) echo "usage: tools/test.sh [--quick]" >&2; exit 2 ;;
esac

phases=()
current=
started=$SECONDS
report() {
  [ -z "$current" ] || phases+=("$(printf '%-40s %5d s  (failed)' "$current" $((SECONDS - phase_start)))")
  echo "== phase times"
  printf '%s\n' "${phases[@]}"
  printf '%-40s %5d s\n' total $((SECONDS - started))
}
trap report EXIT
# phase NAME COMMAND...: runs the command as one timed phase.
phase() {
  current=$1
  shift
  echo "== $current"
  phase_start=$SECONDS
  "$@"
  phases+=("$(printf '%-40s %5d s' "$current" $((SECONDS - phase_start)))")
  current=
}

configure() { # dir, cmake options...
  local dir=$1
  shift
  cmake -S "$top" -B "$dir" -G Ninja "$@" >/dev/null
}
# Tests wait on child programs and timers as well as on the processor, so
# one more runs than there are cores.
run_tests() { # dir, ctest options...
  local dir=$1
  shift
  ctest --test-dir "$dir" --output-on-failure -j $((cores + 1)) "$@"
}

phase "install" "$top/tools/install_deps.sh"

if [ "$quick" = yes ]; then
  configure "$out/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMEND_TESTS=ON
  phase "build (normal)" ninja -C "$out/release"
  phase "tests (normal)" run_tests "$out/release"
  exit 0
fi

phase "fuzz build" env QUILLMEND_SKIP_DEPS=1 QUILLMEND_BUILD_ROOT="$out" "$top/tools/fuzz.sh" --build
phase "fuzz run (${fuzz_seconds} s each)" \
  env QUILLMEND_SKIP_DEPS=1 QUILLMEND_BUILD_ROOT="$out" "$top/tools/fuzz.sh" "$fuzz_seconds"

# -O1 keeps the sanitizers' reports exact and runs the suite faster than -O0;
# line tables are all their stack traces need.
configure "$out/asan" -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" \
  -DQUILLMEND_SANITIZE=ON -DQUILLMEND_BENCH=OFF
phase "build (ASan+UBSan)" ninja -C "$out/asan"
phase "tests (ASan+UBSan)" run_tests "$out/asan"

configure "$out/tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
  -DQUILLMEND_TSAN=ON -DQUILLMEND_BENCH=OFF
phase "build (TSan, threaded tests)" ninja -C "$out/tsan" quillmend_tests quillmend_gui_tests
phase "tests (TSan, threaded tests)" run_tests "$out/tsan" -R 'Threads'

# The programs and the benchmarks; the suite ran above.
configure "$out/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMEND_TESTS=OFF
phase "build (release programs, benches)" ninja -C "$out/release"

phase "package (made, installed, run, removed)" \
  "$top/tests/packaging/debian_package_test.sh" "$out/release"

sample_run() {
  local said
  said=$(DISPLAY= WAYLAND_DISPLAY= QUILLMEND_BUILD_DIR="$out/release" "$top/tools/run.sh")
  echo "$said"
  # The sample disk holds four deleted files; all must come back whole.
  grep -q 'quillmend-cli: 4 of 4 files saved whole' <<<"$said"
  [ "$(find "$out/release/sample_recovered" -type f | wc -l)" -eq 4 ]
}
phase "sample run without a display" sample_run
