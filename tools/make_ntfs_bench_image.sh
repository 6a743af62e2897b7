#!/usr/bin/env bash
# Makes the image that bench/bench_ntfs_reader scans: a 256 MiB NTFS volume
# (4 KiB clusters) with 25 folders of 10 subfolders each, and 200 files in
# each subfolder: 50,000 files, of which every second one (25,000) is
# deleted afterwards. Every fifth file is 6,000 bytes long and so has its
# data outside its file record; the others are small enough to stay
# resident. The MFT, about 50 MB, outgrows the zone mkntfs keeps for it and
# ends up in several runs. Formatted by mkntfs and filled through an
# ntfs-3g mount: needs root, /dev/fuse and ntfs-3g. Takes a few minutes.
# Usage: tools/make_ntfs_bench_image.sh OUT.img
set -euo pipefail
out=${1:?usage: $0 OUT.img}
work=$(mktemp -d)
mnt="$work/mnt"
mkdir "$mnt"
ntfs_pid=
cleanup() {
  if mountpoint -q "$mnt"; then umount "$mnt" || true; fi
  [ -n "$ntfs_pid" ] && wait "$ntfs_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export LC_ALL=C

# ntfs-3g runs in the foreground of a background job, so that unmounting
# can wait for it to have written everything back to the image.
mount_volume() {
  ntfs-3g -o no_detach "$out" "$mnt" 2>>"$work/ntfs-3g.log" &
  ntfs_pid=$!
  local i
  for i in $(seq 100); do
    mountpoint -q "$mnt" && return 0
    sleep 0.1
  done
  cat "$work/ntfs-3g.log" >&2
  echo "make_ntfs_bench_image: ntfs-3g did not mount $out" >&2
  exit 1
}

unmount_volume() {
  umount "$mnt"
  wait "$ntfs_pid"
  ntfs_pid=
}

rm -f "$out"
truncate -s 256M "$out"
mkntfs -q -F -f -c 4096 -s 512 -L QMBENCH "$out" 2>/dev/null

long_line=$(printf 'Item of the benchmark volume, long enough to leave the file record. %.0s' $(seq 90))
mount_volume
for g in $(seq -w 1 25); do
  for f in $(seq -w 1 10); do
    folder="$mnt/Group $g/Folder $f"
    mkdir -p "$folder"
    for i in $(seq -w 1 200); do
      if ((10#$i % 2)); then name="Item $i - gone.txt"; else name="Item $i.txt"; fi
      if ((10#$i % 5 == 0)); then
        printf '%s\n' "${long_line:0:5999}" >"$folder/$name"
      else
        printf 'Item %s of folder %s/%s of the benchmark volume\n' "$i" "$g" "$f" >"$folder/$name"
      fi
    done
  done
done
unmount_volume

mount_volume
for g in $(seq -w 1 25); do
  rm "$mnt/Group $g"/Folder*/*gone.txt
done
unmount_volume
echo "$out: 250 folders of 200 files, half of them deleted"
