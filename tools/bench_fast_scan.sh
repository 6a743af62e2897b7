#!/usr/bin/env bash
# Times a whole Fast scan from the command line (listing, grading, overlap
# check, CSV) beside The Sleuth Kit's fls and, on NTFS, ntfs-3g's
# ntfsundelete, on the benchmark images, and prints the times and ratios.
# Usage: tools/bench_fast_scan.sh BUILD_DIR [NTFS_IMAGE] [FAT32_IMAGE]
# Missing images are made with tools/make_ntfs_bench_image.sh (root, FUSE)
# and tools/make_fat_bench_image.sh.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: $0 BUILD_DIR [NTFS_IMAGE] [FAT32_IMAGE]}
ntfs=${2:-/tmp/quillmend-ntfs-50000.img}
fat=${3:-/tmp/quillmend-fat32-20000.img}
cli="$build/cli/quillmend-cli"
[ -f "$ntfs" ] || "$top/tools/make_ntfs_bench_image.sh" "$ntfs"
[ -f "$fat" ] || "$top/tools/make_fat_bench_image.sh" "$fat"

# Best wall time of five runs, in seconds; output is thrown away.
best_of_five() {
  local best="" start end took
  for _ in 1 2 3 4 5; do
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    took=$(echo "$end - $start" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$took < $best" | bc -l)" = 1 ]; then best=$took; fi
  done
  echo "$best"
}

report() { # image label command...
  local image=$1 label=$2
  shift 2
  local ours theirs
  ours=$(best_of_five "$cli" scan "$image" --mode fast --csv "$work/list.csv" --yes)
  printf '%s: quillmend-cli scan --mode fast  %.3f s\n' "$label" "$ours"
  while [ $# -gt 0 ]; do
    # The peer tool's command and options are split into words on purpose.
    # shellcheck disable=SC2086
    theirs=$(best_of_five $1 "$image")
    printf '%s: %-30s %.3f s  (%.2fx the time of ours)\n' "$label" "$1" "$theirs" \
      "$(echo "$theirs / $ours" | bc -l)"
    shift
  done
}

# The list goes to a regular file, as a user's would: the program refuses to
# write over a device node such as /dev/null. --yes replaces the last run's.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat "$ntfs" "$fat" >/dev/null  # warm the page cache
report "$ntfs" "NTFS, 50,000 files" "fls -r -d -p" "ntfsundelete --scan"
report "$fat" "FAT32, 20,000 files" "fls -r -d -p"
