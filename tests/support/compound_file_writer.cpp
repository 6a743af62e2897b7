/*
 * Builds a compound file (the OLE2 container format) in memory from a list of paths and contents,
 * for tests that need one to read. The paths first become a tree of nodes, which are numbered and
 * linked as directory entries. Then each region is measured in sectors, the allocation table is
 * sized to cover them and itself, and sectors are handed out in order. Bytes are written last,
 * since the header and directory need the start sectors found before.
 */
#include "support/compound_file_writer.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <memory>

#include "common/le_reader.h"

namespace qm::test {
namespace {

// The first four are markers in the allocation tables: end of a chain, unused sector, and a sector
// holding part of the FAT or DIFAT. kNoEntry has the value of kFree but stands for a missing link
// between directory entries.
constexpr std::uint32_t kEnd = 0xFFFFFFFE;
constexpr std::uint32_t kFree = 0xFFFFFFFF;
constexpr std::uint32_t kFatMark = 0xFFFFFFFD;
constexpr std::uint32_t kDifatMark = 0xFFFFFFFC;
constexpr std::uint32_t kNoEntry = 0xFFFFFFFF;
// Streams shorter than this are packed into the mini stream in units of 64 bytes; one of exactly
// 4096 bytes gets sectors of its own.
constexpr std::size_t kMiniCutoff = 4096;

struct Node {
  std::string name;
  std::uint8_t type = 1;  // 1 storage, 2 stream, 5 root
  // Points into the caller's streams and is not owned, so those must outlive the tree.
  const std::vector<std::uint8_t>* data = nullptr;
  std::vector<std::unique_ptr<Node>> children;
  std::uint32_t id = 0, left = kNoEntry, right = kNoEntry, child = kNoEntry;
  // Stays kEnd for an empty stream, which has no sectors.
  std::uint32_t start = kEnd;
};

// Rounds up to whole units: 65 bytes in units of 64 give 2, and 0 bytes give 0.
std::uint32_t Ceil(std::uint64_t bytes, std::uint32_t unit) { return static_cast<std::uint32_t>((bytes + unit - 1) / unit); }

// Siblings are kept in a tree ordered by name length, then by the
// upper-cased name; a balanced split keeps it shallow.
std::uint32_t Balance(std::vector<Node*>& sorted, std::size_t lo, std::size_t hi) {
  if (lo >= hi) return kNoEntry;
  // The middle entry becomes the parent: of five siblings index 2 is the top, with 1 and 4 below
  // it. Ids must be assigned before this runs, because the links are ids.
  const std::size_t mid = (lo + hi) / 2;
  sorted[mid]->left = Balance(sorted, lo, mid);
  sorted[mid]->right = Balance(sorted, mid + 1, hi);
  return sorted[mid]->id;
}

}  // namespace

std::vector<std::uint8_t> PatternBytes(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> out(size);
  // The same size and seed give the same bytes, so a test can rebuild what it expects. The
  // products wrap at 32 bits by design, and bits 16 to 23 are taken because the lowest bits of
  // such a generator repeat quickly.
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& b : out) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 16);
  }
  return out;
}

