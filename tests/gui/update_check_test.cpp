// Options > Check for Updates through the main window, against a web server
// on 127.0.0.1: what each answer makes the window say and open, and the
// window going on while the server is slow.
#include <gtest/gtest.h>

#include <QAction>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <string>
#include <vector>

#include "gui/main_window_fixture.h"
#include "shell/status_window.h"
#include "shell/ui/status_window_widget.h"
#include "support/local_http_server.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

// Drives the Check for Updates menu item and judges it by what the fixture records: questions_,
// messages_ and the web addresses gathered here in opened_. A test that runs a check points the
// window at a server with UseServer, triggers the item and waits for operationEnded before it
// looks at the outcome, since the check goes on after the trigger returns. CheckAgainst wraps that
// path for a server that answers at once; tests with a held answer take the steps by hand to look
// at the window in between.
constexpr const char* kProductPage = "https://maker.example/updates";

class UpdateCheckTest : public test::MainWindowFixture {
 protected:
  UpdateCheckTest() {
    choosers_.web_page = [this](const QUrl& url) { opened_.push_back(url.toString().toStdString()); };
  }

  // Points the check at 127.0.0.1:`port`.
  void UseServer(std::uint16_t port, std::chrono::milliseconds timeout = 5s) {
    UpdateServer server;
    server.host = "127.0.0.1";
    server.port = port;
    server.product_updates_page = kProductPage;
    Window().SetUpdateServer(server, timeout);
  }

  QAction* MenuItem(const QString& text) {
    // Compares the whole text, so a reworded item is not found; the last test relies on that
    // nullptr.
    for (QAction* action : Window().findChildren<QAction*>())
      if (action->text() == text) return action;
    return nullptr;
  }

  // Chooses Check for Updates in the Options menu; true once the check has ended.
  bool ChooseCheckForUpdates() {
    QAction* item = MenuItem(QStringLiteral("Check for Updates"));
    if (item == nullptr || !item->isEnabled()) return false;
    // wait() counts signals that arrive during the wait, so this depends on the check ending
    // through the event loop after trigger() has returned. The 20 seconds leave room for
    // UseServer's default limit of 5.
    QSignalSpy ended(&Window(), &MainWindow::operationEnded);
    item->trigger();
    return ended.wait(20000);
  }

  // The whole exchange with a server giving `answer`.
  void CheckAgainst(const std::string& answer) {
    // Has to outlive the exchange, which it does because ChooseCheckForUpdates waits for the end.
    // A failed ASSERT below leaves this helper, not the test that called it.
    test::LocalHttpServer server(answer);
    ASSERT_TRUE(server.Listening());
    UseServer(server.Port());
    ASSERT_TRUE(ChooseCheckForUpdates());
  }

  void Forget() {
    questions_.clear();
    messages_.clear();
    opened_.clear();
  }

  std::vector<std::string> opened_;
};

// No Content-Length is sent, which HTTP/1.0 allows: the body ends where the connection closes.
std::string Answer(const std::string& body) { return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + body; }

// The marker matches although each letter has its case swapped, and the field between the bars,
// 4.3, equals the running version. So a message comes instead of a question, and the link is not
// opened.
TEST_F(UpdateCheckTest, OurOwnVersionInAnyLetterCaseMeansNoUpdates) {
  CheckAgainst(Answer("<p>lATEST vERSION|4.3|http://updates.example/qm.exe</p>"));
  EXPECT_TRUE(questions_.empty());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, "No new updates are available at this time.");
  EXPECT_EQ(messages_[0].caption, "No Updates Available");
  EXPECT_TRUE(opened_.empty());
  EXPECT_FALSE(Window().CollatingWindow().Ticking()) << "the status window has gone";
}

TEST_F(UpdateCheckTest, ALaterVersionIsOfferedAndYesOpensItsWebLinkOnly) {
  struct Case {
    std::string version;
    std::string link;
    std::vector<std::string> opened;
  };
  const Case cases[] = {
      {"4.3.1", "http://updates.example/qm-4.3.1.exe", {"http://updates.example/qm-4.3.1.exe"}},
      {"4.4", "https://updates.example/get?v=4.4", {"https://updates.example/get?v=4.4"}},
      {"5.0", "http://updates.example/qm.exe", {"http://updates.example/qm.exe"}},
      // Anything but a web address is never opened; the product page stands in.
      {"5.0", "javascript:alert(document.cookie)", {kProductPage}},
      {"5.0", "file:///etc/passwd", {kProductPage}},
      {"5.0", "http://", {kProductPage}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version + " " + c.link);
    Forget();
    answers_ = {Reply::Yes};
    CheckAgainst(Answer("Latest Version|" + c.version + "|" + c.link + "\r\n"));
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_EQ(questions_[0].caption, "Update Available");
    // Takes the text up to the first line break, for 4.3.1 "An update to version 4.3.1 is
    // available!"; the rest is left free.
    EXPECT_EQ(questions_[0].text.substr(0, questions_[0].text.find('\n')),
              "An update to version " + c.version + " is available!");
    EXPECT_EQ(opened_, c.opened);
    EXPECT_TRUE(messages_.empty());
  }
}

