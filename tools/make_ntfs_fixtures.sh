#!/usr/bin/env bash
# Makes the NTFS test image of tests/fixtures and the listings that scans of
# it must produce. The volume is formatted by mkntfs and filled through an
# ntfs-3g mount (so it needs root and /dev/fuse); the listings come from The
# Sleuth Kit (fls, istat), never from Quillmend itself.
#
# Usage: tools/make_ntfs_fixtures.sh OUTDIR
# Writes OUTDIR/ntfs.img.gz, OUTDIR/ntfs.expected.tsv, OUTDIR/ntfs.active.tsv
# and OUTDIR/ntfs.layout.tsv. Needs ntfs-3g (ntfs-3g, mkntfs, ntfsinfo),
# attr (setfattr), sleuthkit and gzip.
#
# ntfs.layout.tsv, the volume's layout: from fsstat the sectors per cluster,
# the total sectors (the last of its sector range plus one) and the MFT's
# first cluster and record size; from ntfsinfo (ntfs-3g's) the runs of the
# MFT's and of the volume bitmap's $DATA (records 0 and 6), written as the
# runs column below. ntfsinfo shows the run list as stored, where istat -r
# cuts the MFT's last run at the end of its data (ntfs-3g allocates the MFT
# ahead). ntfsinfo cannot open records not in use, so files' runs come from
# istat, which shows them whole.
#
# ntfs.expected.tsv, what a Fast scan records: every deleted file record
# (fls -r marks it '*'), inside deleted folders too, and every file,
# deleted or not, whose first path component is $RECYCLE.BIN, RECYCLER or
# RECYCLED (any case).
# ntfs.active.tsv: every other file that is in use, with the same columns:
# what a scan restricted to a folder records besides the deleted files there.
# Both leave out folders, TSK's virtual entries, named data streams (fls
# lists them as "name:stream"; a file is recorded once, by its unnamed
# $DATA), files without a $DATA attribute or with a modified time of 0, and
# names that begin with '$' outside a recycle bin (the volume's own files).
# Columns:
#   path        "\" for the root, else "\A\B\" from fls -p; a path longer
#               than 259 characters keeps the folders nearest to the file
#               that fit behind "\...\". A deleted file that TSK
#               can only place under $OrphanFiles is in "\Lost": the script
#               checks with istat that its parent record (from $FILE_NAME) now
#               holds a file in use, not a folder, and is number 17 or more
#   name        fls's name: the long (Win32 or POSIX) one, never the DOS one
#   size        the size istat gives for the unnamed $DATA attribute
#               (resident: content length; non-resident: real size), not the
#               stale size that $FILE_NAME may keep
#   record      the MFT entry number
#   active      1 for a file in use (istat: "Allocated File"), else 0
#   condition   3 (Excellent) for resident data, 2 (Moderate) otherwise
#   attributes  the low byte of the flags of the $FILE_NAME whose name is the
#               long name (istat: Read Only 0x01, Hidden 0x02, System 0x04,
#               Archive 0x20), as 0xNN
#   modified, created, accessed
#               istat's File Modified, Created and Accessed times of
#               $STANDARD_INFORMATION in UTC, to the 100 ns tick
#               ("YYYY-MM-DD HH:MM:SS.fffffff"), then put in order the way
#               the store keeps them: created = min(created, modified),
#               accessed = max(accessed, created, modified). Every date here
#               lies in the past, so nothing is capped at "now".
#   runs        "resident" for resident data; otherwise the clusters of
#               istat -r's runs as "start+length;start+length", sparse runs
#               (which have no clusters) left out
# Rows are sorted by byte order; the tests compare them in any order.
#
# The image is not bit-for-bit reproducible (mkntfs picks a serial number,
# ntfs-3g stamps folders and system files with the current time), so the
# image and its listings are always made and committed together.
# shellcheck disable=SC2016  # the '$' of $RECYCLE.BIN and $OrphanFiles is literal
set -euo pipefail
out=${1:?usage: $0 OUTDIR}
mkdir -p "$out"
work=$(mktemp -d)
img="$work/ntfs.img"
mnt="$work/mnt"
mkdir "$mnt"
ntfs_pid=
cleanup() {
  if mountpoint -q "$mnt"; then umount "$mnt" || true; fi
  [ -n "$ntfs_pid" ] && wait "$ntfs_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export TZ=UTC LC_ALL=C.UTF-8

die() {
  echo "make_ntfs_fixtures: $*" >&2
  exit 1
}

# ntfs-3g runs in the foreground of a background job, so that unmounting
# can wait for it to have written everything back to the image.
mount_volume() {
  ntfs-3g -o no_detach "$img" "$mnt" 2>>"$work/ntfs-3g.log" &
  ntfs_pid=$!
  local i
  for i in $(seq 100); do
    mountpoint -q "$mnt" && return 0
    sleep 0.1
  done
  cat "$work/ntfs-3g.log" >&2
  die "ntfs-3g did not mount $img"
}

unmount_volume() {
  umount "$mnt"
  wait "$ntfs_pid"
  ntfs_pid=
}

# A date as NTFS keeps it: 100 ns ticks since 1601-01-01 UTC.
file_time() { # "YYYY-MM-DD HH:MM:SS[.fffffff]"
  local whole=${1%.*} fraction=0000000 seconds
  if [[ $1 == *.* ]]; then fraction=${1##*.}0000000; fi
  seconds=$(date -u -d "$whole" +%s)
  echo $(((seconds + 11644473600) * 10000000 + 10#${fraction:0:7}))
}

little_endian64() { # value
  local i bytes=
  for i in 0 1 2 3 4 5 6 7; do bytes+=$(printf '%02x' $(($1 >> (8 * i) & 255))); done
  echo "$bytes"
}

# Sets the creation, modification and access times of $STANDARD_INFORMATION
# through ntfs-3g's system.ntfs_times (four little-endian times: created,
# modified, accessed, record changed).
set_times() { # path modified [created [accessed]]
  local modified=$2 created=${3:-$2} accessed=${4:-$2}
  setfattr -n system.ntfs_times -v "0x$(little_endian64 "$(file_time "$created")")$(
    little_endian64 "$(file_time "$modified")")$(little_endian64 "$(file_time "$accessed")")$(
    little_endian64 "$(file_time "$modified")")" "$mnt/$1"
}

# Writes a file of SIZE bytes of numbered lines with the given times.
put() { # path size modified [created [accessed]]
  local path=$1 size=$2
  shift 2
  awk -v name="$path" -v lines=$((size / 16 + 1)) \
    'BEGIN { for (i = 1; i <= lines; i++) printf "%s line %06d\n", name, i }' >"$work/source"
  truncate -s "$size" "$work/source"
  cat "$work/source" >"$mnt/$path"
  set_times "$path" "$@"
}

# The MFT record number of a file on the mounted volume.
record_of() { stat -c %i "$mnt/$1"; }

# Prints the clusters of a non-resident unnamed $DATA, one "start length"
# line per run that has clusters, as istat -r shows them.
data_runs() { # image record
  istat -r "$1" "$2" | awk '
    /^Type: \$DATA \(128-[0-9]+\)   Name: N\/A   Non-Resident/ { in_data = 1; next }
    /^Type: / { in_data = 0 }
    in_data && /Starting address: [0-9]+, length: [0-9]+/ {
      line = $0
      sub(/.*Starting address: /, "", line)
      split(line, part, /, length: /)
      if (line ~ /Sparse/) next
      printf "%d %d\n", part[1], part[2]
    }'
}

# The same runs as "start+length;start+length".
run_text() { # image record
  data_runs "$1" "$2" | awk '{ printf "%s%d+%d", (NR > 1 ? ";" : ""), $1, $2 }'
}

# One listing row for a file (see the top of this file), or nothing when the
# file is not one a scan records.
listing_row() { # image record fls_path deleted
  local img=$1 record=$2 file=$3 deleted=$4 meta="$work/istat"
  istat "$img" "$record" >"$meta"
  local runs
  runs=$(run_text "$img" "$record")
  awk -v file="$file" -v deleted="$deleted" -v runs="$runs" -v record="$record" -F'\t' '
    function stamp(text) {
      sub(/ \(UTC\)$/, "", text)
      # istat shows nanoseconds; NTFS keeps 100 ns ticks.
      if (length(text) == 29) text = substr(text, 1, 27)
      return text
    }
    function flag_byte(text,   value) {
      value = 0
      if (text ~ /Read Only/) value += 1
      if (text ~ /Hidden/) value += 2
      if (text ~ /System/) value += 4
      if (text ~ /Archive/) value += 32
      return value
    }
    BEGIN {
      n = split(file, component, "/")
      name = component[n]
    }
    /^\$STANDARD_INFORMATION Attribute Values:/ { section = "si"; next }
    /^\$FILE_NAME Attribute Values:/ { section = "fn"; fn_flags = ""; next }
    /^Attributes:/ { section = "attributes"; next }
    /^Allocated File/ { allocated = 1 }
    section == "si" && /^Created:/ { created = stamp($2) }
    section == "si" && /^File Modified:/ { modified = stamp($2) }
    section == "si" && /^Accessed:/ { accessed = stamp($2) }
    section == "fn" && /^Flags:/ { fn_flags = $0 }
    section == "fn" && /^Name: / {
      if (substr($0, 7) == name) attributes = flag_byte(fn_flags)
    }
    section == "fn" && /^Parent MFT Entry: / { split($0, word, /[ \t]+/); parent = word[4] }
    section == "attributes" && /^Type: \$DATA \(128-[0-9]+\)   Name: N\/A   / {
      if (data_seen) next
      data_seen = 1
      if ($0 ~ /   Resident   size: /) {
        resident = 1
        size = $0; sub(/.*Resident   size: /, "", size)
      } else {
        size = $0; sub(/.*   size: /, "", size); sub(/ .*/, "", size)
      }
    }
    END {
      if (!data_seen) exit 0
      if (modified == "" || modified ~ /^1601-01-01 00:00:00/) exit 0
      if (attributes == "") { print "no $FILE_NAME named " name > "/dev/stderr"; exit 1 }
      path = "\\"
      for (i = 1; i < n; i++) path = path component[i] "\\"
      if (length(path) > 259) {
        path = "\\...\\"
        used = length(path)
        for (first = n; first > 1 && used + length(component[first - 1]) + 1 <= 259; first--)
          used += length(component[first - 1]) + 1
        for (i = first; i < n; i++) path = path component[i] "\\"
      }
      if (component[1] == "$OrphanFiles") {
        if (n != 2) { print "unexpected orphan path " file > "/dev/stderr"; exit 1 }
        path = "\\Lost"
        print parent > "'"$work/orphan_parent"'"
      }
      if (created > modified) created = modified
      if (created > accessed) accessed = created
      if (modified > accessed) accessed = modified
      printf "%s\t%s\t%s\t%d\t%d\t%d\t0x%02X\t%s\t%s\t%s\t%s\n", path, name, size, record,
        allocated ? 1 : 0, resident ? 3 : 2, attributes, modified, created, accessed,
        resident ? "resident" : runs
    }' "$meta"
}

# Prints both listings of the image: rows of the Fast scan to fd 3, rows of
# the other active files to fd 4.
listings() { # image
  local img=$1 head file
  fls -r -p "$img" | while IFS=$'\t' read -r head file; do
    [[ $head == r/r* || $head == -/r* ]] || continue
    local deleted=0 record top name row
    [[ $head == *'*'* ]] && deleted=1
    record=${head#* }
    record=${record#\* }
    record=${record%%-*}
    record=${record%:}
    name=${file##*/}
    [[ $name == *:* ]] && continue  # a named data stream
    [[ $file == '$OrphanFiles/OrphanFile-'* ]] && continue  # a record without a name
    top=${file%%/*}
    [ "$top" = "$file" ] && top=
    local in_bin=0
    case "${top,,}" in recycled | recycler | '$recycle.bin') in_bin=1 ;; esac
    if [[ $name == '$'* ]] && ((!in_bin)); then continue; fi
    rm -f "$work/orphan_parent"
    row=$(listing_row "$img" "$record" "$file" "$deleted")
    [ -n "$row" ] || continue
    if [ -f "$work/orphan_parent" ]; then
      local parent
      parent=$(cat "$work/orphan_parent")
      ((parent >= 17)) || die "$file: orphan with parent record $parent"
      istat "$img" "$parent" | grep -q '^Allocated File$' ||
        die "$file: its parent record $parent is not a file in use"
    fi
    if ((deleted || in_bin)); then
      printf '%s\n' "$row" >&3
    else
      printf '%s\n' "$row" >&4
    fi
  done
}

header=$'path\tname\tsize\trecord\tactive\tcondition\tattributes\tmodified\tcreated\taccessed\truns'

# The run list of a record's unnamed $DATA as ntfsinfo shows it, in the
# form of run_text. Only for records in use.
stored_run_text() { # image record
  local lcn length text=
  while read -r _ lcn length; do
    [[ $lcn == 0x* ]] || die "record $2: a run without clusters in the stored run list"
    text+="${text:+;}$((16#${lcn#0x}))+$((16#${length#0x}))"
  done < <(ntfsinfo -i "$2" -v "$1" 2>/dev/null | awk '
    /^Dumping attribute / { in_data = ($3 == "$DATA") }
    in_data && /^\tRunlist:/ { listing = 1; next }
    listing && NF == 3 && $1 ~ /^0x/ { print; next }
    { listing = 0 }')
  [ -n "$text" ] || die "ntfsinfo shows no runs for record $2"
  echo "$text"
}

# The layout listing (see the top of this file).
layout_listing() { # image
  local img=$1 fsstat="$work/fsstat"
  fsstat "$img" >"$fsstat"
  awk -v mft_runs="$(stored_run_text "$img" 0)" -v bitmap_runs="$(stored_run_text "$img" 6)" '
    /^Sector Size: / { sector = $3 }
    /^Cluster Size: / { cluster = $3 }
    /^Total Sector Range: / { total = $6 + 1 }
    /^First Cluster of MFT: / { mft = $5 }
    /^Size of MFT Entries: / { record = $5 }
    END {
      if (!sector || !cluster || !total || mft == "" || !record) {
        print "fsstat gave no layout" > "/dev/stderr"; exit 1
      }
      printf "key\tvalue\n"
      printf "sectors_per_cluster\t%d\n", cluster / sector
      printf "total_sectors\t%d\n", total
      printf "mft_start_cluster\t%d\n", mft
      printf "mft_record_size\t%d\n", record
      printf "mft_runs\t%s\n", mft_runs
      printf "bitmap_runs\t%s\n", bitmap_runs
    }' "$fsstat"
}

# The runs of Fragmented.bin must show what the file was made for.
check_fragments() {
  local runs
  runs=$(awk -F'\t' '$2 == "Fragmented.bin" { print $11 }' "$out/ntfs.expected.tsv")
  awk -v runs="$runs" 'BEGIN {
    n = split(runs, run, ";")
    for (i = 2; i <= n; i++) {
      split(run[i - 1], before, "+"); split(run[i], now, "+")
      if (now[1] + 0 < before[1] + 0) backwards = 1
    }
    exit !(n >= 4 && backwards)
  }' || die "Fragmented.bin has the runs '$runs': not four or more with one going back"
}

finish() {
  listings "$img" 3>"$work/fast" 4>"$work/active"
  { echo "$header"; LC_ALL=C sort "$work/fast"; } >"$out/ntfs.expected.tsv"
  { echo "$header"; LC_ALL=C sort "$work/active"; } >"$out/ntfs.active.tsv"
  check_fragments
  layout_listing "$img" >"$out/ntfs.layout.tsv"
  gzip -9 -n -c "$img" >"$out/ntfs.img.gz"
  echo "ntfs: $(($(wc -l <"$out/ntfs.expected.tsv") - 1)) expected records," \
    "$(($(wc -l <"$out/ntfs.active.tsv") - 1)) other active files," \
    "$(stat -c %s "$out/ntfs.img.gz") bytes compressed"
}

# --- The volume: 16 MiB, 4 KiB clusters, 1 KiB file records ----------------
# ntfs-3g gives a new file the lowest free MFT record at or after a position
# that starts afresh at each mount, so a record freed in one session is
# taken by the next file made in a later one. Every file is therefore made
# in the first session, before anything is deleted; the only record reused
# on purpose is the one of the folder Gone (see the end).
truncate -s 16M "$img"
mkntfs -q -F -f -c 4096 -s 512 -L QMNTFS "$img" 2>/dev/null

mount_volume
# Made first, so that Gone has the lowest record of all the files.
mkdir "$mnt/Gone"
put Gone/orphan.txt 150 "2017-07-07 07:07:08"
gone=$(record_of Gone)

# A fragmented file. ntfs-3g extends a file at the cluster after its last
# one when that is free, and otherwise takes the next free cluster from
# there on: "Fragmented.bin" and "Between.bin" are extended in turn, so
# their runs interleave. Then "ballast.bin" fills the rest of the data zone
# behind the MFT and spills into the zone before it, and the last piece of
# Fragmented.bin lands there: a run that starts lower than the one before
# (a negative offset in the run list).
for piece in 8192 4096 12288 4096; do
  head -c "$piece" /dev/zero >>"$mnt/Fragmented.bin"
  head -c 4096 /dev/zero >>"$mnt/Between.bin"
done
head -c $((7 * 1024 * 1024)) /dev/zero >"$mnt/ballast.bin"
head -c 1000 /dev/zero >>"$mnt/Fragmented.bin"
set_times Fragmented.bin "2020-07-01 12:00:00.5" "2020-06-30 08:00:00"
set_times Between.bin "2020-07-01 12:00:01"
set_times ballast.bin "2020-07-01 12:00:02"

# Files in the root: resident (small) and non-resident ones, an empty one,
# non-ASCII names ("報" is U+5831, whose UTF-8 form begins with the byte 0xE5
# that marks deleted entries on FAT), a '$' name (a volume file to a scan)
# and a file with a DOS name beside its long one.
put keep.txt 300 "2020-01-02 03:04:05"
put "Meeting notes.txt" 300 "2022-09-19 09:30:00.1234567" "2022-09-18 08:00:00" "2022-09-20 10:00:00"
put report.pdf 20000 "2021-04-04 04:04:04" "2021-04-01 01:01:01" "2021-05-05 05:05:05"
put empty.txt 0 "2019-05-05 05:05:05"
put "Café menü.txt" 700 "2023-03-03 03:03:04"
put "報告書.txt" 9000 "2023-01-01 00:00:00"
put '$hidden.dat' 200 "2022-02-02 02:02:02"
put "A long file name.txt" 400 "2021-08-08 08:08:08"
setfattr -n system.ntfs_dos_name -v "ALONGF~1.TXT" "$mnt/A long file name.txt"
set_times "A long file name.txt" "2021-08-08 08:08:08"
# Created after modified and accessed before both: the store puts them in order.
put "Odd times.txt" 100 "2020-03-03 03:03:03" "2020-03-04 04:04:04" "2020-03-01 01:01:01"
# Read-only and hidden. ntfs-3g sets the flags of $STANDARD_INFORMATION and
# writes them into the record's $FILE_NAME only when the name is written
# again (a rename): Flags.txt has them in both, "Stale flags.txt" keeps
# plain Archive in its $FILE_NAME.
put flags.tmp 120 "2020-02-02 02:02:02"
setfattr -n system.ntfs_attrib_be -v 0x00000023 "$mnt/flags.tmp"
mv "$mnt/flags.tmp" "$mnt/Flags.txt"
set_times Flags.txt "2020-02-02 02:02:02"
put "Stale flags.txt" 130 "2020-02-03 02:02:02"
setfattr -n system.ntfs_attrib_be -v 0x00000023 "$mnt/Stale flags.txt"
set_times "Stale flags.txt" "2020-02-03 02:02:02"
# A named stream beside the unnamed data (ntfs-3g keeps user.* attributes
# as named streams).
put "With stream.txt" 250 "2021-10-10 10:10:10"
setfattr -n user.Zone.Identifier -v "[ZoneTransfer] ZoneId=3" "$mnt/With stream.txt"
set_times "With stream.txt" "2021-10-10 10:10:10"
# A sparse file: one cluster of data, a hole of 63 clusters, one more.
printf 'sparse head\n' | dd of="$mnt/Sparse.bin" bs=4096 conv=notrunc status=none
printf 'sparse tail\n' | dd of="$mnt/Sparse.bin" bs=4096 seek=64 conv=notrunc status=none
set_times Sparse.bin "2022-12-12 12:12:12"

# Folders: Docs and Docs2 serve the folder restriction; Docs\$RECYCLE.BIN is
# not a recycle bin (not the first path component).
mkdir -p "$mnt/Docs/\$RECYCLE.BIN" "$mnt/Docs2" "$mnt/Old Projects/Drafts"
put Docs/budget.xls 12000 "2023-01-15 15:15:14"
put Docs/notes.txt 500 "2023-01-16 16:00:00"
put Docs/draft.doc 6000 "2023-01-17 17:00:00"
put Docs/gone.txt 90 "2023-01-18 18:00:00"
put 'Docs/$RECYCLE.BIN/not a bin.txt' 80 "2023-01-19 19:00:00"
put Docs2/plan.txt 600 "2023-02-02 02:02:02"
put Docs2/keep.txt 100 "2023-02-03 02:02:02"
put "Old Projects/Plan.txt" 1200 "2018-03-03 03:03:04"
put "Old Projects/Drafts/First draft.doc" 9000 "2018-03-05 03:03:04"
put "Old Projects/Drafts/tiny.txt" 10 "2018-03-06 03:03:04"

# Recycle bins: Vista's $RECYCLE.BIN with a user's folder holding $R (data)
# and $I (index) files, and XP's RECYCLER spelt in mixed case.
sid='S-1-5-21-1004336348-1177238915-682003330-1000'
bin="\$RECYCLE.BIN/$sid"
mkdir -p "$mnt/$bin" "$mnt/Recycler/$sid"
put "$bin/\$RA1B2C3.docx" 9000 "2023-05-05 10:00:00"
put "$bin/\$IA1B2C3.docx" 544 "2023-05-05 10:00:02"
put "$bin/\$RDEL001.txt" 2000 "2023-05-06 10:00:00"
put "$bin/\$IDEL001.txt" 544 "2023-05-06 10:00:02"
put "$bin/desktop.tmp" 129 "2023-05-01 10:00:00"
setfattr -n system.ntfs_attrib_be -v 0x00000026 "$mnt/$bin/desktop.tmp"
mv "$mnt/$bin/desktop.tmp" "$mnt/$bin/desktop.ini"
set_times "$bin/desktop.ini" "2023-05-01 10:00:00"
put "Recycler/$sid/Dc1.txt" 1300 "2021-03-03 13:13:14"
setfattr -n system.ntfs_attrib_be -v 0x00000026 "$mnt/\$RECYCLE.BIN"

# A chain of 25 folders with a deleted file at the bottom: the path names
# every one of them.
deep=
for i in $(seq -w 1 25); do deep+="Deep$i/"; done
mkdir -p "$mnt/$deep"
put "${deep}bottom.txt" 100 "2019-09-09 09:09:10"
put "${deep}kept.txt" 100 "2019-09-09 09:09:12"
unmount_volume

mount_volume
rm "$mnt/Meeting notes.txt" "$mnt/report.pdf" "$mnt/empty.txt" "$mnt/Café menü.txt" \
  "$mnt/報告書.txt" "$mnt/\$hidden.dat" "$mnt/A long file name.txt" "$mnt/Odd times.txt" \
  "$mnt/Flags.txt" "$mnt/Stale flags.txt" "$mnt/With stream.txt" "$mnt/Sparse.bin" \
  "$mnt/Fragmented.bin" "$mnt/ballast.bin" "$mnt/Docs/budget.xls" "$mnt/Docs/gone.txt" "$mnt/Docs2/plan.txt" \
  "$mnt/$bin/\$RDEL001.txt" "$mnt/$bin/\$IDEL001.txt" "$mnt/${deep}bottom.txt"
rm -r "$mnt/Old Projects" "$mnt/Gone"
unmount_volume

# Gone's record, the lowest free one now, goes to a new file: the deleted
# orphan.txt points to a parent that is no longer a folder, so it belongs in
# "\Lost". Nothing else is made after it.
mount_volume
put Taker.txt 40 "2017-08-08 08:08:08"
[ "$(record_of Taker.txt)" = "$gone" ] || die "Taker.txt did not take record $gone of Gone"
unmount_volume

finish
