#!/usr/bin/env bash
# Installs what is missing, builds the program and runs it on the sample disk
# that ships with it (an MBR disk whose FAT16 volume holds deleted files).
# QUILLMEND_BUILD_DIR names another build folder than build/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLMEND_BUILD_DIR:-$top/build}
"$top/tools/install_deps.sh"
# A new build folder gets only the programs; one that exists keeps its settings.
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$build" >/dev/null
else
  cmake -S "$top" -B "$build" -G Ninja -DQUILLMEND_TESTS=OFF -DQUILLMEND_BENCH=OFF >/dev/null
fi
ninja -C "$build" quillmend quillmend-cli
sample="$build/sample_disk.img"
gzip -dc "$top/resources/sample/sample_disk.img.gz" >"$sample"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Starting Quillmend; open $sample with Open Image... to try it."
  exec "$build/quillmend"
fi

# No desktop to show windows on: the command-line tool does the program's
# main job instead. It finds the sample's deleted files, then recovers them.
cli="$build/cli/quillmend-cli"
rescued="$build/sample_recovered"
log="$build/sample_recovery.log"
echo "No display: the command-line tool scans and recovers the sample disk instead."
echo
echo "\$ quillmend-cli scan $sample --mode fast"
"$cli" scan "$sample" --mode fast 2>"$log"
echo
# A folder of the script's own: emptied so that a second run saves every file again.
rm -rf "$rescued"
echo "\$ quillmend-cli recover $sample --mode fast --to $rescued --folders"
status=0
"$cli" recover "$sample" --mode fast --to "$rescued" --folders 2>"$log" || status=$?
# The event log is in $log; its summary lines are shown here, the whole of it
# when the recovery did not go through.
if [ "$status" -ne 0 ] && [ "$status" -ne 3 ]; then
  cat "$log" >&2
  exit "$status"
fi
grep '^quillmend-cli:' "$log" || true
echo
echo "The recovered files are in $rescued (event log: $log):"
(cd "$rescued" && find . -type f -printf '  %P  (%s bytes)\n' | sort)
