#pragma once
// Answers the program's message boxes as a user would, for as long as it
// lives: each box is read once it is up and one of its buttons clicked, on
// the box's own event loop. The desktop front end's questions (its own
// labelled buttons) are rebuilt and replied to by `reply`, its messages (a
// lone OK) are handed to `seen`; the other boxes get their default button.
#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "common/front_end.h"

namespace qm::test {

class BoxAnswerer : public QObject {
 public:
  BoxAnswerer() { qApp->installEventFilter(this); }
  ~BoxAnswerer() override { qApp->removeEventFilter(this); }

  // The reply to each of the front end's questions; by default the one that changes nothing.
  std::function<Reply(const Question&)> reply = [](const Question& question) { return SafeReply(question.buttons); };
  // Hears each of the front end's messages.
  std::function<void(const Message&)> seen = [](const Message&) {};
  // Runs on every box while it is up, before its answer; a box it closes is left so.
  std::function<void(QMessageBox&)> while_open;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* box = qobject_cast<QMessageBox*>(watched);
    if (box && event->type() == QEvent::Show && !box->property("answered").toBool()) {
      box->setProperty("answered", true);
      // Queued: the box answers once its exec() runs its loop.
      const QPointer<QWidget> before = QApplication::activeWindow();
      QMetaObject::invokeMethod(box, [this, box, before] { Answer(*box, before); }, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  // The front end's labels, by the reply each gives.
  static const std::vector<std::pair<Reply, QString>>& Labels() {
    static const std::vector<std::pair<Reply, QString>> labels = {
        {Reply::Ok, "OK"},  {Reply::Cancel, "Cancel"},         {Reply::Yes, "Yes"},
        {Reply::No, "No"},  {Reply::YesToAll, "Yes to ALL"}, {Reply::NoToAll, "No to ALL"}};
    return labels;
  }

  static std::optional<Reply> ReplyLabelled(const QString& label) {
    for (const auto& [reply, text] : Labels())
      if (text == label) return reply;
    return std::nullopt;
  }

  // The front end's question set the box's buttons make, if they are its.
  static std::optional<Buttons> FrontEndButtons(const QMessageBox& box) {
    std::vector<Reply> replies;
    for (QAbstractButton* button : box.buttons()) {
      const std::optional<Reply> reply = ReplyLabelled(button->text());
      if (box.standardButton(button) != QMessageBox::NoButton || !reply) return std::nullopt;
      replies.push_back(*reply);
    }
    std::sort(replies.begin(), replies.end());
    const std::vector<std::pair<Buttons, std::vector<Reply>>> sets = {
        {Buttons::Ok, {Reply::Ok}},
        {Buttons::OkCancel, {Reply::Ok, Reply::Cancel}},
        {Buttons::YesNo, {Reply::Yes, Reply::No}},
        {Buttons::YesNoCancel, {Reply::Cancel, Reply::Yes, Reply::No}},
        {Buttons::Overwrite, {Reply::Yes, Reply::No, Reply::YesToAll, Reply::NoToAll}}};
    for (const auto& [set, made] : sets)
      if (made == replies) return set;
    return std::nullopt;
  }

  static Icon FrontEndIcon(QMessageBox::Icon icon) {
    switch (icon) {
      case QMessageBox::Information: return Icon::Information;
      case QMessageBox::Warning: return Icon::Warning;
      case QMessageBox::Critical: return Icon::Error;
      case QMessageBox::Question: return Icon::Question;
      case QMessageBox::NoIcon: break;
    }
    return Icon::None;
  }

  static bool IsMessage(const QMessageBox& box) {
    return box.buttons().size() == 1 && box.standardButton(box.buttons().constFirst()) == QMessageBox::Ok;
  }

  static QAbstractButton* Labelled(const QMessageBox& box, Reply reply) {
    for (QAbstractButton* button : box.buttons())
      if (ReplyLabelled(button->text()) == reply) return button;
    return nullptr;
  }

  // The button a user would press: what the script says, else the box's default.
  QAbstractButton* Choose(QMessageBox& box) {
    const std::string text = box.text().toStdString(), caption = box.windowTitle().toStdString();
    const Icon icon = FrontEndIcon(box.icon());
    if (const std::optional<Buttons> buttons = FrontEndButtons(box)) {
      QAbstractButton* chosen = Labelled(box, reply(Question{text, caption, icon, *buttons, {}}));
      // A reply the box does not offer: it is closed as with Escape.
      return chosen ? chosen : Labelled(box, SafeReply(*buttons));
    }
    if (IsMessage(box)) {
      seen(Message{text, caption, icon});
      return box.buttons().constFirst();
    }
    if (box.defaultButton()) return box.defaultButton();
    return box.buttons().constFirst();
  }

  // Answers the box, then gives the window it came over its activation
  // back, as a window manager does (the test platform leaves it with the box).
  void Answer(QMessageBox& box, const QPointer<QWidget>& before) {
    if (!box.isVisible()) return;
    QAbstractButton* button = Choose(box);
    if (while_open) while_open(box);
    if (box.isVisible() && button) button->click();
    if (before && before->isVisible() && before != &box) {
      before->activateWindow();
      [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(before);
    }
  }
};

}  // namespace qm::test
