#!/usr/bin/env bash
# How many of a volume's files the Advanced and Complete scans give back after
# the damage users do, beside The Sleuth Kit (tsk_recover -e) and PhotoRec,
# all on the same images in one run. Usage:
#   tools/deep_scan_recall.sh [WORKDIR]   (WORKDIR default /tmp/deep-scan-recall)
# QUILLMEND_BUILD_DIR names the build folder (default build/), whose
# cli/quillmend-cli is run. Needs root and /dev/fuse (ntfs-3g), dosfstools,
# mtools, cjpeg, ImageMagick, qpdf, python3, sleuthkit and testdisk.
#
# The same 46 files are written to two volumes, into nested folders: JPEGs
# by cjpeg (baseline, restart markers, progressive), PNGs by ImageMagick,
# PDFs by qpdf (plain and linearized), ZIPs by python3's zipfile, files of
# random bytes (.bin, which no carver can know) and small text files (which
# NTFS keeps inside their file records). Every third file is deleted, and so
# is one whole folder with its 7 files.
#   fat32-formatted   256 MiB FAT32 (mkfs.fat, 2 KiB clusters, written by
#                     mtools), then quick-formatted: mkfs.fat again over it
#   ntfs-deleted      256 MiB NTFS (mkntfs, 4 KiB clusters, written through an
#                     ntfs-3g mount), deletions only
#   ntfs-no-boot      the same with its boot sector (sector 0) zeroed
#   ntfs-no-mft-head  the same with the first 16 records of its MFT zeroed
#                     (the MFT found from the boot sector)
# Each tool writes into WORKDIR/out/IMAGE/TOOL, kept after the run so that
# its files can be looked at; its messages go to WORKDIR/logs.
# Quillmend runs `recover IMAGE --mode complete --select all --folders
# --dup-suffix --quiet` (--dup-suffix, so that no found file is left out for
# a clashing name) and, on NTFS, the same with --mode advanced. PhotoRec
# runs with every file type, paranoid checks, over the whole space.
#
# For each image one table: tool, wall seconds, files out, byte-exact
# originals (outputs whose SHA-256 is an original's, each original counted
# at most once) of all the files and of the deleted ones, and false files:
# outputs that are not empty and match no original (partial files, wrong
# bytes, other files of the volume). Below each table, the false files by
# extension, the outputs that repeat an original counted already (a file
# found both by its folder entry and by its content) and any tool that
# failed (a tool that cannot open a damaged volume recovers nothing and
# counts 0). "whole on the image" counts the originals whose bytes still lie
# in one piece somewhere on the image: what a carver could at best get back.
# mtools and ntfs-3g write each file of these fresh volumes in one run of
# clusters, so nothing here is fragmented.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-/tmp/deep-scan-recall}
build=${QUILLMEND_BUILD_DIR:-$top/build}
cli="$build/cli/quillmend-cli"
[[ -x $cli ]] || { echo "missing $cli (QUILLMEND_BUILD_DIR names the build folder)" >&2; exit 1; }
for tool in mkfs.fat mcopy mdel mdeltree mkntfs ntfs-3g cjpeg /usr/bin/convert qpdf python3 \
  tsk_recover photorec bc; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (tools/install_deps.sh)" >&2; exit 1; }
done
export MTOOLS_SKIP_CHECK=1 LC_ALL=C TZ=UTC

mkdir -p "$work"
work=$(cd "$work" && pwd)
orig="$work/originals" images="$work/images" out="$work/out" logs="$work/logs"
rm -rf "$orig" "$images" "$out" "$logs"
mkdir -p "$orig" "$images" "$out" "$logs"
mnt=$(mktemp -d)
ntfs_pid=
cleanup() {
  if mountpoint -q "$mnt"; then umount "$mnt" || true; fi
  [[ -n $ntfs_pid ]] && wait "$ntfs_pid" 2>/dev/null
  rmdir "$mnt"
}
trap cleanup EXIT

