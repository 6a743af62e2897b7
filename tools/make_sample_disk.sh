#!/usr/bin/env bash
# Makes the sample disk that the README's first command scans: an 8 MiB disk
# with an MBR and one FAT16 partition at sector 2048 holding a few folders,
# kept files and deleted files. Needs dosfstools, mtools and fdisk (sfdisk).
# Usage: tools/make_sample_disk.sh OUT.img
set -euo pipefail
out=${1:?usage: $0 OUT.img}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

truncate -s 8M "$out"
printf 'label: dos\nlabel-id: 0x51554d31\nstart=2048, type=6\n' | sfdisk --quiet "$out"
mkfs.fat -F 16 -s 1 -n SAMPLE --invariant --offset 2048 "$out" >/dev/null

export MTOOLS_SKIP_CHECK=1
img="$out@@1M"
# Fixed modification dates; creation times are those of the run.
make_file() { # name size-in-bytes date
  # Numbered lines: deterministic, and every block of a file differs.
  seq -f "$1 line %06g" 1 $(($2 / 10 + 1)) >"$work/$1"
  truncate -s "$2" "$work/$1"
  touch -d "$3" "$work/$1"
}
make_file report.doc 20000 "2024-03-05 09:04:06"
make_file holiday.jpg 150000 "2023-08-14 17:22:10"
make_file notes.txt 900 "2024-01-02 08:00:00"
make_file budget.xls 45000 "2024-02-20 12:30:00"
make_file "Long file name with spaces.txt" 3000 "2024-04-01 10:00:00"
make_file keep.txt 100 "2024-04-01 10:00:00"

mmd -i "$img" ::Docs ::Photos ::Docs/Old
mcopy -m -i "$img" "$work/report.doc" "$work/budget.xls" ::Docs/
mcopy -m -i "$img" "$work/notes.txt" ::Docs/Old/
mcopy -m -i "$img" "$work/holiday.jpg" ::Photos/
mcopy -m -i "$img" "$work/Long file name with spaces.txt" "$work/keep.txt" ::
mdel -i "$img" ::Docs/report.doc ::Photos/holiday.jpg "::Long file name with spaces.txt"
mdeltree -i "$img" ::Docs/Old
