#!/usr/bin/env bash
# Pictures of the desktop program at work, taken offscreen by
# quillmend-screens at 100 % and 200 %, on two images:
#   fat32  a FAT32 volume made here with mkfs.fat and mtools: JPEG and PNG
#          pictures drawn with ImageMagick, text files and folders, a PDF, a
#          table, an archive, a video and a sound made with ffmpeg, some of
#          them deleted;
#   ntfs   the NTFS test image of tests/fixtures (when it is there).
# Writes OUTDIR/fat32/, OUTDIR/fat32-2x/, OUTDIR/ntfs/ and OUTDIR/ntfs-2x/,
# and the README's small copies in docs/screens/.
#
# Usage: tools/make_screens.sh [OUTDIR] [BUILD_DIR]
#   OUTDIR defaults to BUILD_DIR/screens, BUILD_DIR to build/. The program
#   is built there when it is missing.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$top/build}
out=${1:-$build/screens}
screens="$build/quillmend-screens"

die() {
  echo "make_screens: $*" >&2
  exit 1
}
for tool in mkfs.fat mcopy mmd mdel mdeltree convert qpdf python3 ffmpeg; do
  command -v "$tool" >/dev/null || die "$tool is missing (dosfstools, mtools, imagemagick, qpdf, ffmpeg)"
done
if [ ! -x "$screens" ]; then
  [ -f "$build/CMakeCache.txt" ] || die "no build in $build"
  ninja -C "$build" quillmend-screens
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1 TZ=UTC LC_ALL=C.UTF-8

# --- The FAT32 image ----------------------------------------------------------
fat="$work/pictures.img"
truncate -s 64M "$fat"
mkfs.fat -F 32 -n PICTURES --invariant "$fat" >/dev/null
src="$work/files"
mkdir -p "$src"
colours=(tomato steelblue gold seagreen orchid coral slateblue darkorange teal crimson khaki plum)
for i in $(seq 0 11); do
  c=${colours[$i]}
  # Drawn shapes rather than text: no font needs to be installed.
  convert -size 640x480 "gradient:$c-white" -fill "${colours[$(((i + 6) % 12))]}" -stroke black -strokewidth 4 \
    -draw "circle $((160 + i * 30)),240 $((160 + i * 30)),$((320 - i * 10))" \
    -draw "rectangle 380,$((80 + i * 10)) 560,$((300 + i * 10))" -quality 85 "$src/photo_$((i + 1)).jpg"
done
for i in 1 2 3 4; do
  convert -size 320x240 "plasma:${colours[$i]}-${colours[$((i + 5))]}" -seed "$i" "$src/drawing_$i.png" 2>/dev/null ||
    convert -size 320x240 "xc:${colours[$i]}" "$src/drawing_$i.png"
done
for name in notes todo letter readme budget minutes; do
  for n in $(seq 1 40); do echo "$name line $n: the quick brown fox jumps over the lazy dog"; done >"$src/$name.txt"
done