# ---- the originals --------------------------------------------------------
for i in $(seq 1 12); do
  name=$(printf 'IMG_%04d.jpg' "$i")
  /usr/bin/convert -seed "$i" -size "$((400 + i * 110))x$((300 + i * 80))" plasma:fractal \
    ppm:"$work/picture.ppm"
  case $((i % 4)) in
    0) cjpeg -quality 90 -outfile "$orig/$name" "$work/picture.ppm" ;;
    1) cjpeg -quality 85 -restart 8 -outfile "$orig/$name" "$work/picture.ppm" ;;
    2) cjpeg -quality 92 -progressive -outfile "$orig/$name" "$work/picture.ppm" ;;
    3) cjpeg -quality 75 -optimize -outfile "$orig/$name" "$work/picture.ppm" ;;
  esac
done
rm -f "$work/picture.ppm"
for i in $(seq 1 8); do
  name=$(printf 'Screenshot %02d.png' "$i")
  if ((i % 2)); then
    /usr/bin/convert -seed "$((50 + i))" -size "$((300 + i * 90))x$((200 + i * 70))" \
      plasma:fractal "$orig/$name"
  else
    /usr/bin/convert -size "$((640 + i * 40))x$((480 + i * 30))" gradient:navy-orange \
      -set comment "screen $i" "$orig/$name"
  fi
done

# PDFs written here and rewritten by qpdf; ZIPs, random and text files.
python3 - "$orig" <<'EOF'
import os, random, sys, zipfile
out = sys.argv[1]
rng = random.Random(7)
for n in range(1, 7):
    pages = 2 + n * 2
    objects = ["<< /Type /Catalog /Pages 2 0 R >>",
               "<< /Type /Pages /Kids [%s] /Count %d >>" % (
                   " ".join("%d 0 R" % (4 + 2 * p) for p in range(pages)), pages),
               "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"]
    for p in range(pages):
        text = "".join("BT /F1 10 Tf 50 %d Td (Report %d, page %d, line %d) Tj ET\n" % (
            800 - 13 * l, n, p + 1, l) for l in range(55))
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] "
                       "/Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>" % (5 + 2 * p))
        objects.append("<< /Length %d >>\nstream\n%sendstream" % (len(text), text))
    body = b"%PDF-1.4\n"
    offsets = []
    for i, obj in enumerate(objects, 1):
        offsets.append(len(body))
        body += b"%d 0 obj\n%s\nendobj\n" % (i, obj.encode())
    xref = len(body)
    body += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    body += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    body += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    open(os.path.join(out, "raw%d.pdf" % n), "wb").write(body)
for n in range(1, 7):
    with zipfile.ZipFile(os.path.join(out, "Backup %d.zip" % n), "w") as z:
        for e in range(2 + n):
            data = b"".join(b"row %d of table %d in backup %d\n" % (l, e, n) for l in range(300 * n))
            method = zipfile.ZIP_DEFLATED if (e + n) % 3 else zipfile.ZIP_STORED
            z.writestr("tables/table%d.csv" % e, data, compress_type=method)
        z.writestr("blob.dat", rng.randbytes(15000 * n), compress_type=zipfile.ZIP_STORED)
for n in range(1, 9):
    size = [12000, 70000, 250000, 600000, 1100000, 2000000, 3300000, 4200000][n - 1]
    open(os.path.join(out, "block%02d.bin" % n), "wb").write(rng.randbytes(size))
for n in range(1, 7):
    lines = "".join("Note %d, line %d: %s\n" % (n, l, rng.choice(["milk", "call Ann", "tyres", "rent"]))
                    for l in range(6 + 4 * n))
    open(os.path.join(out, "note%d.txt" % n), "w").write(lines)
