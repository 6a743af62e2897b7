/*
 * Carries the engine's calls to the GUI thread and its questions and messages into modal boxes. A
 * call that needs an answer or a finished task blocks the worker until the GUI thread has run it,
 * while reports are sent as signals and do not wait. Frequent reports from a scan are merged: a
 * pending flag lets one notice through, and the receiver clears it when it takes the news. The
 * object must live on the GUI thread, because its own thread is the one all blocking calls are
 * sent to.
 */
#include "shell/ui/qt_front_end.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QThread>
#include <QVBoxLayout>

#include "common/ui/qt_text.h"

namespace qm {
namespace {

// None, like a value outside the list, ends at the return below and gives a box without a picture.
QMessageBox::Icon BoxIcon(Icon icon) {
  switch (icon) {
    case Icon::Information: return QMessageBox::Information;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Error: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    case Icon::None: break;
  }
  return QMessageBox::NoIcon;
}

// Shows `box` modal for the whole program, above every other window, and
// waits for it to close.
int ExecOnTop(QDialog& box) {
  // The modality must be set before the box is shown; on a visible window it takes effect only
  // after hiding and showing again. Raising and activating in turn need the window to be on the
  // screen, so show() comes before exec().
  box.setWindowModality(Qt::ApplicationModal);
  box.show();
  box.raise();
  box.activateWindow();
  return box.exec();
}

// The lost-first-letter question: one character, shown beside the rest of the name.
Answer AskFirstCharacter(QWidget* parent, const Question& question) {
  QDialog dialog(parent);
  dialog.setWindowTitle(QString::fromStdString(question.caption));
  auto* text = new QLabel(WindowText(question.text));
  text->setWordWrap(true);
  auto* entry = new QLineEdit;
  entry->setMaxLength(1);
  entry->setFixedWidth(entry->fontMetrics().horizontalAdvance(QStringLiteral("MM")) + 12);
  // textEdited reports only the user's typing, so the setText inside does not call this handler
  // again.
  QObject::connect(entry, &QLineEdit::textEdited, entry, [entry](const QString& typed) {
    entry->setText(typed.toUpper());
  });
  auto* name = new QHBoxLayout;
  name->addWidget(entry);
  name->addWidget(new QLabel(QString::fromStdString(question.detail)));
  name->addStretch();
  auto* buttons = new QDialogButtonBox;
  auto* cancel = buttons->addButton(QObject::tr("Cancel"), QDialogButtonBox::RejectRole);
  auto* ok = buttons->addButton(QObject::tr("OK"), QDialogButtonBox::AcceptRole);
  auto* all = buttons->addButton(QObject::tr("Use For All"), QDialogButtonBox::AcceptRole);
  // Stays Cancel unless OK or Use For All is clicked, which covers the Cancel button, Escape and
  // the close box alike.
  Reply reply = Reply::Cancel;
  // Both accepting buttons share one role, so each sets its own reply before closing. The
  // references stay valid because ExecOnTop returns only after the dialog has closed.
  QObject::connect(ok, &QPushButton::clicked, &dialog, [&] { reply = Reply::Ok; dialog.accept(); });
  QObject::connect(all, &QPushButton::clicked, &dialog, [&] { reply = Reply::UseForAll; dialog.accept(); });
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(text);
  layout->addLayout(name);
  layout->addWidget(buttons);
  entry->setFocus();
  ExecOnTop(dialog);
  // The typed text goes back with any reply and may be empty, so the caller has to look at the
  // reply first.
  return Answer{reply, entry->text().toStdString()};
}

Answer AskInBox(QWidget* parent, const Question& question) {
  // This question needs an entry field, which a QMessageBox does not offer.
  if (question.buttons == Buttons::FirstCharacter) return AskFirstCharacter(parent, question);
  QMessageBox box(BoxIcon(question.icon), QString::fromStdString(question.caption),
                  WindowText(question.text), QMessageBox::NoButton, parent);
  struct Choice {
    const char* label;
    Reply reply;
    QMessageBox::ButtonRole role;
  };
  std::vector<Choice> choices;
  switch (question.buttons) {
    case Buttons::Ok: choices = {{"OK", Reply::Ok, QMessageBox::AcceptRole}}; break;
    case Buttons::OkCancel:
      // RejectRole makes Escape and the close box count as Cancel.
      choices = {{"OK", Reply::Ok, QMessageBox::AcceptRole}, {"Cancel", Reply::Cancel, QMessageBox::RejectRole}};
      break;
    case Buttons::YesNo:
      choices = {{"Yes", Reply::Yes, QMessageBox::YesRole}, {"No", Reply::No, QMessageBox::NoRole}};
      break;
    case Buttons::YesNoCancel:
      choices = {{"Yes", Reply::Yes, QMessageBox::YesRole},
                 {"No", Reply::No, QMessageBox::NoRole},
                 {"Cancel", Reply::Cancel, QMessageBox::RejectRole}};
      break;
    case Buttons::Overwrite:
      choices = {{"Yes", Reply::Yes, QMessageBox::YesRole},
                 {"Yes to ALL", Reply::YesToAll, QMessageBox::YesRole},
                 {"No", Reply::No, QMessageBox::NoRole},
                 {"No to ALL", Reply::NoToAll, QMessageBox::NoRole}};
      break;
    case Buttons::FirstCharacter: break;
  }
  // Runs parallel to `choices`: the button at index i stands for the reply at index i. The clicked
  // button is looked up by pointer because roles can repeat, as with Yes and Yes to ALL.
  std::vector<QAbstractButton*> made;
  for (const Choice& choice : choices) made.push_back(box.addButton(QObject::tr(choice.label), choice.role));
  ExecOnTop(box);
  for (std::size_t i = 0; i < made.size(); ++i)
    if (box.clickedButton() == made[i]) return Answer{choices[i].reply, {}};
  // Closed without a button: the answer that changes nothing.
  return Answer{SafeReply(question.buttons), {}};
}

}  // namespace

// Only the pair is replaced: "a", CR, LF, "b" becomes two lines, while a lone CR or LF stays as it
// is.
QString WindowText(std::string_view text) {
  QString shown = FromUtf8(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return shown;
}

QtFrontEnd::QtFrontEnd(QWidget* window) : window_(window) {}

void QtFrontEnd::OnGuiThread(const std::function<void()>& task) {
  // A blocking queued call to one's own thread would wait for itself forever, so the GUI thread
  // runs the task directly. From a worker the call returns only when the task is done, which needs
  // a running event loop on the GUI thread.
  if (QThread::currentThread() == thread()) {
    task();
  } else {
    QMetaObject::invokeMethod(this, task, Qt::BlockingQueuedConnection);
  }
}

void QtFrontEnd::InBox(const std::function<void()>& box) {
  // A box opened by the GUI thread itself neither hides the progress window nor counts as a
  // worker's box.
  if (QThread::currentThread() == thread()) return box();
  OnGuiThread([&] {
    if (progress_window_ && progress_window_->isVisible()) progress_window_->hide();
    // Whether the window comes back is the progress controller's choice at
    // its next tick: the work may have ended meanwhile (the window stays
    // closed) or gone on into the next operation (it shows again).
    ++worker_boxes_;
    // The box runs a nested event loop, so ticks and even another worker's box can arrive before
    // it closes. That is why this is a count and not a flag: two open boxes make 2, and closing
    // one still leaves 1. It is touched on the GUI thread only and needs no lock.
    box();
    --worker_boxes_;
  });
}

// The lambda may write to the local answer because InBox waits for the box, from whichever thread
// it is called.
Answer QtFrontEnd::Ask(const Question& question) {
  Answer answer;
  InBox([&] { answer = AskHere(question); });
  return answer;
}

Answer QtFrontEnd::AskHere(const Question& question) {
  // Replaces only the box; the thread change and the hiding of the progress window still happen.
  if (answer_questions) return answer_questions(question);
  return AskInBox(window_, question);
}

void QtFrontEnd::ShowMessage(const Message& message) {
  InBox([&] { ShowHere(message); });
}

void QtFrontEnd::ShowHere(const Message& message) {
  if (see_messages) return see_messages(message);
  QMessageBox box(BoxIcon(message.icon), QString::fromStdString(message.caption), WindowText(message.text),
                  QMessageBox::Ok, window_);
  ExecOnTop(box);
}

void QtFrontEnd::SetStatus(std::string_view text) { emit statusChanged(WindowText(text)); }
// A scan adds thousands of files a second: each report only replaces the
// waiting one, so the GUI thread gets one queued call per turn, not two per file.
void QtFrontEnd::SetFilesFound(std::string_view text) {
  {
    // The lock covers just the text. It is stored before the flag is raised, so the receiver of
    // the notice finds at least this report; after a thousand reports in one turn it gets one
    // notice and the last text.
    std::lock_guard lock(files_found_mutex_);
    files_found_ = WindowText(text);
  }
  if (!files_found_pending_.exchange(true)) emit filesFoundChanged();
}

void QtFrontEnd::ListCountChanged(std::uint32_t) {
  // The count itself is dropped: the signal only says that it changed. exchange() returns the old
  // value, so of several threads only the one that finds false sends the notice.
  if (!list_count_pending_.exchange(true)) emit listCountChanged();
}

QString QtFrontEnd::TakeFilesFound() {
  // Cleared first: a report that comes meanwhile sends its own notice.
  files_found_pending_ = false;
  // The text is copied and not emptied, so an extra notice merely yields the same text again.
  std::lock_guard lock(files_found_mutex_);
  return files_found_;
}

// Call this before reading the list's count, or a change between the two would be neither seen nor
// announced.
void QtFrontEnd::TakeListCount() { list_count_pending_ = false; }
void QtFrontEnd::RecordChanged(std::uint32_t index) { emit recordChanged(index); }
void QtFrontEnd::SetCollatingStatus(bool open) { emit collatingStatus(open); }

// The caller waits for the task, so it must not hold a lock that the GUI thread may need
// meanwhile.
void QtFrontEnd::CallOnMainThread(const std::function<void()>& task) { OnGuiThread(task); }

}  // namespace qm
