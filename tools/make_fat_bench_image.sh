#!/usr/bin/env bash
# Makes the image that bench/bench_fat_reader walks: a 64 MiB FAT32 volume
# (512-byte clusters) with 25 folders of 10 subfolders each, and 80 small
# files with long names in each subfolder: 20,000 files, of which every
# second one (10,000) is deleted afterwards. Takes a few seconds. Needs
# dosfstools and mtools; nothing is mounted.
# Usage: tools/make_fat_bench_image.sh OUT.img
set -euo pipefail
out=${1:?usage: $0 OUT.img}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1 TZ=UTC SOURCE_DATE_EPOCH=1700000000

rm -f "$out"
mkfs.fat -C -F 32 -s 1 -n QMBENCH --invariant "$out" $((64 * 1024)) >/dev/null

# The same 80 files go into every subfolder; the odd-numbered ones carry
# "gone" in their names so that one mdel call per folder deletes them, and
# the deleted entries lie between kept ones.
mkdir "$work/files"
for i in $(seq -w 1 80); do
  if ((10#$i % 2)); then name="Item $i - gone.txt"; else name="Item $i.txt"; fi
  printf 'Item %s of the benchmark volume\n' "$i" >"$work/files/$name"
  touch -d "2022-06-$(((10#$i % 28) + 1)) 12:00:00" "$work/files/$name"
done

groups=() folders=()
for g in $(seq -w 1 25); do
  groups+=("::Group $g")
  for f in $(seq -w 1 10); do folders+=("::Group $g/Folder $f"); done
done
mmd -i "$out" "${groups[@]}"
mmd -i "$out" "${folders[@]}"
for folder in "${folders[@]}"; do
  mcopy -m -i "$out" "$work/files/"* "$folder/"
done
for folder in "${folders[@]}"; do
  mdel -i "$out" "$folder/*gone.txt"
done
echo "$out: ${#folders[@]} folders of 80 files, half of them deleted"
