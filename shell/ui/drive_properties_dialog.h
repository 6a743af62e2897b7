#pragma once
// "Drive Properties": the table of a medium's partitions and free-space
// ranges, with the same table as text to copy, save or print.
#include <QDialog>
#include <functional>
#include <string>

#include "session/drive_properties.h"

class QLabel;
class QPrinter;
class QPushButton;
class QTableWidget;

namespace qm {

class FrontEnd;

class DrivePropertiesDialog : public QDialog {
  Q_OBJECT

 public:
  // `scanned` is the source whose results are on show: Save never replaces
  // it and asks before writing onto it.
  DrivePropertiesDialog(const DriveProperties& properties, FrontEnd& front_end, ScannedSource scanned,
                        QWidget* parent = nullptr);

  void Copy();
  void Save();
  void Print();

  // The table as text, as Copy, Save and Print give it.
  const std::string& Text() const { return text_; }
  QLabel& Heading() { return *heading_; }
  QTableWidget& Table() { return *table_; }
  QPushButton& HelpButton() { return *help_; }
  QPushButton& PrintButton() { return *print_; }
  QPushButton& SaveButton() { return *save_; }
  QPushButton& CopyButton() { return *copy_; }
  QPushButton& CancelButton() { return *cancel_; }

  // Stand-ins for the save and print dialogs, for tests.
  std::function<QString()> choose_file;
  std::function<bool(QPrinter&)> choose_printer;

 signals:
  // Save was pressed: the file should go to another drive than the lost data's.
  void saveStarting();

 private:
  FrontEnd& front_end_;
  ScannedSource scanned_;
  std::string text_;
  QLabel* heading_ = nullptr;
  QTableWidget* table_ = nullptr;
  QPushButton* help_ = nullptr;
  QPushButton* print_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace qm
