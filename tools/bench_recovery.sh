#!/usr/bin/env bash
# Times whole recoveries from the command line beside The Sleuth Kit's
# tsk_recover, and prints the times and ratios:
#  - one deleted file of 1,000,000,000 bytes (10^9, not 2^30) on FAT32, set
#    against the rate at which the machine reads the image from the page
#    cache and the rate at which it copies the same amount from the page
#    cache into a new file beside the output folders; the recovered file is
#    hashed against the data the image was made with;
#  - the deleted files of the 50,000-file NTFS benchmark volume, with their
#    folders, and how many files and bytes each program wrote.
# MB means 10^6 bytes. Every figure is the best of three runs, each into a
# fresh, empty folder, with the image in the page cache and dirty pages
# flushed (sync) beforehand; the flush of what a run wrote is not timed.
# Usage: tools/bench_recovery.sh BUILD_DIR [LARGE_IMAGE] [NTFS_IMAGE]
# Missing images are made with tools/make_large_file_image.sh and
# tools/make_ntfs_bench_image.sh (root, FUSE).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: $0 BUILD_DIR [LARGE_IMAGE] [NTFS_IMAGE]}
large=${2:-/tmp/quillmend-large-file.img}
ntfs=${3:-/tmp/quillmend-ntfs-50000.img}
cli="$build/cli/quillmend-cli"
export LC_ALL=C
if [ ! -f "$large" ] || [ ! -f "$large.sha256" ]; then
  "$top/tools/make_large_file_image.sh" "$large"
fi
[ -f "$ntfs" ] || "$top/tools/make_ntfs_bench_image.sh" "$ntfs"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

calc() { echo "$*" | bc -l; }

# Runs FUNCTION FOLDER three times, FOLDER made afresh and empty each time,
# and leaves the best wall time in seconds in $best and the worst exit
# status in $status; FOLDER keeps the last run's output. Output and
# messages go to FOLDER.log, named in $log.
best_of_three() { # FUNCTION FOLDER
  local start end took code
  best="" status=0 log="$2.log"
  for _ in 1 2 3; do
    rm -rf "$2"
    mkdir "$2"
    sync
    start=$(date +%s.%N)
    code=0
    "$1" "$2" >"$log" 2>&1 || code=$?
    end=$(date +%s.%N)
    took=$(calc "$end - $start")
    if [ -z "$best" ] || [ "$(calc "$took < $best")" = 1 ]; then best=$took; fi
    if [ "$code" -gt "$status" ]; then status=$code; fi
  done
}

exit_note() { # a note for a nonzero exit status and its last message, else nothing
  if [ "$status" != 0 ]; then printf '  (exit status %s: %s)' "$status" "$(tail -n 1 "$log")"; fi
}

files_in() { find "$1" -type f | wc -l; }
bytes_in() { find "$1" -type f -printf '%s\n' | awk '{ n += $1 } END { printf "%.0f", n }'; }

# The one file a recovery of the large image wrote, checked against the
# SHA-256 of the data the image was made with.
check_large() { # LABEL FOLDER
  local want got files
  want=$(cut -d' ' -f1 "$large.sha256")
  files=$(files_in "$2")
  if [ "$files" != 1 ]; then
    printf '%s: wrote %s files, not one: nothing to compare\n' "$1" "$files"
    return
  fi
  got=$(find "$2" -type f -exec sha256sum {} + | cut -d' ' -f1)
  if [ "$got" = "$want" ]; then
    printf '%s: recovered file is byte-identical to the data written (SHA-256 %s)\n' "$1" "$got"
  else
    printf '%s: recovered file DIFFERS from the data written (SHA-256 %s, written %s)\n' \
      "$1" "$got" "$want"
  fi
}

ours_large() { "$cli" recover "$large" --to "$1" --mode fast --select deleted; }
ours_ntfs() { "$cli" recover "$ntfs" --to "$1" --mode fast --select deleted --folders; }
tsk_large() { tsk_recover "$large" "$1"; }
tsk_ntfs() { tsk_recover "$ntfs" "$1"; }
read_large() { dd if="$large" of=/dev/null bs=1M status=none; }
copy_large() { dd if="$large" of="$1/copy" bs=1M iflag=count_bytes count=1000000000 status=none; }

# --- One large deleted file on FAT32 ---------------------------------------
size=1000000000
image_bytes=$(stat -c %s "$large")
cat "$large" >/dev/null  # warm the page cache
best_of_three read_large "$work/read"
read_rate=$(calc "$image_bytes / $best / 1000000")
best_of_three copy_large "$work/copy"
copy_rate=$(calc "$size / $best / 1000000")
best_of_three ours_large "$work/ours-large"
ours_time=$best
ours_note=$(exit_note)
ours_rate=$(calc "$size / $ours_time / 1000000")
best_of_three tsk_large "$work/tsk-large"
tsk_time=$best
tsk_note=$(exit_note)
tsk_rate=$(calc "$size / $tsk_time / 1000000")

echo "Large file: $size bytes, contiguous, deleted, on FAT32 ($large)"
printf '  page-cache read of the image (dd bs=1M)     %8.1f MB/s\n' "$read_rate"
printf '  page-cache copy into a new file (dd bs=1M)  %8.1f MB/s  (%.1f%% of the read rate)\n' \
  "$copy_rate" "$(calc "100 * $copy_rate / $read_rate")"
printf '  quillmend-cli recover --select deleted      %8.1f MB/s  %.3f s  (%.1f%% of the read rate, %.1f%% of the copy rate)%s\n' \
  "$ours_rate" "$ours_time" "$(calc "100 * $ours_rate / $read_rate")" \
  "$(calc "100 * $ours_rate / $copy_rate")" "$ours_note"
printf '  tsk_recover                                 %8.1f MB/s  %.3f s  (%.2fx the time of ours)%s\n' \
  "$tsk_rate" "$tsk_time" "$(calc "$tsk_time / $ours_time")" "$tsk_note"
check_large "  quillmend-cli" "$work/ours-large"
check_large "  tsk_recover" "$work/tsk-large"
rm -rf "$work/copy" "$work/ours-large" "$work/tsk-large"

# --- The deleted files of the NTFS benchmark volume -------------------------
cat "$ntfs" >/dev/null  # warm the page cache
best_of_three ours_ntfs "$work/ours-ntfs"
ours_time=$best
ours_note=$(exit_note)
best_of_three tsk_ntfs "$work/tsk-ntfs"
tsk_time=$best
tsk_note=$(exit_note)
ours_files=$(files_in "$work/ours-ntfs")
tsk_files=$(files_in "$work/tsk-ntfs")

echo "NTFS, 50,000 files, 25,000 deleted ($ntfs)"
printf '  quillmend-cli recover --select deleted --folders  %.3f s  %s files, %s bytes%s\n' \
  "$ours_time" "$ours_files" "$(bytes_in "$work/ours-ntfs")" "$ours_note"
printf '  tsk_recover                                       %.3f s  %s files, %s bytes  (%.2fx the time of ours)%s\n' \
  "$tsk_time" "$tsk_files" "$(bytes_in "$work/tsk-ntfs")" "$(calc "$tsk_time / $ours_time")" \
  "$tsk_note"
if [ "$ours_files" != "$tsk_files" ]; then
  echo "  note: the two wrote different numbers of files, so the times do not compare like for like"
fi
