#include "shell/ui/event_log_window.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTextCursor>
#include <algorithm>
#include <string_view>
#include <vector>

#include "browser/listing_layout.h"
#include "browser/ui/list_printer.h"
#include "common/text.h"
#include "common/ui/save_file_dialog.h"
#include "common/ui/qt_text.h"
#include "shell/ui/qt_front_end.h"

namespace qm {
namespace {

// Classic dialog figures, in pixels: the margin around the text box, the gap
// between buttons and the space above and below the button row, for
// 60 x 20 buttons. Larger buttons (bigger fonts, the style sheet) widen the
// row and the band under the text box to match.
constexpr int kMargin = 2;
constexpr int kButtonGap = 2;
constexpr int kBandSpace = 5;
constexpr QSize kClassicButton(60, 20);

}  // namespace

EventLogWindow::EventLogWindow(EventLog& log, FrontEnd& front_end, ScannedSource scanned,
                               QWidget* parent)
    : QDialog(parent), log_(log), front_end_(front_end), scanned_(std::move(scanned)) {
  setWindowTitle(tr("Event Log"));
  setSizeGripEnabled(true);
  text_ = new QPlainTextEdit(this);
  text_->setReadOnly(true);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setPlainText(WindowText(log.Text()));
  text_->moveCursor(QTextCursor::End);
  print_ = new QPushButton(tr("Print"), this);
  save_ = new QPushButton(tr("Save"), this);
  copy_ = new QPushButton(tr("Copy"), this);
  close_ = new QPushButton(tr("Close"), this);
  for (QPushButton* button : {print_, save_, copy_}) button->setAutoDefault(false);
  close_->setDefault(true);
  // The buttons are placed by hand, so keep their order for the keyboard.
  setTabOrder(text_, print_);
  setTabOrder(print_, save_);
  setTabOrder(save_, copy_);
  setTabOrder(copy_, close_);

  connect(print_, &QPushButton::clicked, this, &EventLogWindow::Print);
  connect(save_, &QPushButton::clicked, this, &EventLogWindow::Save);
  connect(copy_, &QPushButton::clicked, this, &EventLogWindow::Copy);
  connect(close_, &QPushButton::clicked, this, &QDialog::accept);

  QSize button = kClassicButton;
  for (QPushButton* b : {print_, save_, copy_, close_}) button = button.expandedTo(b->sizeHint());
  const int band = button.height() + 2 * kBandSpace;
  setMinimumSize(4 * button.width() + 3 * kButtonGap + 2 * kMargin + button.width() / 2,
                 band + 4 * text_->fontMetrics().lineSpacing());
  const int chars = text_->fontMetrics().averageCharWidth();
  resize(std::max(minimumWidth(), chars * 96), std::max(minimumHeight(), chars * 48));
  LayOut();
}

void EventLogWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  LayOut();
}

// The text box fills the window less a small margin and a band at the
// bottom; the buttons sit in that band, Print, Save and Copy from the left
// and Close at the right.
void EventLogWindow::LayOut() {
  QSize button = kClassicButton;
  for (QPushButton* b : {print_, save_, copy_, close_}) button = button.expandedTo(b->sizeHint());
  const int band = button.height() + 2 * kBandSpace;
  const int w = width();
  const int h = height();
  text_->setGeometry(kMargin, kMargin, std::max(0, w - 2 * kMargin),
                     std::max(0, h - band - kMargin));
  const int top = h - kBandSpace - button.height();
  const int step = button.width() + kButtonGap;
  print_->setGeometry(QRect(QPoint(kMargin, top), button));
  save_->setGeometry(QRect(QPoint(kMargin + step, top), button));
  copy_->setGeometry(QRect(QPoint(kMargin + 2 * step, top), button));
  close_->setGeometry(QRect(QPoint(w - kMargin - button.width(), top), button));
}

void EventLogWindow::Save() {
  if (!log_.IsOn() || log_.Length() == 0) {
    // Nothing to save: no file is asked for.
    front_end_.ShowMessage({"No log information exists", "Save Aborted", Icon::Warning});
    return;
  }
  const QString chosen =
      choose_file ? choose_file()
                  : AskSaveFileName(this, tr("Please select name for log file"), tr("Text Files (*.txt);;All Files (*)"),
                                    QStringLiteral("txt"));
  if (chosen.isEmpty()) return;
  log_.SaveLog(front_end_, std::filesystem::path(QFile::encodeName(chosen).toStdString()),
               scanned_);
}

void EventLogWindow::Print() { PrintLogCommand(log_, this, choose_printer); }

void EventLogWindow::Copy() {
  const QTextCursor kept = text_->textCursor();
  text_->selectAll();
  text_->copy();
  text_->setTextCursor(kept);
}

void ViewLog(EventLog& log, FrontEnd& front_end, const ScannedSource& scanned, QWidget* parent) {
  if (!log.IsOn()) {
    front_end.ShowMessage({"No log information is current stored\r\n"
                           "Please select create log to turn on logging",
                           "Logging not enabled", Icon::Warning});
    return;
  }
  EventLogWindow window(log, front_end, scanned, parent);
  window.exec();
}

int PrintLog(const EventLog& log, QPrinter& printer) {
  if (!log.IsOn()) return 0;
  printer.setDocName(FromUtf8(kListingDocumentName));
  const std::string text = log.Text();
  const std::vector<std::string_view> lines = TextLines(text);
  return PrintTextLines(printer, lines);
}

bool PrintLogCommand(const EventLog& log, QWidget* parent,
                     const std::function<bool(QPrinter&)>& choose_printer) {
  if (!log.IsOn()) return false;
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(FromUtf8(kListingDocumentName));
  const bool chosen = choose_printer ? choose_printer(printer) : ChoosePrinter(printer, parent);
  if (!chosen) return false;
  return PrintLog(log, printer) > 0;
}

}  // namespace qm
