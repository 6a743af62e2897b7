#pragma once
// "Manual Settings - creating Drive Image": whether to image the whole drive
// or a run of its sectors (typed, or a partition or free-space range from the
// "Auto Settings" list), and whether to compress the image.
#include <QDialog>
#include <optional>
#include <vector>

#include "common/sector_range_text.h"
#include "session/drive_operations.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace qm {

class FrontEnd;
class SectorRangeFields;

struct ImageRangeChoice {
  // The sectors start <= x <= last, as partition discovery gives a
  // partition's last sector; nothing images the whole drive.
  std::optional<TypedSectorRange> range;
  bool compress = false;
  // The "Auto Settings" entry the range came from.
  int partition_choice = 0;
};

class ImageRangeDialog : public QDialog {
  Q_OBJECT

 public:
  // `partitions` is the drive's list, Entire Disk first; `earlier` is what an
  // earlier attempt in the same Drive Image window chose.
  ImageRangeDialog(const QString& source_text, std::uint32_t bytes_per_sector,
                   const std::vector<PartitionEntry>& partitions,
                   const std::optional<ImageRangeChoice>& earlier, FrontEnd& front_end, QWidget* parent = nullptr);

  // What OK accepted.
  const ImageRangeChoice& Choice() const { return choice_; }

  // "Drive selected for imaging: name (size)", the size that of the range.
  static QString SourceLabel(const QString& source_text, std::uint64_t sectors, std::uint32_t bytes_per_sector);

  // The window's parts, for the program's tests.
  QLabel& Label() { return *label_; }
  QRadioButton& WholeDriveButton() { return *whole_; }
  QRadioButton& RangeButton() { return *part_; }
  SectorRangeFields& Range() { return *range_; }
  QCheckBox& CompressBox() { return *compress_; }
  QPushButton& OkButton() { return *ok_; }
  QPushButton& CancelButton() { return *cancel_; }
  QPushButton& ResetButton() { return *reset_; }

 private:
  void ShowWholeDrive();
  void FollowEdits();
  void Reset();
  void Ok();

  QString source_text_;
  std::uint32_t bytes_per_sector_;
  FrontEnd& front_end_;
  ImageRangeChoice choice_;
  QLabel* label_ = nullptr;
  QRadioButton* whole_ = nullptr;
  QRadioButton* part_ = nullptr;
  SectorRangeFields* range_ = nullptr;
  QCheckBox* compress_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* reset_ = nullptr;
};

}  // namespace qm
