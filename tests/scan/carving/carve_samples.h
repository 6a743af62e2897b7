#pragma once
// Genuine files of the carved kinds, written by the real tools Debian ships
// (see tools/install_deps.sh). Each returns the file's bytes, or nothing
// when the tool is missing or failed.
#include <cstdint>
#include <string>
#include <vector>

#include "carve_harness.h"

namespace qm::test {


// A plasma picture of `size` ("WxH") in the format `output` names
// ("c.png", "BMP3:a.bmp", "-endian MSB out.tif").
inline std::vector<std::uint8_t> PictureFile(const std::string& size, const std::string& output) {
  const std::string file = output.substr(output.find_last_of(": ") + 1);
  return ToolOutput(kConvert + " -size " + size + " -seed 3 plasma:fractal " + output, file);
}

// A two-colour GIF whose packed byte holds only the global-table bit (its
// colour resolution bits mean nothing to a decoder): the block walk starts
// at offset 19.
inline std::vector<std::uint8_t> TwoColourGifFile() {
  std::vector<std::uint8_t> gif = ToolOutput(
      kConvert + " -size 40x30 xc:black -fill white -draw 'rectangle 5,5 20,20' -colors 2 d.gif", "d.gif");
  if (gif.size() > 10) gif[10] &= 0x87;
  return gif;
}

// A 320x240 JPEG of noise, so the entropy-coded data is long and holds
// stuffed FF 00 pairs; `cjpeg_options` adds restart markers and the like.
inline std::vector<std::uint8_t> JpegFile(const std::string& cjpeg_options) {
  const std::string write_ppm =
      "python3 -c \"import random; random.seed(5); w, h = 320, 240; "
      "open('in.ppm', 'wb').write(b'P6 %d %d 255\\n' % (w, h) + bytes(random.randrange(256) for _ in range(w * h * 3)))\"";
  return ToolOutput(write_ppm + " && cjpeg " + cjpeg_options + " -outfile out.jpg in.ppm", "out.jpg");
}

// An archive of python's zipfile with the given entry names (the second one
// deflated) and an archive comment.
inline std::vector<std::uint8_t> ZipFile(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += "'" + name + "',";
  const std::string script =
      "import zipfile\n"
      "with zipfile.ZipFile('out.zip', 'w') as z:\n"
      "    for i, name in enumerate([" + list + "]):\n"
      "        z.writestr(name, ('<x>%d</x>' % i) * (300 + 700 * i), zipfile.ZIP_DEFLATED if i == 1 else zipfile.ZIP_STORED)\n"
      "    z.comment = b'carved from a sector boundary'\n";
  return ToolOutput("python3 -c \"" + script + "\"", "out.zip");
}

// A one-page PDF rewritten by qpdf with the given options.
inline std::vector<std::uint8_t> PdfFile(const std::string& qpdf_options) {
  // A printf format, hence the doubled percent signs.
  const std::string content = "BT /F1 24 Tf 72 720 Td (Hello) Tj ET";
  const std::string raw = "%%PDF-1.4\\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\\n"
                          "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\\n"
                          "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R>>endobj\\n"
                          "4 0 obj<</Length " + std::to_string(content.size()) + ">>stream\\n" + content +
                          "\\nendstream endobj\\ntrailer<</Root 1 0 R>>\\n%%%%EOF\\n";
  return ToolOutput("printf '" + raw + "' > raw.pdf && qpdf --warning-exit-0 " + qpdf_options + " raw.pdf out.pdf",
                    "out.pdf");
}

inline std::vector<std::uint8_t> WavFile() {
  return ToolOutput("sox -n -r 8000 -c 1 e.wav synth 0.3 sine 440", "e.wav");
}

// A cabinet of gcab holding random bytes and a sound.
inline std::vector<std::uint8_t> CabFile() {
  return ToolOutput(
      "head -c 20000 /dev/urandom > r.bin && sox -n -r 8000 s.wav synth 0.2 sine 300 && gcab -c f.cab r.bin s.wav",
      "f.cab");
}

// A second of Motion-JPEG video in an AVI file of ffmpeg.
inline std::vector<std::uint8_t> AviFile() {
  return ToolOutput(
      "ffmpeg -nostdin -loglevel error -f lavfi -i testsrc=size=64x48:rate=5 -t 1 -c:v mjpeg -fflags +bitexact out.avi",
      "out.avi");
}

// A RIFF file of `form` by bytes: no Debian tool writes RIFF MIDI.
inline std::vector<std::uint8_t> RiffFile(const char (&form)[5], std::uint32_t body) {
  std::vector<std::uint8_t> riff(8 + body, 0x11);
  const char head[] = "RIFF";
  for (int i = 0; i < 4; ++i) riff[i] = static_cast<std::uint8_t>(head[i]);
  for (int i = 0; i < 4; ++i) riff[4 + i] = static_cast<std::uint8_t>(body >> (8 * i));
  for (int i = 0; i < 4; ++i) riff[8 + i] = static_cast<std::uint8_t>(form[i]);
  return riff;
}

}  // namespace qm::test