EOF
for n in $(seq 1 6); do
  if ((n % 2)); then
    qpdf --linearize "$orig/raw$n.pdf" "$orig/Report $n.pdf"
  else
    qpdf --object-streams=generate "$orig/raw$n.pdf" "$orig/Report $n.pdf"
  fi
  rm -f "$orig/raw$n.pdf"
done

# Where each original goes: "folder<TAB>name<TAB>deleted" in plan.tsv, and
# originals.tsv with each one's SHA-256 for the counts. Every third file of
# the kept folders is deleted, and the whole of $gone.
gone="Documents/Personal"
python3 - "$orig" "$work" "$gone" <<'EOF'
import hashlib, os, sys
orig, work, gone = sys.argv[1:]
names = sorted(os.listdir(orig))
def pick(prefix, first, last):
    return [n for n in names if n.startswith(prefix)][first - 1:last]
folders = [
    ("Photos/2023/Summer", pick("IMG_", 1, 5)),
    ("Photos/2024", pick("IMG_", 6, 12) + pick("Screenshot", 1, 2)),
    ("Pictures/Screens", pick("Screenshot", 3, 8)),
    ("Documents/Work/Reports", pick("Report", 1, 4) + pick("note", 1, 3)),
    (gone, pick("Report", 5, 6) + pick("note", 4, 6) + pick("Backup", 5, 6)),
    ("Archives", pick("Backup", 1, 4)),
    ("Data/Raw/Blocks", pick("block", 1, 8)),
]
placed = [n for _, files in folders for n in files]
assert sorted(placed) == names, "every original is placed once"
with open(os.path.join(work, "plan.tsv"), "w") as plan, \
     open(os.path.join(work, "originals.tsv"), "w") as table:
    index = 0
    for folder, files in folders:
        for name in files:
            deleted = folder == gone or index % 3 == 1
            index += folder != gone
            plan.write("%s\t%s\t%d\n" % (folder, name, deleted))
            digest = hashlib.sha256(open(os.path.join(orig, name), "rb").read()).hexdigest()
            table.write("%s\t%d\t%s/%s\n" % (digest, deleted, folder, name))
EOF
total=$(wc -l <"$work/originals.tsv")
deleted=$(awk -F'\t' '$2 == 1' "$work/originals.tsv" | wc -l)
# Each original is one file: equal contents would make the counts ambiguous.
if [[ $(cut -f1 "$work/originals.tsv" | sort -u | wc -l) != "$total" ]]; then
  echo "two originals have the same contents" >&2
  exit 1
fi
folders=$(cut -f1 "$work/plan.tsv" | sort -u)

# ---- FAT32, deleted files, then quick-formatted ---------------------------
fat="$images/fat32-formatted.img"
truncate -s 256M "$fat"
mkfs.fat -F 32 -s 4 -n FAMILY "$fat" >/dev/null
# Every folder and its parents, parents first (mtools asks on stdin when a
# name exists already, so each is made once and nothing reads the lists).
awk -F/ '{ path = ""; for (i = 1; i <= NF; i++) { path = path "/" $i; print path } }' \
  <<<"$folders" | sort -u | while read -r folder; do
  mmd -i "$fat" "::$folder" </dev/null
done
while IFS=$'\t' read -r folder name _; do
  mcopy -i "$fat" "$orig/$name" "::/$folder/$name" </dev/null
done <"$work/plan.tsv"
while IFS=$'\t' read -r folder name gone_flag; do
  if [[ $gone_flag == 1 && $folder != "$gone" ]]; then mdel -i "$fat" "::/$folder/$name" </dev/null; fi
done <"$work/plan.tsv"
mdeltree -i "$fat" "::/$gone" </dev/null
mkfs.fat -F 32 -s 4 -n NEWDISK "$fat" >/dev/null

