#!/usr/bin/env bash
# The preview pane's figures: focus to preview drawn for a 20 MB PDF and a
# 4000 x 3000 JPEG in the main window over a million found files, and to
# the first frame of a 20 MB video, on the offscreen platform. The program
# makes its FAT32 image in a temporary folder (mkfs.fat, mtools, qpdf,
# ImageMagick, python3, ffmpeg; about a minute)
# unless IMAGE names one kept from an earlier run (QUILLMEND_KEEP_IMAGE=1).
# Usage: tools/bench_preview.sh BUILD_DIR [IMAGE]
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [IMAGE]}
program="$build/bench/bench_preview_ui"
[[ -x $program ]] || { echo "missing $program (configure with -DQUILLMEND_BENCH=ON, build bench_preview_ui)" >&2; exit 1; }
for tool in mkfs.fat mcopy qpdf python3 ffmpeg /usr/bin/convert; do
  PATH="$PATH:/usr/sbin:/sbin" command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
exec "$program" ${2:+"$2"}
