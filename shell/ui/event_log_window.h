#pragma once
// The Event Log window (View Log) and the log's printout (Print Log). The
// window shows the whole log read-only, with Print, Save, Copy and Close
// along its bottom edge.
#include <QDialog>
#include <QString>
#include <functional>

#include "common/front_end.h"
#include "session/event_log.h"

class QPlainTextEdit;
class QPrinter;
class QPushButton;

namespace qm {

class EventLogWindow : public QDialog {
  Q_OBJECT

 public:
  // `scanned` is the source last opened for scanning: saving onto it asks first.
  EventLogWindow(EventLog& log, FrontEnd& front_end, ScannedSource scanned,
                 QWidget* parent = nullptr);

  // Save: the save dialog, then EventLog::SaveLog with its questions.
  void Save();
  // Print: the print dialog, then PrintLog.
  void Print();
  // Copy: the whole text onto the clipboard; the selection stays as it was.
  void Copy();

  QPlainTextEdit& TextBox() { return *text_; }
  QPushButton& PrintButton() { return *print_; }
  QPushButton& SaveButton() { return *save_; }
  QPushButton& CopyButton() { return *copy_; }
  QPushButton& CloseButton() { return *close_; }

  // The file to save into, empty when the user cancels. By default the save
  // dialog titled "Please select name for log file".
  std::function<QString()> choose_file;
  // Sets up the printer; false when the user cancels. By default the print dialog.
  std::function<bool(QPrinter&)> choose_printer;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void LayOut();

  EventLog& log_;
  FrontEnd& front_end_;
  ScannedSource scanned_;
  QPlainTextEdit* text_ = nullptr;
  QPushButton* print_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* close_ = nullptr;
};

// "View Log": the modal Event Log window, or a message while logging is off.
void ViewLog(EventLog& log, FrontEnd& front_end, const ScannedSource& scanned,
             QWidget* parent);

// Prints the log on `printer` in the printer's default font, once per copy.
// Returns the number of pages printed: 0 while logging is off or when the
// printer could not start.
int PrintLog(const EventLog& log, QPrinter& printer);

// "Print Log": the print dialog (or choose_printer), then PrintLog. Does
// nothing while logging is off.
bool PrintLogCommand(const EventLog& log, QWidget* parent,
                     const std::function<bool(QPrinter&)>& choose_printer = {});

}  // namespace qm