# ---- NTFS, deleted files, then its three states ---------------------------
# ntfs-3g runs in the foreground of a background job, so that unmounting can
# wait for it to have written everything back to the image.
mount_ntfs() {
  ntfs-3g -o no_detach "$1" "$mnt" 2>>"$logs/ntfs-3g.log" &
  ntfs_pid=$!
  local i
  for i in $(seq 100); do
    mountpoint -q "$mnt" && return 0
    sleep 0.1
  done
  echo "ntfs-3g did not mount $1 (see $logs/ntfs-3g.log)" >&2
  exit 1
}
unmount_ntfs() {
  umount "$mnt"
  wait "$ntfs_pid"
  ntfs_pid=
}

ntfs="$images/ntfs-deleted.img"
truncate -s 256M "$ntfs"
mkntfs -q -F -f -c 4096 -s 512 -L FAMILY "$ntfs" 2>/dev/null
mount_ntfs "$ntfs"
while IFS=$'\t' read -r folder name _; do
  mkdir -p "$mnt/$folder"
  cp "$orig/$name" "$mnt/$folder/$name"
done <"$work/plan.tsv"
unmount_ntfs
mount_ntfs "$ntfs"
while IFS=$'\t' read -r folder name gone_flag; do
  if [[ $gone_flag == 1 && $folder != "$gone" ]]; then rm "$mnt/$folder/$name"; fi
done <"$work/plan.tsv"
rm -r "${mnt:?}/$gone"
unmount_ntfs

cp "$ntfs" "$images/ntfs-no-boot.img"
dd if=/dev/zero of="$images/ntfs-no-boot.img" bs=512 count=1 conv=notrunc status=none
cp "$ntfs" "$images/ntfs-no-mft-head.img"
# The MFT's first cluster and record size, from the boot sector.
read -r mft_offset record_size < <(python3 - "$ntfs" <<'EOF'
import struct, sys
boot = open(sys.argv[1], "rb").read(512)
sector = struct.unpack_from("<H", boot, 0x0B)[0]
cluster = sector * boot[0x0D]
per_record = struct.unpack_from("<b", boot, 0x40)[0]
record = per_record * cluster if per_record > 0 else 1 << -per_record
print(struct.unpack_from("<Q", boot, 0x30)[0] * cluster, record)
EOF
)
dd if=/dev/zero of="$images/ntfs-no-mft-head.img" bs="$record_size" count=16 \
  seek="$((mft_offset / record_size))" conv=notrunc status=none

# ---- the runs -------------------------------------------------------------
# Counts what a tool wrote under DIR against originals.tsv; prints, tab-
# separated: files out, byte-exact originals, of them deleted, false files,
# empty files, the false files by extension ("jpg 3, txt 1" or "-").
tally() { # DIR
  python3 - "$work/originals.tsv" "$1" <<'EOF'
import collections, hashlib, os, sys
originals = {}
for line in open(sys.argv[1]):
    digest, deleted, _ = line.rstrip("\n").split("\t")
    originals[digest] = deleted == "1"
found, out, false, empty = set(), 0, collections.Counter(), 0
for root, _, files in os.walk(sys.argv[2]):
    for name in files:
        path = os.path.join(root, name)
        if name == "report.xml" and root.rsplit(".", 1)[-1].isdigit():
            continue  # PhotoRec's own report beside its files
        out += 1
        data = open(path, "rb").read()
        digest = hashlib.sha256(data).hexdigest()
        if digest in originals:
            found.add(digest)
        elif not data:
            empty += 1
        else:
            false[os.path.splitext(name)[1].lstrip(".").lower() or "(none)"] += 1
print("%d\t%d\t%d\t%d\t%d\t%s" % (
    out, len(found), sum(originals[d] for d in found), sum(false.values()), empty,
    ", ".join("%s %d" % kv for kv in sorted(false.items())) or "-"))
EOF
}

# Originals whose bytes lie in one piece somewhere on IMAGE.
whole_on_image() { # IMAGE
  python3 - "$orig" "$1" <<'EOF'
import os, sys
image = open(sys.argv[2], "rb").read()
print(sum(open(os.path.join(sys.argv[1], n), "rb").read() in image for n in os.listdir(sys.argv[1])))
EOF
}