// No bar follows 5.0, so the version field has no end. Silence sets this apart from a page without
// the marker, which leads to a question; CheckAgainst still requires the check to end.
TEST_F(UpdateCheckTest, AVersionWithoutItsEndSaysNothing) {
  CheckAgainst(Answer("Latest Version|5.0 http://updates.example/qm.exe"));
  EXPECT_TRUE(questions_.empty());
  EXPECT_TRUE(messages_.empty());
  EXPECT_FALSE(Window().CollatingWindow().Ticking());
}

TEST_F(UpdateCheckTest, NoMarkerOrNoServerAsksToOpenTheProductPage) {
  answers_ = {Reply::No};
  CheckAgainst(Answer("<html><body>Moved elsewhere</body></html>"));
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_EQ(questions_[0].caption, "Update Error");
  EXPECT_EQ(questions_[0].text,
            "Unable to connect to the update site.\n"
            "Would you like to manually check the product download site for updates?");
  EXPECT_TRUE(opened_.empty()) << "No opens nothing";

  Forget();
  answers_ = {Reply::Yes};
  UseServer(test::ClosedPort());
  ASSERT_TRUE(ChooseCheckForUpdates());
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_EQ(questions_[0].caption, "Update Error");
  EXPECT_EQ(opened_, std::vector<std::string>{kProductPage});
}

TEST_F(UpdateCheckTest, AServerThatNeverAnswersTimesOut) {
  // LetGo is not called, so the check ends by its own 300 ms limit, well inside the 20 seconds
  // that ChooseCheckForUpdates waits.
  test::LocalHttpServer silent("", test::LocalHttpServer::Answer::WhenLetGo);
  UseServer(silent.Port(), 300ms);
  ASSERT_TRUE(ChooseCheckForUpdates());
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_EQ(questions_[0].caption, "Update Error");
}

TEST_F(UpdateCheckTest, TheWindowGoesOnWhileTheServerIsSlow) {
  test::LocalHttpServer slow(Answer("Latest Version|4.3|http://updates.example/qm.exe"),
                             test::LocalHttpServer::Answer::WhenLetGo);
  UseServer(slow.Port());
  Window().show();
  QAction* item = MenuItem(QStringLiteral("Check for Updates"));
  ASSERT_NE(item, nullptr);
  QSignalSpy ended(&Window(), &MainWindow::operationEnded);
  item->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return slow.RequestCame(); }, 10000));

  // The window's own timers run, a menu switch works, and the item is greyed.
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(20);
  const bool tips_were_on = session_.tips.TipsOn();
  MenuItem(QStringLiteral("Show Tool Tips"))->trigger();
  EXPECT_NE(session_.tips.TipsOn(), tips_were_on);
  EXPECT_FALSE(item->isEnabled());
  // A wait of two seconds shows the status window.
  StatusWindowWidget& status = Window().CollatingWindow();
  // The default limit of 5 seconds has to outlast this wait: the status window comes after about
  // two, and a check that timed out first would end with a question instead of the message
  // expected below.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return status.isVisible() && status.Text().toStdString() == kCheckingForUpdatesText; }, 10000));
  // At 20 ms a tick, two seconds allow about 100. Asking for 10 tolerates a loaded machine, while
  // a blocked event loop would fall short.
  EXPECT_GE(ticks, 10);
  EXPECT_TRUE(ended.isEmpty()) << "the answer has not come";
  EXPECT_FALSE(item->isEnabled());

  slow.LetGo();
  ASSERT_TRUE(ended.wait(10000));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].caption, "No Updates Available");
  EXPECT_FALSE(status.isVisible());
  EXPECT_TRUE(item->isEnabled());
  const std::string address = "127.0.0.1:" + std::to_string(slow.Port());
  EXPECT_EQ(slow.Request(),
            "GET http://" + address + "/pub/download/qmv/QMV.html HTTP/1.0\r\nHost: " + address + "\r\n\r\n");
}

TEST_F(UpdateCheckTest, ClosingTheWindowStopsTheCheckWithoutAsking) {
  test::LocalHttpServer slow(Answer("Latest Version|5.0|http://updates.example/qm.exe"),
                             test::LocalHttpServer::Answer::WhenLetGo);
  // A limit of 60 seconds cannot run out during the 10 seconds waited below, so the operation ends
  // because of the close and not by timing out.
  UseServer(slow.Port(), 60s);
  Window().show();
  QSignalSpy ended(&Window(), &MainWindow::operationEnded);
  MenuItem(QStringLiteral("Check for Updates"))->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return slow.RequestCame(); }, 10000));
  // The window refuses this close while the check runs. It is hidden by the end of the test
  // without a second call, so the close is carried out once the check has stopped.
  EXPECT_FALSE(Window().close()) << "the check stops first";
  ASSERT_TRUE(ended.wait(10000));
  for (const Question& question : questions_) {
    EXPECT_NE(question.text, "Are you sure you want to CLOSE?");
    EXPECT_NE(question.caption, "Update Available") << "a stopped check says nothing";
  }
  EXPECT_FALSE(Window().isVisible());
}

TEST_F(UpdateCheckTest, WithoutAServerTheItemSaysThatPackagesBringUpdates) {
  Window().SetUpdateServer(UpdateServer{});
  EXPECT_EQ(MenuItem(QStringLiteral("Check for Updates")), nullptr);
  QAction* item = MenuItem(QStringLiteral("Updates come from your distribution's packages"));
  ASSERT_NE(item, nullptr);
  EXPECT_FALSE(item->isEnabled());
}

}  // namespace
}  // namespace qm
