#!/usr/bin/env bash
# Installs what is missing, builds the program and runs it on the sample disk
# that ships with it (an MBR disk whose FAT16 volume holds deleted files).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/install_deps.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DQUILLMEND_TESTS=OFF -DQUILLMEND_BENCH=OFF >/dev/null
ninja -C "$top/build" quillmend quillmend-cli
sample="$top/build/sample_disk.img"
gzip -dc "$top/resources/sample/sample_disk.img.gz" >"$sample"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Starting Quillmend; open $sample with Open Image... to try it."
  exec "$top/build/quillmend"
fi
# No desktop to show windows on: show how the command-line tool sees the sample.
echo "\$ quillmend-cli describe $sample"
"$top/build/cli/quillmend-cli" describe "$sample"
