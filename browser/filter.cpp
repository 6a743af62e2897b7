#include "browser/filter.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "browser/selection.h"
#include "common/picture_extensions.h"
#include "common/text.h"

namespace qm {
namespace {

constexpr std::string_view kDocs[] = {
    ".doc", ".xls", ".wpd", ".rtf", ".html", ".txt", ".pps", ".mdb", ".123", ".csv", ".ppt", ".pdf",
    ".dot", ".nsf", ".dbx", ".bkl", ".bks", ".bmf", ".mbx", ".pst", ".pab", ".docx", ".xlsx", ".pptx"};
constexpr std::string_view kVideo[] = {".mpg", ".mpeg", ".avi", ".wmv", ".ram", ".movie"};
constexpr std::string_view kAudio[] = {".wav", ".mp3", ".mp2", ".voc", ".raw",
                                       ".m3u", ".mp4", ".ogg", ".m4a", ".m4p"};

bool ConditionHidden(std::uint32_t mask, std::uint8_t condition) {
  if (mask == 0 || mask == kFilterAllConditions) return false;
  switch (condition) {
    case kConditionExcellent:
      return (mask & kFilterExcellent) == 0;
    case kConditionModerate:
      return (mask & kFilterModerate) == 0;
    case kConditionPoor:
      return (mask & kFilterPoor) == 0;
    default:
      return false;  // a file whose condition is unknown is never hidden by it
  }
}

// The text must occur in the name with at least one character of the name
// after it. A name too long to keep counts as no name at all.
bool NameHidden(std::string_view name, std::string_view text, std::size_t text_chars) {
  std::size_t name_chars = CountCharsUpTo(name, kMaxTextChars);
  if (name_chars > kMaxTextChars) name_chars = 0;
  if (name_chars <= text_chars) return true;
  std::size_t offset = 0;
  for (std::size_t position = 0; name_chars - position > text_chars; ++position) {
    if (offset + text.size() <= name.size() && CompareText(name.substr(offset, text.size()), text) == 0)
      return false;
    // On to the next character: past its continuation bytes.
    ++offset;
    while (offset < name.size() && (static_cast<unsigned char>(name[offset]) & 0xC0) == 0x80) ++offset;
  }
  return true;
}


// Puts the records back in the order the scan found them: a record's index
// is its place at creation. Each record is swapped straight to its place, so
// the pass needs no spare array; indexes that are not a permutation of the
// places (results reloaded from a damaged file) are sorted instead.
void RestoreCreationOrder(FoundFile* records, std::uint32_t count) {
  const auto index_of = [](const FoundFile& record) { return std::uint32_t{record.index}; };
  std::vector<bool> seen(count, false);
  bool permutation = true;
  for (std::uint32_t i = 0; i < count && permutation; ++i) {
    const std::uint32_t place = index_of(records[i]);
    permutation = place < count && !seen[place];
    if (permutation) seen[place] = true;
  }
  if (!permutation) {
    std::stable_sort(records, records + count,
                     [&](const FoundFile& a, const FoundFile& b) { return index_of(a) < index_of(b); });
    return;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    while (index_of(records[i]) != i) std::swap(records[i], records[index_of(records[i])]);
  }
}

// Moves the records whose filtered_out mark is clear in front of the others,
// both groups keeping their order. Only the smaller group is set aside, so
// the spare memory is at most half the array and every pass is sequential.
void PartitionPassingFirst(FoundFile* records, std::uint32_t count, std::uint32_t passing) {
  const std::uint32_t hidden = count - passing;
  if (passing == 0 || hidden == 0) return;
  const auto passes = [](const FoundFile& record) { return record.filtered_out == 0; };
  if (passing <= hidden) {
    std::unique_ptr<FoundFile[]> spare(new FoundFile[passing]);
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < count; ++i)
      if (passes(records[i])) std::memcpy(&spare[kept++], &records[i], sizeof(FoundFile));
    // The hidden records slide to the back, the last one first.
    std::uint32_t write = count;
    for (std::uint32_t i = count; i-- > 0;) {
      if (passes(records[i])) continue;
      if (--write != i) std::memcpy(&records[write], &records[i], sizeof(FoundFile));
    }
    std::memcpy(records, spare.get(), static_cast<std::size_t>(passing) * sizeof(FoundFile));
  } else {
    std::unique_ptr<FoundFile[]> spare(new FoundFile[hidden]);
    std::uint32_t kept = 0;
    std::uint32_t write = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
      if (!passes(records[i])) {
        std::memcpy(&spare[kept++], &records[i], sizeof(FoundFile));
      } else {
        if (write != i) std::memcpy(&records[write], &records[i], sizeof(FoundFile));
        ++write;
      }
    }
    std::memcpy(&records[passing], spare.get(), static_cast<std::size_t>(hidden) * sizeof(FoundFile));
  }
}

}  // namespace

