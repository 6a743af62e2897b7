#pragma once
// The results browser's file filter: the settings the filter dialog edits,
// the rule that decides whether one record is hidden, and the passes that
// apply the settings to the whole store or take them off again.
//
// Shown files are the first FilesShown() records of the store while a filter
// is on (see browser/selection.h): applying a filter moves the records that
// pass it to the front, keeping their order, and the scan's adder keeps new
// passing records there through the catalogues' filter.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "browser/catalogues.h"
#include "browser/record_criteria.h"
#include "scan/result_store.h"

namespace qm {

// Which files the status criterion keeps.
enum FilterStatus : int { kFilterActiveOnly = 0, kFilterDeletedOnly = 1, kFilterBothStatuses = 2 };

// Condition mask bits. All alone (or no bit at all) is no condition criterion.
inline constexpr std::uint32_t kFilterExcellent = 0x10;
inline constexpr std::uint32_t kFilterModerate = 0x20;
inline constexpr std::uint32_t kFilterPoor = 0x40;
inline constexpr std::uint32_t kFilterAllConditions = 0x80;

// The extension groups of the dialog's buttons, with their toggle bits.
enum FilterGroup : std::uint32_t {
  kFilterDocs = 1,
  kFilterVideo = 2,
  kFilterAudio = 4,
  kFilterImages = 8,
};
// The group's extensions, dot included, lower case.
std::span<const std::string_view> FilterGroupExtensions(FilterGroup group);

struct FilterSettings {
  // Extensions with their dot; empty: no type criterion.
  std::vector<std::string> extensions;
  // FILETIMEs; -1 unset. The range applies only when both are set.
  std::int64_t from_date = -1;
  std::int64_t to_date = -1;
  int date_field = kFilterModified;
  // Kilobytes (1024 bytes); -1 unset. Applies only when both are set.
  std::int64_t min_size_kb = -1;
  std::int64_t max_size_kb = -1;
  int status = kFilterBothStatuses;
  std::uint32_t condition_mask = kFilterAllConditions;
  // All or part of the file name (at most kMaxTextChars characters); empty: none.
  std::string name_text;
  // FilterGroup bits of the groups whose extensions the dialog selected.
  std::uint32_t group_toggles = 0;
  // Set by ApplyFilter: some criterion is present, and the list shows only
  // the passing files.
  bool enabled = false;
  std::uint32_t passing_count = 0;
};

// Whether the settings hold any criterion: an extension list, both dates,
// both sizes, a name text, a status other than both, or a condition mask
// other than All.
bool FilterHasCriteria(const FilterSettings& settings);

// The settings made ready to test many records: the extensions kept in text
// order, so that testing one needs neither a copy nor a scan of the list.
class RecordFilter {
 public:
  explicit RecordFilter(const FilterSettings& settings);
  // True when the record is hidden.
  bool FilteredOut(const ResultStore& store, const FoundFile& record) const;

 private:
  FilterSettings settings_;
  std::vector<std::string> sorted_extensions_;
  std::size_t name_chars_ = 0;
};

// Whether the filter hides the record: true at the first criterion it
// fails, in this order: condition, name, size, date, status, extension.
// Tests one record; ApplyFilter prepares the settings once for all of them.
bool IsFilteredOut(const FilterSettings& settings, const ResultStore& store, const FoundFile& record);

// Applies the settings to every record: marks the hidden ones (unchecking
// them and clearing their skip marks), moves the passing records to the
// front of the store in their order, sets the store's shown count, the
// settings' passing count and enabled flag, the catalogues' filter (on only
// while some criterion is present) and recounts the type labels.
//
// Runs on the thread that owns the result views while no worker runs. The
// records move inside a rewrite phase, so every registered view drops its
// rows first and lists the store again afterwards; anything else holding
// store indexes must forget them.
void ApplyFilter(FilterSettings& settings, ResultStore& store, Catalogues& catalogues);

// Takes the filter off: no record is hidden (the records stay where they
// are), every criterion is cleared, the passing count is 0 and the filter is
// disabled; the catalogues show every file again. Same thread rule as
// ApplyFilter.
void TurnFilterOff(FilterSettings& settings, ResultStore& store, Catalogues& catalogues);

}  // namespace qm
