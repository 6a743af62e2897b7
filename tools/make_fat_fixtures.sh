#!/usr/bin/env bash
# Makes the FAT12, FAT16 and FAT32 test images of tests/fixtures and, for
# each, the listing that a Fast scan of it must produce. The images are made
# with dosfstools and mtools only (nothing is mounted); the listings come from
# The Sleuth Kit, never from Quillmend itself.
#
# Usage: tools/make_fat_fixtures.sh OUTDIR
# Writes OUTDIR/fat12.img.gz, fat16.img.gz, fat32.img.gz and the matching
# OUTDIR/<name>.expected.tsv files.
#
# What a listing holds: every deleted file (fls marks it '*'), anywhere,
# including inside deleted folders, and every file, deleted or not, whose
# first path component is RECYCLED, RECYCLER or $RECYCLE.BIN (any case).
# Folders, the volume label and TSK's virtual files are left out; so are the
# entries TSK files under $OrphanFiles (none in these images: a warning is
# printed if one shows up). Columns:
#   path           the folder, "\" for the root, else "\A\B\"; TSK's names,
#                  which are the long names, and for a deleted folder without
#                  one the short name with '_' for its lost first letter
#   name           TSK's name; a deleted short name that TSK shows with '_'
#                  for the lost first letter shows '?' there instead (no file
#                  here has a real name starting with '_')
#   size           istat's size
#   first_cluster  from istat's first sector: (sector - start of the cluster
#                  area) / sectors per cluster + 2, with fsstat's layout
#   active         0 for every listed file: deleted, or in a recycle bin
#   condition      from fsstat's decoded FAT ("a-b (n) -> next|EOF" runs): 1
#                  (Poor) when the FAT entry of the first cluster links to
#                  another cluster, i.e. the cluster lies inside a run or ends
#                  a run that goes on elsewhere; 2 (Moderate) when it is free
#                  (in no run) or ends a chain (EOF)
#   attributes     istat's attribute words as the directory entry's byte
#   modified, created, accessed
#                  istat's Written, Created and Accessed times (the access
#                  time is a date at 00:00), then put in order the way the
#                  store keeps them: created = min(created, modified),
#                  accessed = max(accessed, created, modified). Every date
#                  here lies in the past, so no time is capped at "now".
# Rows are sorted by byte order; the tests compare them in any order.
#
# FAT16's OTHER folder holds "Café menü.txt", whose short name CAFÉME~1.TXT
# carries a code page 437 byte (0x90): a folder with such a name must still
# be read.
#
# Deterministic: fixed file dates (mcopy -m), SOURCE_DATE_EPOCH for the
# times mtools gives to the folders it makes, mkfs.fat --invariant, TZ=UTC.
# shellcheck disable=SC2016  # the '$' of $RECYCLE.BIN and $OrphanFiles is literal
set -euo pipefail
out=${1:?usage: $0 OUTDIR}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export MTOOLS_SKIP_CHECK=1 TZ=UTC LC_ALL=C.UTF-8
export SOURCE_DATE_EPOCH=1700000000  # 2023-11-14 22:13:20, the time of mmd's folders

die() {
  echo "make_fat_fixtures: $*" >&2
  exit 1
}

# Copies a file of SIZE bytes of numbered lines, dated DATE, into the image.
put() { # image ::path size date
  local src="$work/source"
  awk -v name="$2" -v lines=$(($3 / 16 + 1)) \
    'BEGIN { for (i = 1; i <= lines; i++) printf "%s line %06d\n", name, i }' >"$src"
  truncate -s "$3" "$src"
  touch -d "$4" "$src"
  mcopy -m -i "$1" "$src" "$2"
}

# Copies a file of SIZE zero bytes into the image: room-taking filler.
put_zeros() { # image ::path size date
  local src="$work/source"
  rm -f "$src"
  truncate -s "$3" "$src"
  touch -d "$4" "$src"
  mcopy -m -i "$1" "$src" "$2"
}

# The first cluster of an active file or folder, as mtools reads the FAT.
first_cluster() { # image ::path
  mshowfat -i "$1" "$2" | grep -o '<[0-9]*' | head -n 1 | tr -d '<'
}

expect_cluster() { # image ::path cluster
  local got
  got=$(first_cluster "$1" "$2")
  [ "$got" = "$3" ] || die "$2 starts at cluster $got, expected $3"
}

