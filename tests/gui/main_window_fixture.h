#pragma once
// The main window as the window tests drive it: its message boxes are
// answered, questions recorded and replied to from a script (else with the
// reply that changes nothing), messages recorded, tips declined and
// recorded, and the file dialogs answered with the test's files; scans are
// Fast.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTableView>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browser/list_texts.h"
#include "browser/ui/result_list_model.h"
#include "shell/ui/drive_wizard_dialog.h"
#include "shell/ui/main_window.h"
#include "support/box_answerer.h"
#include "support/fixtures.h"
#include "support/menus.h"
#include "support/test_choosers.h"
#include "support/temp_dir.h"

namespace qm::test {

inline void WriteText(const std::filesystem::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class MainWindowFixture : public ::testing::Test {
 protected:
  MainWindowFixture()
      : session_(state_.path(), config_.path(), [this](const std::string& path, Access access) {
          if (before_open_) before_open_();
          return OpenFileMedium(path, access);
        }) {
    boxes_.reply = [this](const Question& question) {
      questions_.push_back(question);
      if (answers_.empty()) return SafeReply(question.buttons);
      const Reply reply = answers_.front();
      answers_.erase(answers_.begin());
      return reply;
    };
    boxes_.seen = [this](const Message& message) { messages_.push_back(message); };
    session_.scan.log.EnableLogging(session_.front_end);
    choosers_.image = [this] { return QString::fromStdString(image_); };
    choosers_.scan_type = ScanType::Fast;
    choosers_.folder = [this] { return QString::fromStdString(out_.path().string()); };
    choosers_.export_file = [this] { return QString::fromStdString(files_.File("list.csv").string()); };
    choosers_.tip = [this](const TipOffer& offer) {
      tips_opened_.push_back(offer.id);
      return false;
    };
  }

  MainWindow& Window() {
    if (!window_) {
      window_ = std::make_unique<MainWindow>(session_, &choosers_);
    }
    return *window_;
  }

  // Opens a fixture image through Open Image and scans it.
  void ScanFixture(const std::string& fixture) {
    image_ = files_.WriteFile(fixture + ".img", ReadGzFixture(fixture + ".img.gz"));
    // Open Image asks whether to scan now; the script says No, and Scan starts it.
    PressButton(Window().OpenImageButton());
    QSignalSpy ended(&Window(), &MainWindow::operationEnded);
    PressButton(Window().ScanButton());
    ASSERT_TRUE(ended.wait(20000));
  }

  void RecoverAndWait() {
    QSignalSpy ended(&Window(), &MainWindow::operationEnded);
    PressButton(Window().RecoverButton());
    ASSERT_TRUE(ended.wait(20000));
  }

  // The right-click menu the list opens at `position` (viewport coordinates), if any.
  QMenu* RightClickList(QPoint position) { return RightClick(Window().List().viewport(), position); }

  int RowNamed(const QString& name) {
    ResultListModel& model = Window().Model();
    for (int row = 0; row < model.rowCount(); ++row)
      if (model.index(row, kNameColumn).data().toString() == name) return row;
    return -1;
  }

  // Clicks the wizard's line for `device` whose text starts with `prefix`, then Next.
  static void PickDrive(DriveWizardDialog& wizard, const QString& prefix, const std::string& device) {
    QListWidget& list = wizard.DriveListWidget();
    for (int row = 0; row < list.count(); ++row) {
      const QString text = list.item(row)->text();
      if (text.startsWith(prefix) && text.contains(QString::fromStdString(device))) {
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(row)).center());
        // The drive is read off the window thread: Next waits for its details.
        ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.NextButton().isEnabled(); }, 5000))
            << wizard.Details().toPlainText().toStdString();
        QTest::mouseClick(&wizard.NextButton(), Qt::LeftButton);
        return;
      }
    }
    ADD_FAILURE() << device << " is not in the wizard's list";
    wizard.reject();
  }

  // Runs `answer` on the first modal window of type T that opens within the
  // wait, and sets `seen` then. A wait still on at the test's end ends with it.
  template <typename T>
  void WhenModalOpens(std::function<void(T&)> answer, bool* seen) {
    auto* poll = new QTimer(&polls_);
    poll->setInterval(20);
    const auto started = std::chrono::steady_clock::now();
    QObject::connect(poll, &QTimer::timeout, [poll, answer, seen, started] {
      if (auto* box = qobject_cast<T*>(QApplication::activeModalWidget())) {
        poll->stop();
        poll->deleteLater();
        *seen = true;
        answer(*box);
      } else if (std::chrono::steady_clock::now() - started > std::chrono::seconds(20)) {
        poll->stop();
        poll->deleteLater();
      }
    });
    poll->start();
  }

  // From now to the test's end, every message box that opens is answered
  // with its button `button` (its first button where it has none by that
  // name) and its text added to `texts`.
  void AnswerEveryBox(const QString& button, std::vector<std::string>* texts) {
    boxes_.while_open = [button, texts](QMessageBox& box) {
      texts->push_back(box.text().toStdString());
      QAbstractButton* chosen = box.buttons().constFirst();
      for (QAbstractButton* candidate : box.buttons())
        if (candidate->text().remove(QLatin1Char('&')) == button) chosen = candidate;
      chosen->click();
    };
  }

  TempDir state_, config_, files_, out_;
  // Runs in the worker's place before a source is opened for a scan.
  std::function<void()> before_open_;
  Session session_;
  TestChoosers choosers_;
  std::string image_;
  std::vector<Question> questions_;
  std::vector<Message> messages_;
  std::vector<Reply> answers_;
  std::vector<std::int32_t> tips_opened_;
  // Outlives the window, and the records outlive both: closing it may still ask.
  BoxAnswerer boxes_;
  std::unique_ptr<MainWindow> window_;
  // The waits for modal windows, gone with the test that set them.
  QObject polls_;
};

}  // namespace qm::test