# A report as a PDF (qpdf compresses its page), a table, an archive and a
# program's data file, for the preview's pictures.
content='BT /F1 20 Tf 72 720 Td (Quarterly report) Tj /F1 12 Tf 0 -30 TD (Sales rose in every region this quarter.) Tj
T* (The new shop opened in March and met its targets.) Tj T* (Costs stayed within the budget agreed in January.) Tj
0 -30 TD (Next steps) Tj 0 -18 TD (Hire two more people for the warehouse.) Tj ET'
{
  printf '%%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n'
  printf '2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n'
  printf '3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R'
  printf '/Resources<</Font<</F1 5 0 R>>>>>>endobj\n'
  printf '4 0 obj<</Length %d>>stream\n%s\nendstream endobj\n' "${#content}" "$content"
  printf '5 0 obj<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>endobj\n'
  printf 'trailer<</Root 1 0 R>>\n%%%%EOF\n'
} >"$work/raw.pdf"
# Written without a cross-reference table, which qpdf builds (saying so).
qpdf --warning-exit-0 --compress-streams=y --object-streams=generate "$work/raw.pdf" "$src/report.pdf" 2>/dev/null
{
  echo "Region,Q1,Q2,Q3,Q4"
  for region in North South East West Central; do
    echo "$region,$((RANDOM % 900 + 100)),$((RANDOM % 900 + 100)),$((RANDOM % 900 + 100)),$((RANDOM % 900 + 100))"
  done
} | sed 's/$/\r/' >"$src/sales.csv"
(cd "$src" && python3 -c "
import zipfile
with zipfile.ZipFile('letters.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    for name in ['letter.txt', 'notes.txt', 'readme.txt']:
        z.write(name)
")
head -c 6000 /dev/urandom >"$src/settings.dat"
# A short video (Motion JPEG in AVI) and a chime (WAVE) for the media preview.
ffmpeg -loglevel error -f lavfi -i testsrc2=size=640x360:rate=25 -t 4 -c:v mjpeg -q:v 4 "$src/clip.avi"
ffmpeg -loglevel error -f lavfi -i "sine=frequency=660:duration=4" -ac 1 -ar 22050 "$src/chime.wav"

mmd -i "$fat" ::/Photos ::/Photos/Holiday ::/Photos/Family ::/Documents ::/Documents/Work ::/Drawings ::/Old ::/Media
mcopy -m -i "$fat" "$src"/photo_{1,2,3,4}.jpg ::/Photos/Holiday/
mcopy -m -i "$fat" "$src"/photo_{5,6,7}.jpg ::/Photos/Family/
mcopy -m -i "$fat" "$src"/photo_{8,9}.jpg ::/Photos/
mcopy -m -i "$fat" "$src"/photo_{10,11,12}.jpg ::/Old/
mcopy -m -i "$fat" "$src"/drawing_{1,2,3,4}.png ::/Drawings/
mcopy -m -i "$fat" "$src"/{notes,todo}.txt ::/Documents/
mcopy -m -i "$fat" "$src"/{letter,minutes}.txt ::/Documents/Work/
mcopy -m -i "$fat" "$src"/{readme,budget}.txt ::/
mcopy -m -i "$fat" "$src"/{report.pdf,sales.csv,letters.zip} ::/Documents/
mcopy -m -i "$fat" "$src"/settings.dat ::/
mcopy -m -i "$fat" "$src"/{clip.avi,chime.wav} ::/Media/
# Deleted: some pictures and texts, and a whole folder.
mdel -i "$fat" ::/Photos/Holiday/photo_2.jpg ::/Photos/Holiday/photo_4.jpg ::/Photos/Family/photo_6.jpg
mdel -i "$fat" ::/Drawings/drawing_3.png ::/Documents/todo.txt ::/Documents/Work/minutes.txt ::/budget.txt
mdel -i "$fat" ::/Documents/report.pdf ::/Documents/sales.csv ::/Documents/letters.zip ::/settings.dat
mdel -i "$fat" ::/Media/clip.avi ::/Media/chime.wav
mdeltree -i "$fat" ::/Old

images=("fat32:$fat")
ntfs_fixture="$top/tests/fixtures/ntfs.img.gz"
if [ -f "$ntfs_fixture" ]; then
  gzip -dc "$ntfs_fixture" >"$work/ntfs.img"
  images+=("ntfs:$work/ntfs.img")
else
  echo "make_screens: no $ntfs_fixture; NTFS pictures skipped" >&2
fi

# --- The pictures ---------------------------------------------------------------
for entry in "${images[@]}"; do
  name=${entry%%:*}
  image=${entry#*:}
  rm -rf "${out:?}/$name" "${out:?}/$name-2x"
  "$screens" "$out/$name" "$image" --scale 1
  "$screens" "$out/$name-2x" "$image" --scale 2
done

# --- The README's copies: small, at 100 % ------------------------------------
docs="$top/docs/screens"
mkdir -p "$docs"
shrink() {
  convert "$1" -resize 900x900\> -strip -colors 256 "PNG8:$2"
  if command -v pngquant >/dev/null; then pngquant --force --skip-if-larger --output "$2" 128 "$2" || true; fi
  echo "$2 ($(($(stat -c %s "$2") / 1024)) KB)"
}
shrink "$out/fat32/types-tree.png" "$docs/types-tree.png"
shrink "$out/fat32/thumbnails.png" "$docs/thumbnails.png"
shrink "$out/fat32/context-menu.png" "$docs/context-menu.png"
shrink "$out/fat32/preview-text.png" "$docs/preview-text.png"
shrink "$out/fat32/preview-video.png" "$docs/preview-video.png"
shrink "$out/fat32/map.png" "$docs/map.png"
shrink "$out/fat32/wizard-situation.png" "$docs/wizard-situation.png"
shrink "$out/fat32/properties.png" "$docs/properties.png"
shrink "$out/fat32/user-guide.png" "$docs/user-guide.png"