# Runs a tool, its messages into LOG; prints "seconds exit-status".
timed() { # LOG command...
  local log=$1 start end status=0
  shift
  start=$(date +%s.%N)
  "$@" >"$log" 2>&1 </dev/null || status=$?
  end=$(date +%s.%N)
  echo "$(echo "$end - $start" | bc -l) $status"
}

notes=()
row() { # image tool dir seconds status; status: the tool's exit status
  local image=$1 tool=$2 dir=$3 secs=$4 status=$5 files exact exact_deleted false empty by_ext
  IFS=$'\t' read -r files exact exact_deleted false empty by_ext < <(tally "$dir")
  printf '%-20s %8.2f %10s %10s %12s %12s\n' "$tool" "$secs" "$files" "$exact/$total" \
    "$exact_deleted/$deleted" "$false"
  ((false == 0)) || notes+=("$tool: false files by extension: $by_ext")
  ((empty == 0)) || notes+=("$tool: $empty empty files")
  local again=$((files - exact - false - empty))
  ((again == 0)) || notes+=("$tool: $again more outputs repeat an original counted already")
  if ((status > 128)); then
    notes+=("$tool: killed by signal $((status - 128)) (see $logs/$image-$tool.log)")
  elif ((status != 0)); then
    notes+=("$tool: exit status $status: $(tail -n 1 "$logs/$image-$tool.log")")
  fi
}

for image in fat32-formatted ntfs-deleted ntfs-no-boot ntfs-no-mft-head; do
  path="$images/$image.img"
  cat "$path" >/dev/null  # page cache warm for every tool
  case $image in
    fat32-*) what="FAT32 256 MiB, deleted files, then quick-formatted" ;;
    ntfs-deleted) what="NTFS 256 MiB, deleted files" ;;
    ntfs-no-boot) what="NTFS 256 MiB, deleted files, boot sector zeroed" ;;
    ntfs-no-mft-head) what="NTFS 256 MiB, deleted files, MFT records 0-15 zeroed" ;;
  esac
  echo "== $image: $what"
  echo "   $total originals, $deleted of them deleted; whole on the image: $(whole_on_image "$path")"
  printf '%-20s %8s %10s %10s %12s %12s\n' tool seconds 'files out' byte-exact \
    'of deleted' 'false files'
  notes=()
  modes=(complete)
  [[ $image == ntfs-* ]] && modes=(advanced complete)
  for mode in "${modes[@]}"; do
    tool="quillmend-$mode"
    dir="$out/$image/$tool"
    read -r secs status < <(timed "$logs/$image-$tool.log" "$cli" recover "$path" --to "$dir" \
      --mode "$mode" --select all --folders --dup-suffix --quiet)
    mkdir -p "$dir"
    row "$image" "$tool" "$dir" "$secs" "$status"
  done

  dir="$out/$image/tsk_recover"
  mkdir -p "$dir"
  read -r secs status < <(timed "$logs/$image-tsk_recover.log" tsk_recover -e "$path" "$dir")
  row "$image" tsk_recover "$dir" "$secs" "$status"

  # PhotoRec writes photorec.log into the folder it runs in, and its files
  # into DIR.1, DIR.2, ... (500 a folder).
  dir="$out/$image/photorec"
  mkdir -p "$dir"
  read -r secs status < <(cd "$logs" && timed "$logs/$image-photorec.log" photorec /log \
    /d "$dir/recup" /cmd "$path" \
    partition_none,options,paranoid,fileopt,everything,enable,wholespace,search)
  mv "$logs/photorec.log" "$logs/$image-photorec.run.log" 2>/dev/null || true
  row "$image" photorec "$dir" "$secs" "$status"
  for note in "${notes[@]}"; do echo "   $note"; done
  echo
done
echo "Files and logs: $out, $logs"
