#!/usr/bin/env bash
# Times a whole Complete scan from the command line on the 2 GiB image of
# tools/make_carving_bench_image.sh (2,000 embedded files; made when
# missing) beside PhotoRec and foremost, and beside the rate at which the
# machine reads the image file. Usage:
#   tools/bench_deep_scan.sh BUILD_DIR [IMAGE_DIR]   (IMAGE_DIR default /tmp/carve-bench)
# Prints each tool's seconds and MB/s (MB = 10^6 bytes) and how many files
# it found or wrote, then the ratios:
#  - cold: the page cache dropped (sync; echo 3 > /proc/sys/vm/drop_caches)
#    before each `dd bs=1M` read of the image and before each of Quillmend's
#    scans, the two taking turns three times; the best of each three. Where
#    the cache may not be dropped, the script says so and measures warm only;
#  - warm: the image in the page cache; the best of three runs of dd and of
#    Quillmend, PhotoRec and foremost one run each (they take far longer).
# Quillmend runs `scan IMAGE --mode complete --quiet --csv /dev/null`: every
# sector read, every format it knows carved, FAT directory sectors and MFT
# records looked for; it lists the files and writes none. PhotoRec (every
# file type, paranoid checks, the whole space) and foremost (-q, -t all)
# write what they find into a temporary folder under /tmp. The image is made
# sparse; every tool reads a dense copy of it (its holes written out as
# zeros), since Quillmend steps over the holes of sparse images, which dd,
# PhotoRec and foremost read.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: $0 BUILD_DIR [IMAGE_DIR]}
dir=${2:-/tmp/carve-bench}
cli="$build/cli/quillmend-cli"
image="$dir/files.img"
[[ -x $cli ]] || { echo "missing $cli" >&2; exit 1; }
command -v photorec >/dev/null || { echo "photorec (testdisk) is needed" >&2; exit 1; }
command -v foremost >/dev/null || { echo "foremost is needed" >&2; exit 1; }
[[ -f $image ]] || "$top/tools/make_carving_bench_image.sh" "$dir"
bytes=$(stat -c %s "$image")
work=$(mktemp -d /tmp/deep-scan-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
cp --sparse=never "$image" "$work/files-dense.img"
image="$work/files-dense.img"
allocated=$(($(stat -c %b "$image") * $(stat -c %B "$image")))
export LC_ALL=C

# Empties the page cache; fails where that is not permitted.
drop_caches() {
  sync
  { echo 3 >/proc/sys/vm/drop_caches; } 2>/dev/null
}

seconds_of() { # command... ; prints the wall-clock seconds it took
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 </dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

# One Complete scan; its log goes to $work/scan.log. Prints the seconds.
quillmend_scan() {
  local start end status=0
  start=$(date +%s.%N)
  "$cli" scan "$image" --mode complete --quiet --csv /dev/null 2>"$work/scan.log" </dev/null ||
    status=$?
  end=$(date +%s.%N)
  if ((status != 0)); then
    echo "quillmend-cli scan failed with status $status:" >&2
    tail -n 5 "$work/scan.log" >&2
    exit 1
  fi
  echo "$end - $start" | bc -l
}

# The number of files the last scan's log gives.
quillmend_found() {
  sed -n 's/.*Scan has completed - \([0-9]*\) Files found.*/\1/p' "$work/scan.log" | tail -n 1
}

# The smaller of two figures; the first may be empty.
least() { if [[ -z $1 ]] || (($(echo "$2 < $1" | bc -l))); then echo "$2"; else echo "$1"; fi; }

mb_s() { echo "$bytes / 1000000 / $1" | bc -l; }
row() { # tool seconds files
  printf '%-26s %9.3f %9.1f %10s\n' "$1" "$2" "$(mb_s "$2")" "$3"
}

echo "== $image: $bytes bytes ($allocated allocated on disk)"
printf '%-26s %9s %9s %10s\n' '' seconds MB/s files

cold=1
drop_caches || cold=0

if ((cold)); then
  read_cold="" ours_cold=""
  for _ in 1 2 3; do
    read_cold=$(least "$read_cold" "$(seconds_of dd if="$image" of=/dev/null bs=1M)")
    drop_caches
    took=$(quillmend_scan)  # a failed scan ends the script here
    ours_cold=$(least "$ours_cold" "$took")
    drop_caches
  done
  row 'read (dd), cold' "$read_cold" -
  row 'quillmend complete, cold' "$ours_cold" "$(quillmend_found)"
else
  echo "(dropping the page cache is not permitted here: warm figures only)"
fi

# A virtual machine's "cold" reads may come from its host's cache at memory
# speed. Where the blkio controller allows, the cold pair runs again with the
# disk throttled to a solid-state disk's 400 MB/s.
throttled_dd="" throttled_ours=""
blkio=/sys/fs/cgroup/blkio
disk=$(lsblk -no PKNAME "$(findmnt -no SOURCE -T "$image" 2>/dev/null)" 2>/dev/null | head -n 1 || true)
[[ -n $disk ]] || disk=$(findmnt -no SOURCE -T "$image" 2>/dev/null | sed 's|^/dev/||' || true)
majmin=$(lsblk -dno MAJ:MIN "/dev/$disk" 2>/dev/null | tr -d ' ' || true)
group="$blkio/quillmend-bench-$$"
if ((cold)) && [[ -n $majmin && -d $blkio ]] && mkdir "$group" 2>/dev/null &&
  echo "$majmin 400000000" >"$group/blkio.throttle.read_bps_device" 2>/dev/null; then
  throttled() { bash -c 'echo $$ >"$0/cgroup.procs" && exec "$@"' "$group" "$@"; }
  drop_caches
  throttled_dd=$(seconds_of throttled dd if="$image" of=/dev/null bs=1M)
  drop_caches
  start=$(date +%s.%N)
  throttled "$cli" scan "$image" --mode complete --quiet --csv /dev/null 2>"$work/scan.log" </dev/null
  throttled_ours=$(echo "$(date +%s.%N) - $start" | bc -l)
  row 'read (dd), 400 MB/s disk' "$throttled_dd" -
  row 'quillmend, 400 MB/s disk' "$throttled_ours" "$(quillmend_found)"
  rmdir "$group" 2>/dev/null || true
fi

cat "$image" >/dev/null  # page cache warm from here on
read_warm=""
for _ in 1 2 3; do read_warm=$(least "$read_warm" "$(seconds_of dd if="$image" of=/dev/null bs=1M)"); done
row 'read (dd), warm' "$read_warm" -
ours=""
for _ in 1 2 3; do
  took=$(quillmend_scan)
  ours=$(least "$ours" "$took")
done
row 'quillmend complete, warm' "$ours" "$(quillmend_found)"

# PhotoRec writes photorec.log into the folder it runs in, and its files into
# DIR.1, DIR.2, ... (500 a folder).
mkdir -p "$work/photorec-log"
photorec_s=$(cd "$work/photorec-log" && seconds_of photorec /log /d "$work/photorec" /cmd "$image" \
  partition_none,options,paranoid,fileopt,everything,enable,wholespace,search)
row 'photorec, warm' "$photorec_s" \
  "$(find "$work" -path "$work/photorec.*" -type f ! -name report.xml | wc -l)"
rm -rf "$work"/photorec*

foremost_s=$(seconds_of foremost -q -t all -i "$image" -o "$work/foremost")
row 'foremost -q, warm' "$foremost_s" \
  "$(find "$work/foremost" -type f ! -name audit.txt 2>/dev/null | wc -l)"
rm -rf "$work/foremost"

echo
printf 'quillmend complete (warm) takes %.3f of the time of photorec, %.3f of foremost -q\n' \
  "$(echo "$ours / $photorec_s" | bc -l)" "$(echo "$ours / $foremost_s" | bc -l)"
printf '  (%.1fx as fast as photorec, %.1fx as fast as foremost -q)\n' \
  "$(echo "$photorec_s / $ours" | bc -l)" "$(echo "$foremost_s / $ours" | bc -l)"
if ((cold)); then
  printf 'quillmend complete (cold) scans at %.3f of the cold read rate (%.1f of %.1f MB/s)\n' \
    "$(echo "$read_cold / $ours_cold" | bc -l)" "$(mb_s "$ours_cold")" "$(mb_s "$read_cold")"
fi
if [[ -n $throttled_ours ]]; then
  printf 'quillmend complete (disk at 400 MB/s) scans at %.3f of its read rate\n' \
    "$(echo "$throttled_dd / $throttled_ours" | bc -l)"
fi
printf 'quillmend complete (warm) scans at %.3f of the warm read rate (%.1f of %.1f MB/s)\n' \
  "$(echo "$read_warm / $ours" | bc -l)" "$(mb_s "$ours")" "$(mb_s "$read_warm")"
