/*
 * Readies a session and puts up the first windows. PrepareSession settles the retained results,
 * the options and the agreement; when it returns false, no main window is to be made.
 * StartMainWindow builds the window on the same thread that serves the splash, so the splash is
 * painted by hand first and its timer gets no turn until the event loop runs again. The two share
 * a single flag, which the splash reads at its next tick to close itself.
 */
#include "shell/ui/startup.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include "common/progress.h"
#include "common/ui/qt_text.h"
#include "common/ui/save_file_dialog.h"
#include "session/retained_results.h"
#include "session/text_files.h"
#include "session/tip_texts.h"
#include "shell/ui/main_window.h"

namespace qm {

QString AgreementDialog::Text() {
  return QStringLiteral(
      "<h3>Quillmend end-user agreement</h3>"
      "<p>Quillmend reads the drives and drive images you choose and saves the files it finds "
      "into a folder you choose. It never writes to the drive it scans, except when you ask it "
      "to write a drive image back onto a drive.</p>"
      "<p>Recovering deleted data is never certain. Files may come back damaged or not at all, "
      "and writing anything to the drive that held them can destroy them for good: save what "
      "you recover to a different drive.</p>"
      "<p>The program is provided as it is, without any warranty. You use it at your own risk "
      "and you are responsible for having the right to read the drives you scan and the data "
      "you recover.</p>"
      "<p>Click <b>Accept</b> to agree and start the program, or <b>Decline</b> to close it.</p>");
}

AgreementDialog::AgreementDialog(FrontEnd& front_end, ScannedSource scanned, QWidget* parent)
    : QDialog(parent), front_end_(front_end), scanned_(std::move(scanned)) {
  setWindowTitle(tr("End User License Agreement"));
  auto* text = new QTextBrowser;
  text->setHtml(Text());
  auto* buttons = new QDialogButtonBox;
  auto* decline = buttons->addButton(tr("Decline"), QDialogButtonBox::RejectRole);
  auto* accept = buttons->addButton(tr("Accept"), QDialogButtonBox::AcceptRole);
  // The action role ends nothing: saving or printing leaves the dialog open with its question
  // still unanswered.
  auto* save = buttons->addButton(tr("Save"), QDialogButtonBox::ActionRole);
  auto* print = buttons->addButton(tr("Print"), QDialogButtonBox::ActionRole);
  accept->setObjectName(QStringLiteral("primary"));
  connect(accept, &QPushButton::clicked, this, &QDialog::accept);
  connect(decline, &QPushButton::clicked, this, &QDialog::reject);
  // Plain text is taken from the browser, so the file holds the words of the agreement without the
  // HTML tags of Text().
  connect(save, &QPushButton::clicked, this, [this, text] { Save(text->toPlainText().toStdString()); });
  connect(print, &QPushButton::clicked, this, [this, text] {
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted) text->document()->print(&printer);
  });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addWidget(buttons);
  resize(560, 420);
}

void AgreementDialog::Save(const std::string& text) {
  const QString chosen = AskSaveFileName(this, tr("Save agreement"), tr("Text Files (*.txt)"), QStringLiteral("txt"));
  if (chosen.isEmpty()) return;
  const std::filesystem::path path = QFile::encodeName(chosen).toStdString();
  SaveTextFile(front_end_, path, "the agreement", scanned_, text);
}

SplashWindow::SplashWindow(bool retained_loaded)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint),
      retained_loaded_(retained_loaded),
      text_(new QLabel),
      timer_(new QTimer(this)) {
  setWindowTitle(FromUtf8(kMainWindowTitle));
  setFixedSize(420, 240);
  auto* layout = new QVBoxLayout(this);
  layout->addStretch();
  text_->setAlignment(Qt::AlignCenter);
  layout->addWidget(text_);
  // The count is still 0, an even number, so the line starts out empty and the first words come
  // with the first tick.
  text_->setText(TextFor(counter_, retained_loaded_));
  connect(timer_, &QTimer::timeout, this, &SplashWindow::Tick);
  timer_->start(1000);
}

void SplashWindow::Tick() {
  if (main_window_shown_) {
    timer_->stop();
    close();
    return;
  }
  // The count runs from 0 to 69 and then goes back to 30, not 0: at 69 the sum is 70, so 30
  // follows, and the round from 30 to 69 repeats for as long as the wait lasts.
  counter_ = counter_ + 1 >= 70 ? 30 : counter_ + 1;
  text_->setText(TextFor(counter_, retained_loaded_));
  update();
}