std::vector<std::uint8_t> WriteCompoundFile(const std::vector<CompoundStream>& streams, CompoundLayout layout) {
  const std::uint32_t ss = 1u << layout.sector_shift;
  Node root;
  root.name = "Root Entry";
  root.type = 5;
  for (const CompoundStream& s : streams) {
    Node* at = &root;
    std::size_t from = 0;
    // Each part before a slash is a storage, created at first use and shared afterwards: "A/x" and
    // "A/y" give one A with two streams.
    for (std::size_t slash; (slash = s.path.find('/', from)) != std::string::npos; from = slash + 1) {
      const std::string part = s.path.substr(from, slash - from);
      auto it = std::find_if(at->children.begin(), at->children.end(), [&](auto& c) { return c->name == part; });
      if (it == at->children.end()) {
        at->children.push_back(std::make_unique<Node>());
        at->children.back()->name = part;
        // push_back may have moved the vector's elements, so the iterator is taken afresh.
        it = std::prev(at->children.end());
      }
      at = it->get();
    }
    at->children.push_back(std::make_unique<Node>());
    at->children.back()->name = s.path.substr(from);
    at->children.back()->type = 2;
    at->children.back()->data = &s.data;
  }
  std::vector<Node*> nodes;
  // Parents are numbered before their children, which gives the root id 0, the place the format
  // requires.
  std::function<void(Node*)> number = [&](Node* n) {
    n->id = static_cast<std::uint32_t>(nodes.size());
    nodes.push_back(n);
    for (auto& c : n->children) number(c.get());
  };
  number(&root);
  for (Node* n : nodes) {
    std::vector<Node*> sorted;
    for (auto& c : n->children) sorted.push_back(c.get());
    std::sort(sorted.begin(), sorted.end(), [](Node* a, Node* b) {
      // Length comes before spelling: "Z" sorts ahead of "AB".
      if (a->name.size() != b->name.size()) return a->name.size() < b->name.size();
      std::string x = a->name, y = b->name;
      for (auto& ch : x) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      for (auto& ch : y) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      return x < y;
    });
    n->child = Balance(sorted, 0, sorted.size());
  }

  // Sizes of each region in sectors.
  std::vector<std::uint8_t> mini;
  std::vector<std::uint32_t> mini_fat;
  std::uint32_t big_sectors = 0;
  for (Node* n : nodes) {
    if (n->type != 2) continue;
    if (n->data->size() < kMiniCutoff) {
      const std::uint32_t first = static_cast<std::uint32_t>(mini.size() / 64);
      const std::uint32_t count = Ceil(n->data->size(), 64);
      n->start = count ? first : kEnd;
      for (std::uint32_t i = 0; i < count; ++i) mini_fat.push_back(i + 1 < count ? first + i + 1 : kEnd);
      mini.insert(mini.end(), n->data->begin(), n->data->end());
      // Pads to a 64-byte boundary so that the next stream starts on a mini sector: 100 bytes take
      // two of them, with 28 zeros at the end.
      mini.resize(static_cast<std::size_t>(first + count) * 64, 0);
    } else {
      big_sectors += Ceil(n->data->size(), ss);
    }
  }
  const std::uint32_t dir_sectors = Ceil(nodes.size() * 128, ss);
  const std::uint32_t mini_fat_sectors = Ceil(mini_fat.size() * 4, ss);
  const std::uint32_t mini_sectors = Ceil(mini.size(), ss);
  const std::uint32_t data = dir_sectors + mini_fat_sectors + mini_sectors + big_sectors;
  const std::uint32_t per = ss / 4;
  std::uint32_t fat = 1, difat = 0;
  // The FAT must also cover its own sectors and the DIFAT's, so the sizes are raised until they
  // agree. With 128 entries per sector and 128 data sectors, one FAT sector gives 129 to cover, so
  // two are needed; 130 still fit in two. The header lists 109 FAT sectors, and each DIFAT sector
  // adds per - 1.
  for (;;) {
    const std::uint32_t need = Ceil(data + fat + difat, per);
    const std::uint32_t need_difat = need > 109 ? Ceil(need - 109, per - 1) : 0;
    if (need == fat && need_difat == difat) break;
    fat = need;
    difat = need_difat;
  }
  const std::uint32_t total = fat + difat + data;
  std::vector<std::uint8_t> out((static_cast<std::size_t>(total) + 1) * ss, 0);
  std::vector<std::uint32_t> table(static_cast<std::size_t>(fat) * per, kFree);
  auto put = [&](std::size_t at, std::uint64_t v, std::size_t w) { PutLe(out.data() + at, v, w); };
  // The header takes the room of one whole sector, so sector 0 starts at offset ss.
  auto sector_at = [&](std::uint32_t s) { return (static_cast<std::size_t>(s) + 1) * ss; };
  std::uint32_t next = 0;
  // Takes the next `count` sectors as one unbroken run and links them. A count of 0 takes nothing
  // and returns kEnd.
  auto chain = [&](std::uint32_t count) {
    const std::uint32_t first = next;
    for (std::uint32_t i = 0; i < count; ++i) table[first + i] = i + 1 < count ? first + i + 1 : kEnd;
    next += count;
    return count ? first : kEnd;
  };
  // The FAT takes sectors 0 to fat - 1, which lets the code below use a FAT sector's index as its
  // number.
  for (std::uint32_t i = 0; i < fat; ++i) table[next++] = kFatMark;
  const std::uint32_t first_difat = difat ? next : kEnd;
  for (std::uint32_t i = 0; i < difat; ++i) table[next++] = kDifatMark;
  // The 0 is not used: with directory_last the directory is given its sectors after the large
  // streams.
  const std::uint32_t dir_first = layout.directory_last ? 0 : chain(dir_sectors);
  const std::uint32_t mini_fat_first = chain(mini_fat_sectors);
  root.start = chain(mini_sectors);
  for (Node* n : nodes) {
    if (n->type != 2 || n->data->size() < kMiniCutoff) continue;
    n->start = chain(Ceil(n->data->size(), ss));
    // One copy is enough because the run is unbroken; the rest of the last sector stays zero.
    std::copy(n->data->begin(), n->data->end(), out.begin() + static_cast<std::ptrdiff_t>(sector_at(n->start)));
  }
  const std::uint32_t dir_start = layout.directory_last ? chain(dir_sectors) : dir_first;

  // Header.
  const std::uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::copy(std::begin(signature), std::end(signature), out.begin());
  put(24, 0x3E, 2);
  put(26, layout.sector_shift == 12 ? 4 : 3, 2);
  put(28, 0xFFFE, 2);
  put(30, layout.sector_shift, 2);
  put(32, 6, 2);
  // The count of directory sectors is stored only with 4096-byte sectors (version 4); version 3
  // requires 0.
  put(40, layout.sector_shift == 12 ? dir_sectors : 0, 4);
  put(44, fat, 4);
  put(48, dir_start, 4);
  put(56, kMiniCutoff, 4);
  put(60, mini_fat_first, 4);
  put(64, mini_fat_sectors, 4);
  put(68, first_difat, 4);
  put(72, difat, 4);
  for (std::uint32_t i = 0; i < 109; ++i) put(0x4C + 4 * i, i < fat ? i : kFree, 4);
  for (std::uint32_t d = 0; d < difat; ++d) {
    const std::size_t at = sector_at(fat + d);
    for (std::uint32_t i = 0; i + 1 < per; ++i) {
      // Continues where the header's 109 slots end: with 512-byte sectors the second DIFAT sector
      // begins at slot 109 + 127 = 236. The last entry of each sector links to the next one.
      const std::uint32_t slot = 109 + d * (per - 1) + i;
      put(at + 4 * i, slot < fat ? slot : kFree, 4);
    }
    put(at + 4 * (per - 1), d + 1 < difat ? fat + d + 1 : kEnd, 4);
  }
  for (std::size_t i = 0; i < table.size(); ++i) put(sector_at(static_cast<std::uint32_t>(i / per)) + 4 * (i % per), table[i], 4);
  for (std::size_t i = 0; i < static_cast<std::size_t>(mini_fat_sectors) * per; ++i)
    put(sector_at(mini_fat_first + static_cast<std::uint32_t>(i / per)) + 4 * (i % per), i < mini_fat.size() ? mini_fat[i] : kFree, 4);
  // Without small streams root.start is kEnd, which would give a position far outside the file, so
  // the empty copy is aimed at the start.
  std::copy(mini.begin(), mini.end(), out.begin() + static_cast<std::ptrdiff_t>(mini.empty() ? 0 : sector_at(root.start)));

  // Directory: the entries, then unused ones up to the sector's end.
  const std::uint32_t entries_per = ss / 128;
  for (std::uint32_t id = 0; id < dir_sectors * entries_per; ++id) {
    const std::size_t at = sector_at(dir_start + id / entries_per) + (id % entries_per) * 128;
    // Unused entries also need these links set, because their zeros would point at entry 0.
    put(at + 68, kNoEntry, 4);
    put(at + 72, kNoEntry, 4);
    put(at + 76, kNoEntry, 4);
    if (id >= nodes.size()) continue;
    const Node& n = *nodes[id];
    for (std::size_t i = 0; i < n.name.size(); ++i) put(at + 2 * i, static_cast<unsigned char>(n.name[i]), 2);
    // Counted in bytes with the closing zero: "Root Entry" gives 22. The name field has 64 bytes,
    // so a name may have at most 31 characters.
    put(at + 64, (n.name.size() + 1) * 2, 2);
    out[at + 66] = n.type;
    out[at + 67] = 1;
    put(at + 68, n.left, 4);
    put(at + 72, n.right, 4);
    put(at + 76, n.child, 4);
    put(at + 116, n.type == 1 ? 0 : n.start, 4);
    // For the root this is the length of the mini stream, with the padding between its streams
    // included.
    put(at + 120, n.type == 5 ? mini.size() : n.type == 2 ? n.data->size() : 0, 8);
  }
  return out;
}

}  // namespace qm::test
