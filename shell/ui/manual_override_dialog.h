#pragma once
// "Manual Settings Override": the file system, the cluster size and the
// sector range of the next scans, typed or taken from the medium's
// partitions and free-space ranges ("Auto Settings"). OK checks the range
// and stores the override; Cancel stores nothing; Reset shows the defaults.
#include <QDialog>
#include <vector>

#include "session/drive_operations.h"
#include "session/manual_override.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qm {

class FrontEnd;
class SectorRangeFields;

class ManualOverrideDialog : public QDialog {
  Q_OBJECT

 public:
  // `partitions` is the medium's list, Entire Disk first.
  ManualOverrideDialog(const QString& source_text, const std::vector<PartitionEntry>& partitions,
                       ManualOverride& override, FrontEnd& front_end, QWidget* parent = nullptr);

  // The window's parts, for the program's tests.
  QComboBox& FileSystemBox() { return *file_system_; }
  QComboBox& AutoSettingsBox();
  QLineEdit& SectorsPerClusterField() { return *sectors_per_cluster_; }
  QLineEdit& StartField();
  QLineEdit& LastField();
  QPushButton& OkButton() { return *ok_; }
  QPushButton& CancelButton() { return *cancel_; }
  QPushButton& ResetButton() { return *reset_; }

 private:
  void FollowEdits();
  void Reset();
  void Ok();

  ManualOverride& override_;
  FrontEnd& front_end_;
  QComboBox* file_system_ = nullptr;
  SectorRangeFields* range_ = nullptr;
  QLineEdit* sectors_per_cluster_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* reset_ = nullptr;
};

}  // namespace qm