void SplashWindow::ShowNow() {
  show();
  raise();
  activateWindow();
  // The main window is made on this thread next: draw now, not when the
  // event loop next runs.
  repaint();
}

// Odd counts give words and even ones nothing, which makes the line blink. Count 13 gives band 1,
// "Please wait..."; count 45 leaves 15 after the division by 30, band 1 again; count 65 is caught
// by the test for 61 before its band, 0, is looked at.
QString SplashWindow::TextFor(int counter, bool retained_loaded) {
  if (counter % 2 == 0) return {};
  const int band = (counter % 30) / 10;  // 1-9, 11-19, 21-29, then again from 31
  if (counter >= 61) return QStringLiteral("This may take a few minutes...");
  if (band == 0) return retained_loaded ? QStringLiteral("Loading retained scan...") : QStringLiteral("Initializing...");
  return band == 1 ? QStringLiteral("Please wait...") : QStringLiteral("Working...");
}

QString SplashWindow::Text() const { return text_->text(); }

void SplashWindow::paintEvent(QPaintEvent*) {
  // Our own picture: a page with a mended corner over a soft gradient.
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient background(0, 0, 0, height());
  background.setColorAt(0, QColor(0xf6, 0xf7, 0xf9));
  background.setColorAt(1, QColor(0xdf, 0xe8, 0xfa));
  painter.fillRect(rect(), background);
  // The page takes x 40 to 130 and the words start at 150, so a wider page would run into them.
  const QRectF page(40, 40, 90, 120);
  painter.setPen(QPen(QColor(0x2f, 0x6f, 0xdf), 3));
  painter.setBrush(Qt::white);
  painter.drawRoundedRect(page, 6, 6);
  painter.drawLine(QPointF(page.left() + 18, page.top() + 35), QPointF(page.right() - 18, page.top() + 35));
  painter.drawLine(QPointF(page.left() + 18, page.top() + 60), QPointF(page.right() - 18, page.top() + 60));
  painter.drawLine(QPointF(page.left() + 18, page.top() + 85), QPointF(page.right() - 34, page.top() + 85));
  QFont font = painter.font();
  font.setPointSizeF(font.pointSizeF() * 2.2);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(QColor(0x1b, 0x1f, 0x24));
  painter.drawText(QRectF(150, 60, width() - 160, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Quillmend"));
  font.setPointSizeF(font.pointSizeF() / 2.2);
  font.setBold(false);
  painter.setFont(font);
  painter.drawText(QRectF(150, 110, width() - 160, 30), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("File recovery for FAT and NTFS"));
}

// The flag is set only after show(), so the splash cannot close before there is a window to take
// its place. The caller owns the returned window.
std::unique_ptr<MainWindow> StartMainWindow(Session& session, SplashWindow& splash) {
  splash.ShowNow();
  auto window = std::make_unique<MainWindow>(session);
  window->show();
  splash.MainWindowShown();
  return window;
}

bool PrepareSession(Session& session, const std::function<bool()>& accept_agreement) {
  // Comes first because LoadSettings is told whether results were reloaded, and the agreement
  // dialog is given their source.
  const RetainedLoad load = session.scan.ReloadRetained(session.state_dir, /*ask=*/true);
  session.options = LoadSettings(session.config_dir, load.loaded);
  if ((session.options.word0 & kOptionAgreementAccepted) == 0) {
    // Closing the dialog with Escape counts as declining, since only Accepted passes.
    const bool accepted = accept_agreement ? accept_agreement()
                                           : AgreementDialog(session.front_end, session.scan.Scanned()).exec() ==
                                                 QDialog::Accepted;
    if (!accepted) {
      // Clears what LoadSettings read, so a declined start leaves no option bits set in the
      // session.
      session.options = OptionBits{0, 0};
      return false;
    }
    session.options.word0 |= kOptionAgreementAccepted;
  }
  // Reached only once the agreement stands, so a declined start queues no tips. The options are
  // applied before the tips are queued.
  session.tips.ApplyOptions(session.options.word0);
  QueueStartupTips(session.tips);
  // A reloaded log goes on; otherwise logging starts afresh.
  if (!session.scan.log.IsOn()) session.scan.log.EnableLogging(session.front_end);
  return true;
}

}  // namespace qm
