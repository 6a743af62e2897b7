#pragma once
// The Start Sector and Last Sector boxes with the "Auto Settings" list of a
// medium's partitions and free-space ranges, as the scan settings and the
// imaging range windows both offer them. Choosing a list item puts its range
// into the boxes; the boxes take unsigned 32-bit numbers.
#include <QIcon>
#include <QObject>
#include <optional>
#include <vector>

#include "disk/partitions.h"
#include "disk/sector_range_text.h"

class QComboBox;
class QHBoxLayout;
class QPushButton;
class QLineEdit;
class QWidget;

namespace qm {

// A box for an unsigned 32-bit number: at most ten digits; the check on OK
// refuses what passes 4,294,967,295.
QLineEdit* NumberBox(QWidget* parent);

// OK (the default), Cancel and Reset in a row at the right, as the range
// windows end, and Help at the left opening the user guide at `help_page`.
struct RangeButtons {
  QPushButton* ok = nullptr;
  QPushButton* cancel = nullptr;
  QPushButton* reset = nullptr;
  QPushButton* help = nullptr;
  QHBoxLayout* row = nullptr;
};
RangeButtons MakeRangeButtons(QWidget* parent, const QString& reset_tip, const QString& help_page,
                              const QIcon& help_icon = QIcon());

class SectorRangeFields : public QObject {
  Q_OBJECT

 public:
  // `partitions` is the medium's list, Entire Disk first; container entries
  // are not offered.
  SectorRangeFields(std::vector<PartitionEntry> partitions, QWidget* parent);

  QLineEdit& StartBox() { return *start_; }
  QLineEdit& LastBox() { return *last_; }
  QComboBox& AutoSettingsBox() { return *auto_settings_; }

  // The Entire Disk range, the defaults.
  std::uint64_t DiskStart() const;
  std::uint64_t DiskLast() const;
  // Larger values show their low half, as the boxes hold 32-bit numbers.
  void ShowRange(std::uint64_t start, std::uint64_t last);
  // The whole disk and the first list item.
  void ShowDefaults();
  bool AtDefaults() const;
  // The list item shown, by its index in the partition list.
  int Choice() const;
  void ShowChoice(int partition_index);
  void SetEnabled(bool enabled);
  // The boxes read as OK reads them (see ReadTypedSectorRange).
  std::optional<TypedSectorRange> Read() const;

 signals:
  // A box was typed into or a list item chosen.
  void edited();

 private:
  void Choose(int item);

  std::vector<PartitionEntry> partitions_;
  QLineEdit* start_ = nullptr;
  QLineEdit* last_ = nullptr;
  QComboBox* auto_settings_ = nullptr;
};

}  // namespace qm
