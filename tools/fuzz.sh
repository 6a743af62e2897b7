#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for SECONDS (default 300), as
# many side by side as there are cores, keeping the corpus each grows under
# the build folder so that the next run starts where this one stopped.
# Prints each target's run count and rate in the targets' order; fails when
# any target found a fault, and shows the end of that target's log.
#   tools/fuzz.sh [--jobs N] [SECONDS] [TARGET...]   e.g. tools/fuzz.sh 3600 fuzz_ntfs_record
#   tools/fuzz.sh --build                            builds the targets, runs none
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=${QUILLMEND_BUILD_ROOT:-$top/build}/fuzz
jobs=$(nproc)
build_only=no
while (($#)); do
  case $1 in
    --jobs) jobs=$2; shift 2 ;;
    --build) build_only=yes; shift ;;
    *) break ;;
  esac
done
seconds=${1:-300}
shift || true
[ -n "${QUILLMEND_SKIP_DEPS:-}" ] || "$top/tools/install_deps.sh"

cmake -S "$top" -B "$out" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DQUILLMEND_FUZZ=ON -DQUILLMEND_TESTS=OFF -DQUILLMEND_BENCH=OFF -DQUILLMEND_GUI=OFF >/dev/null
ninja -C "$out"
[ "$build_only" = no ] || exit 0

targets=("$@")
if ((${#targets[@]} == 0)); then
  for target in "$out"/fuzz/fuzz_*; do
    [ -x "$target" ] && targets+=("$(basename "$target")")
  done
fi

# One target's run; its log and exit status are left beside its corpus.
fuzz_one() {
  local name=$1 seeds="$top/fuzz/seeds/$1" status=0
  mkdir -p "$out/corpus/$name"
  [ -d "$seeds" ] || seeds=
  "$out/fuzz/$name" -max_total_time="$seconds" -max_len=65536 -print_final_stats=1 \
    "$out/corpus/$name" $seeds >"$out/$name.log" 2>&1 || status=$?
  echo "$status" >"$out/$name.status"
}

running=0
for name in "${targets[@]}"; do
  if ((running >= jobs)); then
    wait -n
    running=$((running - 1))
  fi
  fuzz_one "$name" &
  running=$((running + 1))
done
wait

failed=()
for name in "${targets[@]}"; do
  log="$out/$name.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  echo "$name: ${runs:-no} runs, ${rate:-?} per second"
  [ "$(cat "$out/$name.status")" -eq 0 ] || failed+=("$name")
done
for name in "${failed[@]}"; do
  echo "== $name found a fault (log: $out/$name.log)"
  tail -n 60 "$out/$name.log"
done
((${#failed[@]} == 0))