std::span<const std::string_view> FilterGroupExtensions(FilterGroup group) {
  switch (group) {
    case kFilterDocs:
      return kDocs;
    case kFilterVideo:
      return kVideo;
    case kFilterAudio:
      return kAudio;
    case kFilterImages:
      return kPictureExtensions;
  }
  return {};
}

bool FilterHasCriteria(const FilterSettings& settings) {
  return !settings.extensions.empty() || (settings.from_date != -1 && settings.to_date != -1) ||
         (settings.min_size_kb != -1 && settings.max_size_kb != -1) || !settings.name_text.empty() ||
         settings.status != kFilterBothStatuses || settings.condition_mask != kFilterAllConditions;
}

RecordFilter::RecordFilter(const FilterSettings& settings)
    : settings_(settings),
      sorted_extensions_(settings.extensions),
      name_chars_(CountCharsUpTo(settings.name_text, std::numeric_limits<std::size_t>::max() - 1)) {
  std::sort(sorted_extensions_.begin(), sorted_extensions_.end(),
            [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
}

bool RecordFilter::FilteredOut(const ResultStore& store, const FoundFile& record) const {
  if (ConditionHidden(settings_.condition_mask, record.condition)) return true;

  if (name_chars_ > 0 && NameHidden(store.Text(record.name), settings_.name_text, name_chars_))
    return true;

  if (settings_.min_size_kb != -1 && settings_.max_size_kb != -1) {
    const std::int64_t size = record.size;
    if (size < KilobytesToBytes(settings_.min_size_kb) || size > KilobytesToBytes(settings_.max_size_kb))
      return true;
  }

  if (settings_.from_date != -1 && settings_.to_date != -1 && settings_.date_field >= kFilterCreated &&
      settings_.date_field <= kFilterAccessed) {
    const std::int64_t time = ChosenTime(record, settings_.date_field);
    if (time < settings_.from_date || time > settings_.to_date) return true;
  }

  if (settings_.status == kFilterDeletedOnly && record.active != 0) return true;
  if (settings_.status == kFilterActiveOnly && record.active == 0) return true;

  if (!sorted_extensions_.empty()) {
    const std::string_view extension = store.Text(record.extension);
    const auto found = std::lower_bound(
        sorted_extensions_.begin(), sorted_extensions_.end(), extension,
        [](const std::string& entry, std::string_view key) { return CompareText(entry, key) < 0; });
    if (found == sorted_extensions_.end() || CompareText(*found, extension) != 0) return true;
  }
  return false;
}

bool IsFilteredOut(const FilterSettings& settings, const ResultStore& store, const FoundFile& record) {
  return RecordFilter(settings).FilteredOut(store, record);
}

void ApplyFilter(FilterSettings& settings, ResultStore& store, Catalogues& catalogues) {
  auto filter = std::make_shared<const RecordFilter>(settings);
  const bool enabled = FilterHasCriteria(settings);
  const std::uint32_t count = store.Count();
  std::uint32_t passing = 0;
  {
    // The views let go of the records before they move.
    const RecordRewrite rewrite(store);
    for (std::uint32_t i = 0; i < count; ++i) {
      FoundFile& record = store.MutableRecord(i);
      const bool hidden = filter->FilteredOut(store, record);
      record.filtered_out = hidden ? 1 : 0;
      if (!hidden) {
        ++passing;
        continue;
      }
      // A file nobody can see is not recovered, nor remembered as skipped.
      if (LoadMark(record.checked) != 0) SetChecked(record, false);
      StoreMark(record.skip, 0);
    }
    if (count > 0) {
      // Each filter starts from the scan's order, so the shown files keep it.
      RestoreCreationOrder(&store.MutableRecord(0), count);
      PartitionPassingFirst(&store.MutableRecord(0), count, passing);
    }
    store.SetFilesShown(passing);
    settings.passing_count = passing;
    settings.enabled = enabled;
    if (enabled) {
      // Files a later scan adds are judged by the same settings.
      catalogues.SetFilter(
          [filter, &store](const FoundFile& record) { return !filter->FilteredOut(store, record); });
    } else {
      catalogues.SetFilter(nullptr);
    }
  }
  catalogues.RecountTypeLabels();
}

void TurnFilterOff(FilterSettings& settings, ResultStore& store, Catalogues& catalogues) {
  {
    const RecordRewrite rewrite(store);
    const std::uint32_t count = store.Count();
    for (std::uint32_t i = 0; i < count; ++i) store.MutableRecord(i).filtered_out = 0;
    // Every record is shown again, in the order the scan found them.
    if (count > 0) RestoreCreationOrder(&store.MutableRecord(0), count);
    store.SetFilesShown(count);
    catalogues.SetFilter(nullptr);
  }
  settings.group_toggles = 0;
  settings.extensions.clear();
  settings.extensions.shrink_to_fit();
  settings.status = kFilterBothStatuses;
  settings.from_date = settings.to_date = -1;
  settings.min_size_kb = settings.max_size_kb = -1;
  settings.name_text.clear();
  settings.passing_count = 0;
  settings.enabled = false;
  catalogues.RecountTypeLabels();
}

}  // namespace qm
