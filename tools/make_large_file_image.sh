#!/usr/bin/env bash
# Makes the image that tools/bench_recovery.sh recovers a large file from: a
# 1100 MiB FAT32 volume (4 KiB clusters) holding one deleted file,
# "Large deleted file.bin", of 1,000,000,000 bytes (not a whole number of
# clusters, so the last one is cut short). Copied onto a fresh volume, the
# file takes one unbroken run of clusters; deleting it clears its clusters
# in the FAT and marks its entries free, but leaves the data in place.
# The data is an AES-128-CTR key stream from a fixed key: cheap to make,
# never zero, different in every block (a block read from the wrong place
# changes the hash) and the same on every run. Its SHA-256 is written to
# OUT.img.sha256. Needs dosfstools, mtools, openssl and The Sleuth Kit;
# nothing is mounted. Takes a few seconds.
# Usage: tools/make_large_file_image.sh OUT.img
set -euo pipefail
out=${1:?usage: $0 OUT.img}
export MTOOLS_SKIP_CHECK=1 TZ=UTC SOURCE_DATE_EPOCH=1700000000 LC_ALL=C
size=1000000000
name="Large deleted file.bin"

data() {
  head -c "$size" /dev/zero |
    openssl enc -aes-128-ctr -nosalt -K 0f1e2d3c4b5a69788796a5b4c3d2e1f0 \
      -iv 00000000000000000000000000000000
}

rm -f "$out" "$out.sha256"
mkfs.fat -C -F 32 -s 8 -n QMLARGE --invariant "$out" $((1100 * 1024)) >/dev/null
data | mcopy -i "$out" - "::$name"
mdel -i "$out" "::$name"
sum=$(data | sha256sum | cut -d' ' -f1)

# The Sleuth Kit has to list the file as deleted, and its own copy of the
# deleted file (which also assumes the clusters follow one another) has to
# hash to the data written, or the image is not what the benchmark needs.
entry=$(fls -r -d "$out" | grep -F "* " | grep -F "$name" || true)
inode=$(printf '%s\n' "$entry" | sed -n 's/^r\/r \* \([0-9]*\):.*/\1/p')
if [ -z "$inode" ]; then
  echo "make_large_file_image: fls does not list '$name' as deleted" >&2
  exit 1
fi
if [ "$(icat -r "$out" "$inode" | sha256sum | cut -d' ' -f1)" != "$sum" ]; then
  echo "make_large_file_image: the deleted file's clusters do not hold its data" >&2
  exit 1
fi
printf '%s  %s\n' "$sum" "$name" >"$out.sha256"
echo "$out: one deleted file of $size bytes, SHA-256 $sum"
