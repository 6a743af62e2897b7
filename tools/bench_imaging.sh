#!/usr/bin/env bash
# Drive imaging beside dd and zlib on the 1 GiB volume of
# tools/make_imaging_bench_image.sh (made first when it is missing), in one
# run: raw image against dd, compressed image against zlib level 9 on one
# thread, expansion against zlib's uncompress. Prints the figures of
# bench/bench_imaging. Its outputs go to a temporary folder under /tmp, one
# at a time (at most about 1 GiB).
# Usage: tools/bench_imaging.sh BUILD_DIR [IMAGE]   (IMAGE default /tmp/quillmend-imaging-1g.img)
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [IMAGE]}
image=${2:-/tmp/quillmend-imaging-1g.img}
program="$build/bench/bench_imaging"
[[ -x $program ]] || { echo "missing $program (configure with -DQUILLMEND_BENCH=ON)" >&2; exit 1; }
command -v dd >/dev/null && command -v cmp >/dev/null || { echo "dd and cmp are needed" >&2; exit 1; }
if [[ ! -e $image ]]; then
  "$(dirname "$0")/make_imaging_bench_image.sh" "$image"
fi
work=$(mktemp -d /tmp/imaging-bench-run.XXXXXX)
trap 'rm -rf "$work"' EXIT
"$program" "$image" "$work"