# FAT32 only: sets the FSInfo "last allocated" hint, so that mtools looks
# for free clusters from the one after it.
set_allocation_hint() { # image cluster
  local bytes
  bytes=$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($2 & 255)) $(($2 >> 8 & 255)) \
    $(($2 >> 16 & 255)) $(($2 >> 24 & 255)))
  # The FSInfo sector is sector 1 (mkfs.fat's choice); the hint sits at 0x1EC.
  printf '%b' "$bytes" | dd of="$1" bs=1 seek=$((512 + 0x1EC)) conv=notrunc status=none
}

# Prints the expected listing of an image (see the top of this file).
expected_listing() { # image
  local img=$1 fsstat="$work/fsstat" meta="$work/istat"
  fsstat "$img" >"$fsstat"
  local sector_size cluster_size cluster_area spc
  sector_size=$(sed -n 's/^Sector Size: //p' "$fsstat")
  cluster_size=$(sed -n 's/^Cluster Size: //p' "$fsstat")
  cluster_area=$(sed -n 's/^\** *Cluster Area: \([0-9]*\) - .*/\1/p' "$fsstat")
  if [ -z "$sector_size" ] || [ -z "$cluster_size" ] || [ -z "$cluster_area" ]; then
    die "fsstat gave no layout for $img"
  fi
  spc=$((cluster_size / sector_size))

  printf 'path\tname\tsize\tfirst_cluster\tactive\tcondition\tattributes\tmodified\tcreated\taccessed\n'
  fls -r -p "$img" | while IFS=$'\t' read -r head file; do
    [[ $head == r/r* ]] || continue
    [[ $file == *"(Volume Label Entry)" ]] && continue
    if [[ $file == '$OrphanFiles/'* ]]; then
      echo "make_fat_fixtures: warning: $img: orphan $file left out" >&2
      continue
    fi
    local deleted=0 inode top
    [[ $head == *'*'* ]] && deleted=1
    inode=${head//[^0-9]/}
    top=${file%%/*}
    [ "$top" = "$file" ] && top=
    case "${top,,}" in
      recycled | recycler | '$recycle.bin') ;;
      *) [ "$deleted" = 1 ] || continue ;;
    esac
    istat "$img" "$inode" >"$meta"
    awk -v file="$file" -v deleted="$deleted" -v area="$cluster_area" -v spc="$spc" \
      -v fsstat="$fsstat" -F'\t' '
      function stamp(text) { sub(/ \(.*$/, "", text); return text }
      BEGIN {
        # The decoded FAT: sector runs and where each run goes on.
        runs = 0
        while ((getline line < fsstat) > 0) {
          if (line ~ /^FAT CONTENTS/) in_fat = 1
          if (!in_fat || line !~ /^[0-9]+-[0-9]+ \([0-9]+\) -> /) continue
          split(line, part, /[- ()>]+/)
          runs++; run_first[runs] = part[1]; run_last[runs] = part[2]; run_next[runs] = part[4]
        }
      }
      /^Size: / { size = $0; sub(/^Size: /, "", size) }
      /^File Attributes: / {
        attributes = 0
        if ($0 ~ /Read Only/) attributes += 1
        if ($0 ~ /Hidden/) attributes += 2
        if ($0 ~ /System/) attributes += 4
        if ($0 ~ /Archive/) attributes += 32
      }
      /^Written:/ { modified = stamp($2) }
      /^Accessed:/ { accessed = stamp($2) }
      /^Created:/ { created = stamp($2) }
      sectors_next && first_sector == "" { split($0, number, " "); first_sector = number[1] }
      /^Sectors:/ { sectors_next = 1 }
      END {
        if (first_sector == "") { print "no first sector for " file > "/dev/stderr"; exit 1 }
        cluster = int((first_sector - area) / spc) + 2
        condition = 2
        for (r = 1; r <= runs; r++) {
          if (first_sector < run_first[r] || first_sector > run_last[r]) continue
          if (first_sector + spc - 1 < run_last[r]) condition = 1
          else if (run_next[r] == "EOF") condition = 2
          else if (run_next[r] ~ /^[0-9]+$/) condition = 1
          else { print "unexpected FAT run end " run_next[r] > "/dev/stderr"; exit 1 }
        }
        if (created > modified) created = modified
        if (created > accessed) accessed = created
        if (modified > accessed) accessed = modified
        n = split(file, component, "/")
        name = component[n]
        if (deleted && substr(name, 1, 1) == "_") name = "?" substr(name, 2)
        path = "\\"
        for (i = 1; i < n; i++) path = path component[i] "\\"
        printf "%s\t%s\t%s\t%d\t0\t%d\t0x%02X\t%s\t%s\t%s\n", path, name, size, cluster,
          condition, attributes, modified, created, accessed
      }' "$meta"
  done | LC_ALL=C sort
}

finish() { # image name
  expected_listing "$1" >"$out/$2.expected.tsv"
  gzip -9 -n -c "$1" >"$out/$2.img.gz"
  echo "$2: $(($(wc -l <"$out/$2.expected.tsv") - 1)) expected records," \
    "$(stat -c %s "$out/$2.img.gz") bytes compressed"
}

# --- FAT12: a 1.44 MB floppy, one 512-byte sector per cluster ---------------
# A FAT12 entry takes 12 bits, so the entry of cluster 341 starts in the last
# byte of the first FAT sector and ends in the second. STRADDLE.TXT is placed
# at 341 (a zero-filled FILLER.BIN takes the clusters before it), deleted,
# and its cluster is then taken by "Big report.txt", three clusters long: the
# entry of 341 links to 342, so the deleted file is Poor. mtools takes the
# lowest free cluster on FAT12/16, which the script checks.
make_fat12() {
  local img="$work/fat12.img"
  mkfs.fat -C -F 12 -n QMFAT12 --invariant "$img" 1440 >/dev/null
  mmd -i "$img" ::Docs ::Docs/Many ::Photos ::OLD ::RECYCLER ::RECYCLER/S-1-5-21-1000
  put "$img" ::keep.txt 300 "2020-01-02 03:04:06"
  put "$img" "::Notes café menü.txt" 700 "2021-02-03 04:05:06"
  put "$img" ::REPORT.TXT 1200 "2022-07-08 09:10:12"
  put "$img" ::readme.TXT 90 "2019-12-31 23:59:58"
  put "$img" ::MAKEFILE 2100 "2020-05-05 05:05:04"
  put "$img" "::日本語.txt" 555 "2023-01-01 00:00:00"
  put "$img" "::Docs/Quarterly report.doc" 4000 "2022-03-31 17:45:00"
  put "$img" ::Docs/budget.xls 1500 "2022-04-01 08:00:00"
  put "$img" "::Docs/A rather long file name for testing purposes.txt" 800 "2021-11-11 11:11:10"
  # INDEX.TXT takes one slot, so that from "Entry 01.txt" on each file's long
  # name piece sits in the slot before its short entry at an odd position:
  # "Entry 07.txt", 15 and 23 are split across two of the folder's clusters.
  put "$img" ::Docs/Many/INDEX.TXT 50 "2022-02-01 08:00:00"
  local i
  for i in $(seq -w 1 24); do
    put "$img" "::Docs/Many/Entry $i.txt" $((100 * 10#$i)) "2022-02-$i 12:00:00"
  done
  put "$img" ::Photos/holiday.jpg 3000 "2023-08-14 17:22:10"
  put "$img" ::OLD/notes.txt 400 "2020-10-10 10:10:10"
  put "$img" ::OLD/PLAN.TXT 600 "2020-10-11 11:11:12"
  put "$img" ::RECYCLER/S-1-5-21-1000/Dc1.txt 1300 "2021-03-03 13:13:14"
  put "$img" ::RECYCLER/S-1-5-21-1000/INFO2 20 "2021-03-03 13:13:16"
  put "$img" ::RECYCLER/S-1-5-21-1000/Dc2.doc 900 "2021-03-04 14:14:14"
  mattrib -i "$img" +h +s ::RECYCLER ::RECYCLER/S-1-5-21-1000/INFO2
  mattrib -i "$img" +r ::REPORT.TXT

  # Nothing has been freed yet, so the used clusters run from 2 upwards.
  local used next
  used=$(fsstat "$img" | awk '/^[0-9]+-[0-9]+ \(/ { gsub(/[()]/, "", $2); n += $2 } END { print n }')
  next=$((2 + used))
  put_zeros "$img" ::FILLER.BIN $(((341 - next) * 512)) "2020-01-01 00:00:00"
  put "$img" ::STRADDLE.TXT 500 "2023-05-06 07:08:10"
  expect_cluster "$img" ::STRADDLE.TXT 341

  mdel -i "$img" ::STRADDLE.TXT
  put "$img" "::Docs/Big report.txt" 1500 "2023-06-07 08:09:10"
  expect_cluster "$img" "::Docs/Big report.txt" 341

  mdel -i "$img" "::Notes café menü.txt" ::REPORT.TXT ::readme.TXT ::MAKEFILE "::日本語.txt" \
    "::Docs/Quarterly report.doc" "::Docs/A rather long file name for testing purposes.txt" \
    "::Docs/Many/Entry 03.txt" "::Docs/Many/Entry 07.txt" "::Docs/Many/Entry 15.txt" \
    "::Docs/Many/Entry 23.txt" "::Docs/Many/Entry 24.txt" \
    ::Photos/holiday.jpg ::RECYCLER/S-1-5-21-1000/Dc2.doc
  mdeltree -i "$img" ::OLD
  finish "$img" fat12
}

# --- FAT16: 16 MiB, four sectors per cluster --------------------------------
# DOCS, DOCS2 and OTHER serve the folder-restriction test. DOCS\RECYCLER is
# not a recycle bin (not the first path component); "Recycled" is, whatever
# its case. ARCHIVE (a short name only) holds a folder SUB and both are
# deleted together, so SUB's files sit under "\_RCHIVE\_UB\". Two clusters
# are reused after deletion: MAIL.EML's by the one-cluster NEW.TXT (the entry
# ends a chain: Moderate) and SCAN0001.PDF's by the longer "Scan again.pdf"
# (the entry links on: Poor).
make_fat16() {
  local img="$work/fat16.img"
  mkfs.fat -C -F 16 -s 4 -n QMFAT16 --invariant "$img" $((16 * 1024)) >/dev/null
  mmd -i "$img" ::DOCS ::DOCS2 ::OTHER ::Recycled ::DOCS/RECYCLER ::ARCHIVE ::ARCHIVE/SUB \
    "::Old Projects"
  put "$img" ::keep.txt 300 "2020-01-02 03:04:06"
  put "$img" "::Meeting notes.txt" 2500 "2022-09-19 09:30:00"
  put "$img" ::SCAN0001.PDF 5000 "2021-04-04 04:04:04"
  put "$img" ::DOCS/REPORT.DOC 7000 "2022-10-10 10:10:10"
  put "$img" "::DOCS/Letter to café.docx" 3000 "2022-10-11 12:00:00"
  put "$img" ::DOCS/ACTIVE.TXT 100 "2022-10-12 12:00:00"
  put "$img" ::DOCS/RECYCLER/SECRET.TXT 200 "2022-11-01 01:01:02"
  put "$img" ::DOCS/RECYCLER/GONE.TXT 200 "2022-11-01 01:01:04"
  put "$img" "::DOCS2/Budget 2023.xls" 9000 "2023-01-15 15:15:14"
  put "$img" ::DOCS2/KEEP.XLS 100 "2023-01-16 15:15:14"
  put "$img" ::OTHER/MAIL.EML 1800 "2021-12-24 18:00:00"
  put "$img" ::OTHER/OLDMAIL.EML 2200 "2021-12-25 18:00:00"
  put "$img" ::Recycled/Dc1.txt 6000 "2022-05-05 05:05:06"
  put "$img" ::Recycled/desktop.ini 60 "2022-05-05 05:05:08"
  put "$img" ::ARCHIVE/INDEX.TXT 500 "2019-07-07 07:07:08"
  put "$img" ::ARCHIVE/SUB/a.txt 1000 "2019-07-08 07:07:08"
  put "$img" "::ARCHIVE/SUB/Second file.txt" 3000 "2019-07-09 07:07:08"
  put "$img" "::Old Projects/Plan.txt" 1200 "2018-03-03 03:03:04"
  put "$img" "::Old Projects/DRAFT.DOC" 2400 "2018-03-04 03:03:04"
  mattrib -i "$img" +h "::Old Projects/DRAFT.DOC"

  local mail scan
  mail=$(first_cluster "$img" ::OTHER/MAIL.EML)
  mdel -i "$img" ::OTHER/MAIL.EML
  put "$img" ::DOCS2/NEW.TXT 1000 "2023-02-02 02:02:02"
  expect_cluster "$img" ::DOCS2/NEW.TXT "$mail"
  scan=$(first_cluster "$img" ::SCAN0001.PDF)
  mdel -i "$img" ::SCAN0001.PDF
  put "$img" "::DOCS/Scan again.pdf" 9000 "2023-02-03 02:02:02"
  expect_cluster "$img" "::DOCS/Scan again.pdf" "$scan"

  put "$img" "::OTHER/Café menü.txt" 400 "2023-03-03 03:03:04"

  mdel -i "$img" "::Meeting notes.txt" ::DOCS/REPORT.DOC "::DOCS/Letter to café.docx" \
    ::DOCS/RECYCLER/GONE.TXT "::DOCS2/Budget 2023.xls" ::OTHER/OLDMAIL.EML \
    ::Recycled/desktop.ini "::OTHER/Café menü.txt"
  mdeltree -i "$img" ::ARCHIVE "::Old Projects"
  finish "$img" fat16
}

# --- FAT32: 40 MiB, one sector per cluster ----------------------------------
# The root spans several clusters (a chain to follow). mtools allocates after
# the FSInfo hint on FAT32, so the hint is moved: to put the folder HIGH and
# its files above cluster 65535 (the high word of the first cluster counts),
# and back onto a deleted file's cluster so that "Reuser.bin" takes it and
# links on (Poor).
make_fat32() {
  local img="$work/fat32.img"
  mkfs.fat -C -F 32 -s 1 -n QMFAT32 --invariant "$img" $((40 * 1024)) >/dev/null
  mmd -i "$img" ::Docs '::$RECYCLE.BIN' '::$RECYCLE.BIN/S-1-5-21-1001' ::Music "::Old Projects" \
    "::Old Projects/Drafts" ::Deep ::Deep/Deeper ::Deep/Deeper/Deepest
  mattrib -i "$img" +h +s '::$RECYCLE.BIN'
  local i
  for i in $(seq -w 1 14); do
    put "$img" "::Root file number $i.dat" $((40 * 10#$i)) "2023-03-$i 09:00:00"
  done
  put "$img" ::Docs/REPORT.TXT 1500 "2022-07-08 09:10:12"
  put "$img" "::Docs/Menu café crème.txt" 800 "2023-04-05 06:07:08"
  put "$img" ::Docs/notes.txt 300 "2023-04-06 06:07:08"
  put "$img" ::Music/song.mp3 6000 "2020-02-02 20:20:20"
  put "$img" '::$RECYCLE.BIN/S-1-5-21-1001/$RXYZ123.txt' 2000 "2023-05-05 10:00:00"
  put "$img" '::$RECYCLE.BIN/S-1-5-21-1001/$IXYZ123.txt' 100 "2023-05-05 10:00:02"
  put "$img" '::$RECYCLE.BIN/S-1-5-21-1001/$RGONE01.doc' 700 "2023-05-06 10:00:00"
  put "$img" '::$RECYCLE.BIN/desktop.ini' 129 "2023-05-01 10:00:00"
  put "$img" "::Old Projects/Plan.txt" 1200 "2018-03-03 03:03:04"
  put "$img" "::Old Projects/Drafts/First draft.doc" 2600 "2018-03-05 03:03:04"
  put "$img" ::Deep/Deeper/Deepest/BOTTOM.TXT 100 "2019-09-09 09:09:10"
  put "$img" ::Deep/Deeper/Deepest/lost.txt 1100 "2019-09-10 09:09:10"

  set_allocation_hint "$img" 69999
  mmd -i "$img" ::HIGH ::HIGH/GONE
  expect_cluster "$img" ::HIGH 70000
  put "$img" "::HIGH/Far away.txt" 900 "2022-12-12 12:12:12"
  put "$img" ::HIGH/NEAR.TXT 100 "2022-12-13 12:12:12"
  put "$img" ::HIGH/GONE/inside.txt 700 "2022-12-14 12:12:12"

  local song
  song=$(first_cluster "$img" ::Music/song.mp3)
  mdel -i "$img" ::Music/song.mp3
  set_allocation_hint "$img" $((song - 1))
  put "$img" ::Docs/Reuser.bin 20000 "2023-07-07 07:07:08"
  expect_cluster "$img" ::Docs/Reuser.bin "$song"

  mdel -i "$img" "::Root file number 02.dat" "::Root file number 13.dat" \
    "::Root file number 14.dat" ::Docs/REPORT.TXT "::Docs/Menu café crème.txt" ::Docs/notes.txt \
    '::$RECYCLE.BIN/S-1-5-21-1001/$RGONE01.doc' ::Deep/Deeper/Deepest/lost.txt \
    "::HIGH/Far away.txt"
  mdeltree -i "$img" "::Old Projects" ::HIGH/GONE
  finish "$img" fat32
}

make_fat12
make_fat16
make_fat32
