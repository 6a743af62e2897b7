#!/usr/bin/env bash
# Signature carving beside PhotoRec and foremost on the images of
# tools/make_carving_bench_image.sh, in one run. Usage:
#   tools/bench_carving.sh BUILD_DIR [IMAGE_DIR]   (IMAGE_DIR default /tmp/carve-bench)
# For each image it prints one table: tool, seconds, MB/s, files out and
# byte-exact files (outputs whose SHA-256 is a manifest entry's, each entry
# counted at most once). Quillmend's seconds are its warm sweep plus reading
# back every carved file; PhotoRec and foremost run after a warm-up read of the
# image, so all three read from the page cache. PhotoRec and foremost also
# write what they find (into a temporary folder under /tmp); the carver's
# figure reads the files back without writing them.
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [IMAGE_DIR]}
dir=${2:-/tmp/carve-bench}
program="$build/bench/bench_carving"
manifest="$dir/manifest.tsv"
for needed in "$program" "$dir/files.img" "$dir/empty.img" "$manifest"; do
  [[ -e $needed ]] || { echo "missing $needed" >&2; exit 1; }
done
command -v photorec >/dev/null && command -v foremost >/dev/null ||
  { echo "photorec (testdisk) and foremost are needed" >&2; exit 1; }
work=$(mktemp -d /tmp/carve-bench-run.XXXXXX)
trap 'rm -rf "$work"' EXIT

# Byte-exact outputs under the folders, matched against the manifest's hashes.
exact_files() {
  python3 - "$manifest" "$@" <<'EOF'
import collections, hashlib, os, sys
wanted = collections.Counter()
for line in open(sys.argv[1]):
    if not line.startswith("#") and line.strip():
        wanted[line.split("\t")[2]] += 1
found = 0
for root, _, files in (walked for top in sys.argv[2:] for walked in os.walk(top)):
    for name in files:
        with open(os.path.join(root, name), "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        if wanted[digest] > 0:
            wanted[digest] -= 1
            found += 1
print(found)
EOF
}

# Recovered files, not the tools' logs and reports.
count_outputs() {
  find "$@" -type f ! -name 'audit.txt' ! -name 'report.xml' ! -name '*.log' | wc -l
}

seconds_of() { # command... ; prints the wall-clock seconds it took
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 </dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

# A figure of the benchmark program's output in $out.
field() { awk -F': *' -v key="$1" '$1 == key {print $2}' <<<"$out"; }

row() { # tool seconds bytes files exact
  printf '%-12s %9.3f %10.1f %10s %12s\n' "$1" "$2" "$(echo "$3 / 1000000 / $2" | bc -l)" "$4" "$5"
}

for image in files empty; do
  path="$dir/$image.img"
  bytes=$(stat -c %s "$path")
  cat "$path" >/dev/null  # page cache warm for every tool
  echo "== $path ($bytes bytes)"
  printf '%-12s %9s %10s %10s %12s\n' tool seconds MB/s 'files out' 'byte-exact'

  if [[ $image == files ]]; then
    out=$("$program" "$path" "$manifest")
  else
    out=$("$program" "$path")
  fi
  row quillmend "$(field 'sweep+read-back seconds')" "$bytes" "$(field 'files carved')" \
    "$(field 'byte-exact files' | cut -d' ' -f1)"
  echo "  (sweep alone: $(field 'sweep seconds') s, $(field 'sweep GB/s') GB/s)"

  rm -rf "$work/photorec"*
  mkdir -p "$work/photorec-log"
  secs=$(cd "$work/photorec-log" && seconds_of photorec /log /d "$work/photorec" /cmd "$path" \
    partition_none,options,paranoid,fileopt,everything,disable,jpg,enable,png,enable,pdf,enable,zip,enable,search)
  # PhotoRec writes 500 files to a folder: DIR.1, DIR.2, ...
  mkdir -p "$work/photorec.1"
  row photorec "$secs" "$bytes" "$(count_outputs "$work"/photorec.*)" "$(exact_files "$work"/photorec.*)"

  rm -rf "$work/foremost"
  secs=$(seconds_of foremost -q -i "$path" -o "$work/foremost" -t jpg,png,pdf,zip)
  mkdir -p "$work/foremost"
  row foremost "$secs" "$bytes" "$(count_outputs "$work/foremost")" "$(exact_files "$work/foremost")"
  rm -rf "$work/photorec"* "$work/foremost"
done
if [[ -s $manifest ]]; then
  echo "files in the manifest: $(grep -vc '^#' "$manifest")"
fi
