#!/usr/bin/env bash
# Makes the image that tools/bench_imaging.sh copies, compresses and
# expands: a 1 GiB FAT32 volume (4 KiB clusters) about 87 % full of files
# taken from this system, so that it holds what a used disk holds rather
# than zeros: shared libraries and programs (/usr/lib, /usr/bin), text,
# headers, manuals and translations (/usr/share, /usr/include), and data
# that is compressed already (gzipped manuals, PNG icons, jars). From each
# of the four folders a share of its files above 16 KiB is taken (mcopy
# slows down badly with tens of thousands of small ones), spread over the whole
# folder in name order (a file is taken when the running total stays within
# the folder's share of the bytes seen so far), so every kind of file there
# is represented. A few dozen files and one folder are deleted afterwards.
# The same system gives the same image. Needs dosfstools and mtools;
# nothing is mounted. Takes a minute or two and about 1 GB under /tmp while
# it runs.
# Usage: tools/make_imaging_bench_image.sh [OUT.img]   (default /tmp/quillmend-imaging-1g.img)
set -euo pipefail
out=${1:-/tmp/quillmend-imaging-1g.img}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1 TZ=UTC SOURCE_DATE_EPOCH=1700000000 LC_ALL=C

cluster=4096
# Bytes each folder contributes, counted in whole clusters: 890 MiB of the
# volume's 1022 MiB of clusters.
declare -A budget=([lib]=400 [share]=290 [bin]=130 [include]=70)

# Prints, NUL-separated, the files taken from folder $1 for a budget of $2 MiB.
pick() {
  find "$1" -type f -readable -size +16k -size -64M -printf '%s %p\0' 2>/dev/null | sort -z -k2 | awk -v RS='\0' -v ORS='\0' -v cluster="$cluster" -v budget="$(($2 * 1048576))" '
      { size = $1; sub(/^[0-9]+ /, ""); sizes[NR] = size; paths[NR] = $0
        total += int((size + cluster - 1) / cluster) * cluster }
      END {
        ratio = budget / total; seen = 0; taken = 0
        for (i = 1; i <= NR; i++) {
          used = int((sizes[i] + cluster - 1) / cluster) * cluster
          seen += used
          if (taken + used <= seen * ratio && taken + used <= budget) { taken += used; print paths[i] }
        }
      }'
}

staging="$work/files"
for name in lib share bin include; do
  mkdir -p "$staging/$name"
  pick "/usr/$name" "${budget[$name]}" >"$work/$name.list"
  # Each file lands under staging/NAME with its path below /usr/NAME.
  (cd "/usr/$name" && sed -z "s|^/usr/$name/||" "$work/$name.list" |
    xargs -0 cp --parents --preserve=timestamps -t "$staging/$name")
done

rm -f "$out"
mkfs.fat -C -F 32 -s $((cluster / 512)) -n QMIMAGING --invariant "$out" $((1024 * 1024)) >/dev/null
# Names that differ in case only ("xt_DSCP.h", "xt_dscp.h") are one name on
# FAT: the second one gets a name of its own.
mcopy -s -m -D a -i "$out" "$staging/lib" "$staging/share" "$staging/bin" "$staging/include" ::/

# A used disk: some programs and one folder of translations deleted.
mapfile -d '' gone < <(tr '\0' '\n' <"$work/bin.list" | awk 'NR % 20 == 7' | sed 's|^/usr/bin/|::/bin/|' | tr '\n' '\0')
mdel -i "$out" "${gone[@]}"
folder=$(cd "$staging/share" && find locale -mindepth 1 -maxdepth 1 -type d | sort | sed -n 5p)
[[ -n $folder ]] && mdeltree -i "$out" "::/share/$folder"

files=$(cat "$work"/*.list | tr -cd '\0' | wc -c)
echo "$out: $files files copied, ${#gone[@]} files and ${folder:-no folder} deleted;" \
  "$(mdir -i "$out" :: | grep 'bytes free' | sed 's/^ *//')"
