#include "shell/ui/drive_properties_dialog.h"

#include <QClipboard>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <string_view>
#include <vector>

#include "browser/ui/list_printer.h"
#include "common/front_end.h"
#include "common/text.h"
#include "common/ui/qt_text.h"
#include "common/ui/save_file_dialog.h"
#include "common/ui/user_guide_window.h"
#include "shell/ui/icons.h"

namespace qm {
namespace {

constexpr std::string_view kDocumentName = "Drive Properties";

// Makes one table column for each column of the properties and one row for each name in
// kDrivePropertyRows. The values are indexed by row without a check, so every column must hold a
// value for every row name. The table has no parent yet; the caller has to place it in a layout or
// delete it.
QTableWidget* MakeTable(const DriveProperties& properties) {
  const int rows = static_cast<int>(kDrivePropertyRows.size());
  auto* table = new QTableWidget(rows, static_cast<int>(properties.columns.size()));
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionMode(QAbstractItemView::NoSelection);
  table->setFocusPolicy(Qt::NoFocus);
  table->setWordWrap(false);
  QStringList row_names;
  for (const std::string_view row : kDrivePropertyRows) row_names << FromUtf8(row);
  table->setVerticalHeaderLabels(row_names);
  QStringList labels;
  for (int column = 0; column < table->columnCount(); ++column) {
    const DrivePropertiesColumn& values = properties.columns[static_cast<std::size_t>(column)];
    labels << FromUtf8(values.label);
    for (int row = 0; row < rows; ++row) {
      auto* cell = new QTableWidgetItem(FromUtf8(values.values[static_cast<std::size_t>(row)]));
      cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      table->setItem(row, column, cell);
    }
  }
  table->setHorizontalHeaderLabels(labels);
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  return table;
}

}  // namespace

DrivePropertiesDialog::DrivePropertiesDialog(const DriveProperties& properties, FrontEnd& front_end,
                                             ScannedSource scanned, QWidget* parent)
    : QDialog(parent), front_end_(front_end), scanned_(std::move(scanned)), text_(DrivePropertiesText(properties)) {
  setWindowTitle(tr("Drive Properties"));
  heading_ = new QLabel(FromUtf8(properties.heading));
  // Left to itself, a label guesses whether its text is rich text, and a heading with markup in it
  // would be shown formatted.
  heading_->setTextFormat(Qt::PlainText);
  QFont bold = heading_->font();
  bold.setBold(true);
  heading_->setFont(bold);
  table_ = MakeTable(properties);

  help_ = MakeHelpButton(QStringLiteral("drive-properties.html"), MakeIcon(IconName::Help));
  print_ = new QPushButton(MakeIcon(IconName::Print), tr("&Print"));
  save_ = new QPushButton(MakeIcon(IconName::Export), tr("&Save"));
  copy_ = new QPushButton(tr("C&opy"));
  cancel_ = new QPushButton(tr("Cancel"));
  print_->setToolTip(tr("Print Drive Properties"));
  save_->setToolTip(tr("Save Drive Properties"));
  copy_->setToolTip(tr("Copy Drive Properties"));
  cancel_->setToolTip(tr("Cancel Drive Properties"));
  // Buttons in a dialog are auto-default, so Enter would press whichever was focused last. With
  // that off for these four, Enter stays with Cancel.
  for (QPushButton* button : {help_, print_, save_, copy_}) button->setAutoDefault(false);
  cancel_->setDefault(true);
  connect(print_, &QPushButton::clicked, this, &DrivePropertiesDialog::Print);
  connect(save_, &QPushButton::clicked, this, &DrivePropertiesDialog::Save);
  connect(copy_, &QPushButton::clicked, this, &DrivePropertiesDialog::Copy);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(help_);
  buttons->addStretch();
  buttons->addWidget(print_);
  buttons->addWidget(save_);
  buttons->addWidget(copy_);
  buttons->addWidget(cancel_);
  // The layout belongs to the dialog, so the widgets added to it, made without a parent, become
  // the dialog's children and are deleted with it.
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading_);
  layout->addWidget(table_, 1);
  layout->addLayout(buttons);

  // Wide enough for every column, up to most of the screen.
  table_->resizeColumnsToContents();
  // Adds up row header, frame, 4 spare pixels and columns, which already have their final widths.
  // A header of 120, a frame of 1 and three columns of 200 give 120 + 2 + 4 + 600 = 726; with six
  // such columns the sum is 1326, the minimum stays at 1100 and the table scrolls.
  int width = table_->verticalHeader()->sizeHint().width() + 2 * table_->frameWidth() + 4;
  for (int column = 0; column < table_->columnCount(); ++column) width += table_->columnWidth(column);
  int height = table_->horizontalHeader()->sizeHint().height() + 2 * table_->frameWidth() + 4;
  for (int row = 0; row < table_->rowCount(); ++row) height += table_->rowHeight(row);
  table_->setMinimumSize(std::min(width, 1100), height);
}

void DrivePropertiesDialog::Copy() { QGuiApplication::clipboard()->setText(FromUtf8(text_)); }

void DrivePropertiesDialog::Save() {
  // Sent before the file is asked for, so a directly connected slot can advise the user in time;
  // it is sent even if the user then cancels.
  emit saveStarting();
  const QString chosen =
      choose_file ? choose_file()
                  : AskSaveFileName(this, tr("Please select name for drive properties"),
                                    tr("Text Files (*.txt);;All Files (*)"), QStringLiteral("txt"));
  if (chosen.isEmpty()) return;
  SaveDrivePropertiesFile(front_end_, QFile::encodeName(chosen).toStdString(), text_, scanned_);
}

void DrivePropertiesDialog::Print() {
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(FromUtf8(kDocumentName));
  const bool chosen = choose_printer ? choose_printer(printer) : ChoosePrinter(printer, this);
  if (!chosen) return;
  // The dialog was free to change the printer, so the name is set again before printing.
  printer.setDocName(FromUtf8(kDocumentName));
  // The columns line up only in a fixed-width font.
  const QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // The lines are views into text_, which must stay unchanged until printing is done.
  const std::vector<std::string_view> lines = TextLines(text_);
  PrintTextLines(printer, lines, &font);
}

}  // namespace qm
