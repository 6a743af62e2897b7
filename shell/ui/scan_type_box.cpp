/*
 * Fills a combo box from a fixed table, keeping each scan type as item data and each tooltip under
 * its own role, so that Type() and FollowChoice() read from the current item instead of the table.
 */
#include "shell/ui/scan_type_box.h"

namespace qm {
namespace {

struct ScanTypeEntry {
  ScanType type;
  const char* text;
  const char* tooltip;
};

constexpr ScanTypeEntry kEntries[] = {
    {ScanType::Fast, "Fast Scan", "Reads the file system's own folders and file table. Quick; try it first."},
    {ScanType::Advanced, "Advanced Scan",
     "Searches the disk for an NTFS file table. For volumes whose boot sector is damaged or missing."},
    {ScanType::Complete, "Complete Scan",
     "Reads every sector and also finds files by their content. For reformatted or badly damaged volumes; "
     "slow on large disks."},
};

}  // namespace

ScanTypeBox::ScanTypeBox(QWidget* parent) : QComboBox(parent) {
  setAccessibleName(tr("Scan type"));
  for (const ScanTypeEntry& entry : kEntries) {
    // The type travels with the item, so Type() does not depend on the order of rows.
    addItem(tr(entry.text), static_cast<int>(entry.type));
    setItemData(count() - 1, tr(entry.tooltip), Qt::ToolTipRole);
  }
  setSizeAdjustPolicy(QComboBox::AdjustToContents);
  connect(this, &QComboBox::currentIndexChanged, this, &ScanTypeBox::FollowChoice);
  // The first addItem already selected row 0, before the signal was connected, so the first
  // tooltip is set by hand.
  FollowChoice();
}

ScanType ScanTypeBox::Type() const {
  const int index = currentIndex();
  // The index is -1 when no entry is selected.
  if (index < 0) return ScanType::Fast;
  return static_cast<ScanType>(itemData(index).toInt());
}

void ScanTypeBox::FollowChoice() { setToolTip(itemData(currentIndex(), Qt::ToolTipRole).toString()); }

}  // namespace qm
