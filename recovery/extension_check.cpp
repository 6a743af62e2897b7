/*
 * Guesses a file's extension from its first twelve bytes in three stages: the MPEG prefix, the
 * signature table, then a few looser checks. The first table row that fits ends the search, even
 * when its extension is withheld because of the name the file already has. A start the table knows
 * but no row accepts also ends it, so the looser checks see only starts that the table does not
 * hold. The order of rows and stages is therefore part of the result.
 */
#include "recovery/extension_check.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qm {
namespace {

using Four = std::array<std::uint8_t, 4>;

struct SignatureRow {
  Four a;           // bytes 0-3
  int word;         // 0: no further condition; 1: bytes 4-7 must be `further`; 2: bytes 8-11
  Four further;
  std::string_view extension;
  std::string_view unless[3];  // the file keeps its name when it ends in one of these
};

// One choice on bytes 0-3: the rows sharing the first four bytes are tried
// in order and the first whose further condition holds decides.
constexpr SignatureRow kRows[] = {
    {{0x4C, 0x00, 0x00, 0x00}, 1, {0x01, 0x14, 0x02, 0x00}, "lnk", {}},
    {{0x00, 0x01, 0x00, 0x00}, 1, {'M', 'S', 'I', 'S'}, "mny", {}},
    {{0x00, 0x01, 0x00, 0x00}, 1, {'S', 't', 'a', 'c'}, "mdb", {}},
    {{0x00, 0x00, 0x01, 0x00}, 0, {}, "ico", {}},
    {{0x00, 0x00, 0x02, 0x00}, 0, {}, "cur", {}},
    {{0x4C, 0x4E, 0x02, 0x00}, 0, {}, "hlp", {}},
    {{0x3F, 0x5F, 0x03, 0x00}, 0, {}, "hlp", {}},
    {{'P', 'K', 0x03, 0x04}, 0, {}, "zip", {"docx", "xlsx", "pptx"}},
    {{'M', 'M', 0x00, 0x2A}, 0, {}, "tif", {"nef"}},
    {{'G', 'I', 'F', '8'}, 0, {}, "gif", {}},
    {{0xFF, 'W', 'P', 'C'}, 0, {}, "wpd", {}},
    {{'M', 'S', 'C', 'F'}, 0, {}, "cab", {}},
    {{'%', 'P', 'D', 'F'}, 0, {}, "pdf", {}},
    {{'R', 'I', 'F', 'F'}, 2, {'A', 'V', 'I', ' '}, "avi", {}},
    {{'R', 'I', 'F', 'F'}, 2, {'R', 'M', 'I', 'D'}, "rmi", {}},
    {{'R', 'I', 'F', 'F'}, 2, {'W', 'A', 'V', 'E'}, "wav", {}},
    {{'.', 'R', 'M', 'F'}, 0, {}, "rmf", {}},
    {{0x89, 'P', 'N', 'G'}, 0, {}, "png", {}},
    {{'!', 'B', 'D', 'N'}, 0, {}, "pst", {}},
    {{'%', '!', 'P', 'S'}, 1, {'-', 'A', 'd', 'o'}, "eps", {}},
    {{0xC5, 0xD0, 0xD3, 0xC6}, 0, {}, "eps", {}},
    {{'{', '\\', 'r', 't'}, 0, {}, "rtf", {}},
    {{'8', 'B', 'P', 'S'}, 0, {}, "psd", {}},
    {{'M', 'T', 'h', 'd'}, 0, {}, "mid", {}},
    {{0x30, 0x26, 0xB2, 0x75}, 1, {0x8E, 0x66, 0xCF, 0x11}, "asf", {}},
    {{0xAC, 0x9E, 0xBD, 0x8F}, 0, {}, "qdf", {}},
    {{'7', 'z', 0xBC, 0xAF}, 0, {}, "7z", {}},
    {{0xFF, 0xD8, 0xFF, 0xE0}, 0, {}, "jpg", {}},
    {{0xFF, 0xD8, 0xFF, 0xE1}, 0, {}, "jpg", {}},
    {{0xCF, 0xAD, 0x12, 0xFE}, 0, {}, "dbx", {}},
};

bool Matches(const std::uint8_t* bytes, const Four& expected) {
  return std::memcmp(bytes, expected.data(), expected.size()) == 0;
}

// True when the file already ends in an extension that may share this signature: a zip start in a
// file ending in docx is no mismatch. Empty entries are unused slots and are passed over.
bool Excluded(const SignatureRow& row, const std::function<bool(std::string_view)>& has_extension) {
  for (const std::string_view other : row.unless)
    if (!other.empty() && has_extension(other)) return true;
  return false;
}

}  // namespace

std::vector<std::string_view> ExtensionsForContent(
    std::span<const std::uint8_t> first_bytes,
    const std::function<bool(std::string_view)>& has_extension) {
  // The zero fill keeps every comparison inside the array for a short or empty file. Those zeros
  // can complete a signature: a file of just 00 00 01 matches the "ico" row.
  std::uint8_t bytes[12] = {};
  std::copy_n(first_bytes.begin(), std::min<std::size_t>(first_bytes.size(), sizeof bytes), bytes);
  std::vector<std::string_view> found;

  // MPEG streams start 00 00 01 Bx, whatever x is.
  if (bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1 && (bytes[3] & 0xF0) == 0xB0) return {"mpg"};
  bool known_start = false;
  for (const SignatureRow& row : kRows) {
    if (!Matches(bytes, row.a)) continue;
    // Set before the further condition is tested, so a RIFF file of some other form ends with no
    // extension instead of reaching the looser checks.
    known_start = true;
    // `word` counts in units of four bytes, so 2 compares bytes 8-11; a 3 would read past the
    // array. RIFF with WAVE there fails the "avi" and "rmi" rows and is taken by "wav".
    if (row.word != 0 && !Matches(bytes + 4 * row.word, row.further)) continue;
    if (!Excluded(row, has_extension)) found.push_back(row.extension);
    return found;
  }
  if (known_start) return found;

  // These checks do not exclude one another: "ID3", any fourth byte and then "moov" gives both
  // "mov" and "mp3".
  if (Matches(bytes + 4, {'m', 'o', 'o', 'v'})) found.push_back("mov");
  if (std::memcmp(bytes, "ID3", 3) == 0) found.push_back("mp3");
  const bool flash = std::memcmp(bytes, "FWS", 3) == 0 || std::memcmp(bytes, "CWS", 3) == 0 ||
                     std::memcmp(bytes, "FLV", 3) == 0;
  if (flash && !has_extension("flv")) found.push_back("swf");
  return found;
}

}  // namespace qm
