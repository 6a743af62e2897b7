#!/usr/bin/env bash
# Installs, with apt-get, whatever the build, the tests and the fixture
# scripts need and the machine does not have yet (Debian 12, as root).
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-dev            # fuzz targets (libFuzzer)
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev
  libdeflate-dev                   # compressed drive images: the block codec
  libblkid-dev                     # volume labels of the drive list
  qt6-base-dev shared-mime-info    # Qt Core's MIME database names the file types
  qt6-image-formats-plugins        # previews: TIFF, WebP, TGA and other pictures beside PNG, JPEG and GIF
  qt6-multimedia-dev               # previews: sound and video, played through GStreamer
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good   # playback; WAV, AVI, MP4, MP3, Motion JPEG
  gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly    # MPEG program streams (.mpg, .vob), MPEG-2, AC-3
  gstreamer1.0-libav               # the FFmpeg-based decoders: H.264, AAC, Windows Media and most others
  fonts-dejavu-core                # the desktop program's text, on screen and printed
  dosfstools mtools fdisk          # FAT test images and partition tables
  ntfs-3g attr sleuthkit           # NTFS test images (setfattr for DOS names); reference listings
  gzip bc                           # bc: the benchmark scripts' arithmetic
  libjpeg-turbo-progs               # cjpeg: JPEG files (with restart markers) for the carving tests
  qpdf                              # plain and linearized PDF files for the carving tests
  python3                           # zipfile: ZIP and docx files for the carving tests
  imagemagick                      # carving tests: genuine PNG, GIF and BMP files
  sox                              # carving tests: genuine WAVE files
  gcab                             # carving tests: genuine cabinets
  ffmpeg                           # carving tests: genuine AVI files
  testdisk foremost                # carving benchmark: PhotoRec and foremost beside the carver
  librsvg2-bin                     # the program's icon rendered in the sizes desktops ask for
  pkexec                           # the desktop program asks for root rights through polkit
  desktop-file-utils man-db        # installation test: the desktop entry and the manual pages
  dpkg-dev file                    # cpack's Debian package: dpkg-shlibdeps names the library packages
)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
