#pragma once
// The Start Sector and Last Sector boxes with the "Auto Settings" list of a
// medium's partitions and free-space ranges, as the scan settings and the
// imaging range windows both offer them. Choosing a list item puts its range
// into the boxes; the boxes take unsigned 32-bit numbers.
#include <QObject>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/sector_range_text.h"

class QComboBox;
class QLineEdit;
class QWidget;

namespace qm {

// A box for an unsigned 32-bit number: at most ten digits; the check on OK
// refuses what passes 4,294,967,295.
QLineEdit* NumberBox(QWidget* parent);

class SectorRangeFields : public QObject {
  Q_OBJECT

 public:
  // `choices` are the medium's partitions, Entire Disk first.
  SectorRangeFields(std::vector<SectorRangeChoice> choices, QWidget* parent);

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
  // The list item shown, by its index in the choices.
  int Choice() const;
  void ShowChoice(int choice);
  void SetEnabled(bool enabled);
  // The boxes read as OK reads them (see ReadTypedSectorRange).
  std::optional<TypedSectorRange> Read() const;

 signals:
  // A box was typed into or a list item chosen.
  void edited();

 private:
  void Choose(int item);

  std::vector<SectorRangeChoice> choices_;
  QLineEdit* start_ = nullptr;
  QLineEdit* last_ = nullptr;
  QComboBox* auto_settings_ = nullptr;
};

}  // namespace qm
