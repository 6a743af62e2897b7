#pragma once
// "File Scan Options": asked before every scan, it picks the kind of scan
// (Fast, Advanced or Complete) and leads to the filter and to the manual
// override settings. A box beside the buttons tells what the one under the
// mouse does, in words for physical disks or for other media.
#include <QDialog>
#include <optional>

#include "session/drive_operations.h"
#include "session/scan_session.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace qm {

class HoverDescription;

class FileScanOptionsDialog : public QDialog {
  Q_OBJECT

 public:
  FileScanOptionsDialog(const DriveEntry& source, QWidget* parent = nullptr);

  // The scan chosen; nothing when the dialog was cancelled.
  std::optional<ScanType> Chosen() const { return chosen_; }

  // Where the mouse is, for the description box.
  enum class Area { Elsewhere, Fast, Advanced, Complete, Settings };
  // The description box's words for `area` on a physical disk or another medium.
  static QString Description(Area area, bool physical);

  // The window's parts, for the program's tests.
  QLabel& Header() { return *header_; }
  QPushButton& ScanButton(ScanType type);
  QPushButton& SettingsButton() { return *settings_; }
  QToolButton& FilterButton() { return *filter_; }
  QPushButton& CancelButton() { return *cancel_; }
  QPlainTextEdit& DescriptionBox() { return *description_; }
  // How many times the description's words were replaced.
  int DescriptionChanges() const;

 signals:
  // The filter icon and the Settings button; the dialog stays up meanwhile.
  void filterRequested();
  void settingsRequested();

 private:
  void Choose(ScanType type);

  bool physical_ = false;
  std::optional<ScanType> chosen_;
  QLabel* header_ = nullptr;
  QPushButton* fast_ = nullptr;
  QPushButton* advanced_ = nullptr;
  QPushButton* complete_ = nullptr;
  QPushButton* settings_ = nullptr;
  QToolButton* filter_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPlainTextEdit* description_ = nullptr;
  HoverDescription* hover_ = nullptr;
};

}  // namespace qm
