#pragma once
// "Drive Wizard": picks the medium for a scan, for an image to be made, or
// for an image to be written onto. Choosing a line opens the medium to list
// its partitions (the same opening a scan does, with its questions and
// messages) and shows its file system and size; Next takes the line. The
// medium is read off the window thread: meanwhile the details box says so
// and Next waits, and choosing another line drops that reading.
#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "session/drive_details.h"
#include "shell/ui/background_reads.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace qm {

class FrontEnd;

enum class WizardMode { Scan, Image, WriteImage, Properties };

class DriveWizardDialog : public QDialog {
  Q_OBJECT

 public:
  // `list_drives` gives the whole drive list; it is asked when the dialog
  // opens and at every Refresh. In WriteImage mode the dialog keeps only the
  // drives WriteTargetsOf allows, asking `in_use` about each, and says which
  // ones it left out and why. `opener` opens the chosen medium (read-only).
  DriveWizardDialog(
      WizardMode mode, std::function<DriveList()> list_drives, FrontEnd& front_end, QWidget* parent = nullptr,
      MediumOpener opener = OpenFileMedium,
      InUseCheck in_use = DriveInUse);

  // "View drive properties" for the drive chosen; the button shows only when set.
  void SetPropertiesViewer(std::function<void(const DriveEntry&)> view);

  // The line taken with Next; nothing while none was or after Cancel.
  std::optional<DriveEntry> Chosen() const { return chosen_; }

  // The window's parts, for the program's tests.
  QListWidget& DriveListWidget() { return *list_; }
  QLabel& Prompt() { return *prompt_; }
  QPlainTextEdit& Details() { return *details_; }
  QPushButton& NextButton() { return *next_; }
  QPushButton& RefreshButton() { return *refresh_; }
  QPushButton& CancelButton() { return *cancel_; }
  QPushButton& PropertiesButton() { return *properties_; }
  QPushButton& HelpButton() { return *help_; }
  QLabel& LeftOutNote() { return *left_out_; }

 private:
  void Fill();
  void Refresh();
  void Choose(int row);
  void ShowNoDrive();
  void Next();
  void SetDriveChosen(bool chosen);
  // The drive line whose details are shown; null while none is.
  const DriveEntry* CurrentDrive() const;

  WizardMode mode_;
  std::function<DriveList()> list_drives_;
  FrontEnd& front_end_;
  MediumOpener opener_;
  InUseCheck in_use_;
  // The reading of the chosen line's medium.
  BackgroundReads reads_;
  std::vector<DriveEntry> entries_;
  std::optional<DriveEntry> chosen_;
  std::function<void(const DriveEntry&)> view_properties_;
  QLabel* prompt_ = nullptr;
  QListWidget* list_ = nullptr;
  QLabel* left_out_ = nullptr;
  QPlainTextEdit* details_ = nullptr;
  QPushButton* refresh_ = nullptr;
  QPushButton* next_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* properties_ = nullptr;
  QPushButton* help_ = nullptr;
};

}  // namespace qm
