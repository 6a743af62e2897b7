#pragma once
// "Manual Settings Override": the file system, the cluster size and the
// sector range of the next scans, typed or taken from the medium's
// partitions and free-space ranges ("Auto Settings"). OK checks the range
// and stores the override; Cancel stores nothing; Reset shows the defaults.
#include <QDialog>
#include <vector>

#include "disk/partitions.h"
#include "shell/manual_override.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qm {

class FrontEnd;

class ManualOverrideDialog : public QDialog {
  Q_OBJECT

 public:
  // `partitions` is the medium's list, Entire Disk first.
  ManualOverrideDialog(const QString& source_text, std::vector<PartitionEntry> partitions, ManualOverride& override,
                       FrontEnd& front_end, QWidget* parent = nullptr);

  // The window's parts, for the program's tests.
  QComboBox& FileSystemBox() { return *file_system_; }
  QComboBox& AutoSettingsBox() { return *auto_settings_; }
  QLineEdit& SectorsPerClusterField() { return *sectors_per_cluster_; }
  QLineEdit& StartField() { return *start_; }
  QLineEdit& LastField() { return *last_; }
  QPushButton& OkButton() { return *ok_; }
  QPushButton& CancelButton() { return *cancel_; }
  QPushButton& ResetButton() { return *reset_; }

 private:
  std::uint64_t DiskStart() const;
  std::uint64_t DiskLast() const;
  void ShowRange(std::uint64_t start, std::uint64_t last);
  void ChoosePartition(int index);
  void FollowEdits();
  void Reset();
  void Ok();

  std::vector<PartitionEntry> partitions_;
  ManualOverride& override_;
  FrontEnd& front_end_;
  QComboBox* file_system_ = nullptr;
  QComboBox* auto_settings_ = nullptr;
  QLineEdit* sectors_per_cluster_ = nullptr;
  QLineEdit* start_ = nullptr;
  QLineEdit* last_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* reset_ = nullptr;
};

}  // namespace qm
