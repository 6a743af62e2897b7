#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for SECONDS (default 300), keeping
# the corpus each grows under the build folder so that the next run starts
# where this one stopped. Prints each target's run count and rate; stops at
# the first target that finds a fault and shows the end of its log.
#   tools/fuzz.sh [SECONDS] [TARGET...]   e.g. tools/fuzz.sh 3600 fuzz_ntfs_record
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=${QUILLMEND_BUILD_ROOT:-$top/build}/fuzz
seconds=${1:-300}
shift || true
[ -n "${QUILLMEND_SKIP_DEPS:-}" ] || "$top/tools/install_deps.sh"

cmake -S "$top" -B "$out" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DQUILLMEND_FUZZ=ON -DQUILLMEND_TESTS=OFF -DQUILLMEND_BENCH=OFF -DQUILLMEND_GUI=OFF >/dev/null
ninja -C "$out"

targets=("$@")
if ((${#targets[@]} == 0)); then
  for target in "$out"/fuzz/fuzz_*; do
    [ -x "$target" ] && targets+=("$(basename "$target")")
  done
fi
for name in "${targets[@]}"; do
  target="$out/fuzz/$name"
  corpus="$out/corpus/$name"
  mkdir -p "$corpus"
  log="$out/$name.log"
  seeds="$top/fuzz/seeds/$name"
  [ -d "$seeds" ] || seeds=
  status=0
  "$target" -max_total_time="$seconds" -max_len=65536 -print_final_stats=1 "$corpus" $seeds \
    >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  echo "$name: ${runs:-no} runs, ${rate:-?} per second"
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
    exit "$status"
  fi
done
