#!/usr/bin/env bash
# Makes the two raw images of the carving benchmark under DIR (default
# /tmp/carve-bench):
#   files.img    2 GiB holding 2,000 JPEG, PNG, PDF and ZIP files, each at a
#                sector boundary with a random gap before it (left as a hole
#                or filled with random bytes); manifest.tsv lists each one's
#                first sector, size, SHA-256 and the original under originals/
#   empty.img    2 GiB of random bytes whose every sector starts with 0x00,
#                so no sector starts with a signature
# The originals are written by cjpeg (some with restart markers), ImageMagick,
# qpdf (plain and linearized) and python3's zipfile.
set -euo pipefail
dir=${1:-/tmp/carve-bench}
mkdir -p "$dir/originals"
orig="$dir/originals"
rm -f "$orig"/*

# JPEG: plasma pictures of a few sizes, with and without restart markers.
for i in $(seq 1 12); do
  w=$((320 + i * 97)); h=$((240 + i * 61))
  convert -seed "$i" -size "${w}x${h}" plasma:fractal ppm:"$orig/tmp.ppm"
  case $((i % 3)) in
    0) cjpeg -quality 90 -outfile "$orig/photo$i.jpg" "$orig/tmp.ppm" ;;
    1) cjpeg -quality 80 -restart 4 -outfile "$orig/photo$i.jpg" "$orig/tmp.ppm" ;;
    2) cjpeg -quality 95 -optimize -restart 1B -outfile "$orig/photo$i.jpg" "$orig/tmp.ppm" ;;
  esac
done
rm -f "$orig/tmp.ppm"

# PNG: plasma and gradients, some with text chunks.
for i in $(seq 1 10); do
  w=$((200 + i * 83)); h=$((150 + i * 47))
  if ((i % 2)); then
    convert -seed "$((100 + i))" -size "${w}x${h}" plasma:fractal "$orig/picture$i.png"
  else
    convert -size "${w}x${h}" gradient:blue-yellow -set comment "gradient $i" "$orig/picture$i.png"
  fi
done

# PDF: a small text document written here, rewritten by qpdf so that the
# files carved are qpdf's own output (half of them linearized).
python3 - "$orig" <<'EOF'
import sys
out = sys.argv[1]
for n in range(1, 11):
    pages = n * 3
    objects = ["<< /Type /Catalog /Pages 2 0 R >>",
               "<< /Type /Pages /Kids [%s] /Count %d >>" % (
                   " ".join("%d 0 R" % (4 + 2 * p) for p in range(pages)), pages),
               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    for p in range(pages):
        text = "".join("BT /F1 11 Tf 40 %d Td (Page %d line %d of document %d) Tj ET\n" % (
            800 - 14 * l, p + 1, l, n) for l in range(50))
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
    open("%s/raw%d.pdf" % (out, n), "wb").write(body)
EOF
for n in $(seq 1 10); do
  if ((n % 2)); then
    qpdf --linearize "$orig/raw$n.pdf" "$orig/document$n.pdf"
  else
    qpdf --object-streams=generate "$orig/raw$n.pdf" "$orig/document$n.pdf"
  fi
  rm -f "$orig/raw$n.pdf"
done

# ZIP (python3 zipfile), then the image itself: originals are placed in a
# shuffled order at sector boundaries, each about 48 times over.
python3 - "$dir" <<'EOF'
import hashlib, os, random, sys, zipfile, io
d = sys.argv[1]
orig = os.path.join(d, "originals")
rng = random.Random(2026)
for n in range(1, 11):
    with zipfile.ZipFile(os.path.join(orig, "archive%d.zip" % n), "w") as z:
        for e in range(3 + n):
            data = b"".join(b"line %d of entry %d in archive %d\n" % (l, e, n) for l in range(200 * n))
            method = zipfile.ZIP_DEFLATED if (e + n) % 3 else zipfile.ZIP_STORED
            z.writestr("folder%d/entry%d.txt" % (e % 2, e), data, compress_type=method)
        z.writestr("noise.bin", rng.randbytes(20000 * n), compress_type=zipfile.ZIP_STORED)
names = sorted(os.listdir(orig))
blobs = {name: open(os.path.join(orig, name), "rb").read() for name in names}

SECTOR = 512
SIZE = 2 << 30
COUNT = 2000
chosen = [names[i % len(names)] for i in range(COUNT)]
rng.shuffle(chosen)
used = sum((len(blobs[n]) + SECTOR - 1) // SECTOR for n in chosen)
free = SIZE // SECTOR - 2048 - used - 2048
if free < COUNT:
    sys.exit("the originals do not fit into the image")
mean_gap = free // COUNT

def random_run(sectors):
    buf = bytearray(rng.randbytes(sectors * SECTOR))
    buf[0::SECTOR] = bytes(sectors)  # no sector starts with a signature
    return buf

sector = 2048
with open(os.path.join(d, "files.img"), "wb") as img, \
     open(os.path.join(d, "manifest.tsv"), "w") as manifest:
    manifest.write("# first-sector\tsize\tsha256\toriginal\n")
    img.truncate(SIZE)
    for name in chosen:
        gap = rng.randint(0, 2 * mean_gap)
        if rng.random() < 0.3 and gap:
            img.seek(sector * SECTOR)
            img.write(random_run(gap))
        sector += gap
        blob = blobs[name]
        img.seek(sector * SECTOR)
        img.write(blob)
        manifest.write("%d\t%d\t%s\toriginals/%s\n" % (
            sector, len(blob), hashlib.sha256(blob).hexdigest(), name))
        sector += (len(blob) + SECTOR - 1) // SECTOR
    assert sector * SECTOR <= SIZE

with open(os.path.join(d, "empty.img"), "wb") as img:
    piece = 64 << 20
    for _ in range(SIZE // piece):
        img.write(random_run(piece // SECTOR))
EOF
echo "wrote $dir/files.img, $dir/empty.img and $dir/manifest.tsv"
