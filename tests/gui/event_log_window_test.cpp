// The Event Log window: the whole log with line breaks, Save through the
// log's own checks, Copy, and its bottom button row.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <fstream>
#include <sstream>

#include "shell/ui/event_log_window.h"
#include "support/scripted_front_end.h"
#include "support/temp_dir.h"

namespace qm {
namespace {

// Opened in binary so that carriage returns survive for the comparison with the log. A file that
// cannot be opened gives an empty string.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class EventLogWindowTest : public ::testing::Test {
 protected:
  // Logging is switched on before the two lines are appended. The log then holds three lines, the
  // remaining one coming from the switching on itself.
  EventLogWindowTest() {
    log.EnableLogging(front_end);
    log.AppendLogLine("Fast Scan started\r\n");
    log.AppendLogLine("12 files found\r\n");
  }

  // Declared before the log, whose initializer needs the folder's path; members are built in this
  // order.
  test::TempDir dir;
  test::ScriptedFrontEnd front_end;
  // 5 March 2012, 09:04:07 local time.
  EventLog log{dir.path() / "state", [] {
                 std::tm when{};
                 // std::tm counts years from 1900 and months from zero, so 112 is 2012 and 2 is
                 // March.
                 when.tm_year = 112;
                 when.tm_mon = 2;
                 when.tm_mday = 5;
                 when.tm_hour = 9;
                 when.tm_min = 4;
                 when.tm_sec = 7;
                 // Leaves it to mktime to decide on daylight saving time, so the hour reads 09 in
                 // whatever zone the test runs.
                 when.tm_isdst = -1;
                 return std::mktime(&when);
               }};
};

TEST_F(EventLogWindowTest, ShowsTheWholeLogWithLineBreaks) {
  EventLogWindow window(log, front_end, ScannedSource{});
  EXPECT_EQ(window.windowTitle(), "Event Log");
  const QString shown = window.TextBox().toPlainText();
  EXPECT_FALSE(shown.contains(QLatin1Char('\r')));
  // Splitting at three line ends gives four parts, the last of them empty.
  EXPECT_EQ(shown.split(QLatin1Char('\n')).size(), 4);  // three lines and the last line end
  EXPECT_TRUE(shown.contains("March 5, 2012 - 09:04:07 - Fast Scan started\n"));
  EXPECT_TRUE(window.TextBox().isReadOnly());
}

TEST_F(EventLogWindowTest, SaveWritesTheLogToTheChosenFile) {
  EventLogWindow window(log, front_end, ScannedSource{});
  const std::filesystem::path target = dir.File("events.txt");
  int chosen = 0;
  // Counts its calls, so the test can tell later whether a save asked for a file at all.
  window.choose_file = [&] {
    ++chosen;
    return QString::fromStdString(target.string());
  };
  window.SaveButton().click();
  // The file must match the log's own text, not the text box, which shows the lines without
  // carriage returns.
  EXPECT_EQ(ReadAll(target), log.Text());
  ASSERT_EQ(front_end.messages.size(), 1u);
  EXPECT_EQ(front_end.messages[0].text, "Log file created successfully.");

  // Cancelling the file choice writes and says nothing.
  window.choose_file = [&] {
    ++chosen;
    return QString();
  };
  // The empty name stands for a cancelled choice, so the message count stays at the one from the
  // first save.
  window.Save();
  EXPECT_EQ(front_end.messages.size(), 1u);

  // An empty log is reported before any file is asked for.
  front_end.Script(Reply::Yes);
  // Clearing asks first, and the scripted Yes answers it. The messages are then emptied so that
  // only what Save() reports is counted.
  log.ClearLog(front_end);
  front_end.messages.clear();
  window.Save();
  // Still two, from the first save and the cancelled one: the empty log stopped this save before
  // the file choice.
  EXPECT_EQ(chosen, 2);
  ASSERT_EQ(front_end.messages.size(), 1u);
  EXPECT_EQ(front_end.messages[0].text, "No log information exists");
  EXPECT_EQ(front_end.messages[0].caption, "Save Aborted");
}

TEST_F(EventLogWindowTest, CopyTakesEverythingAndKeepsTheSelection) {
  EventLogWindow window(log, front_end, ScannedSource{});
  QTextCursor cursor = window.TextBox().textCursor();
  // Sets both ends of the selection to 3; the next call moves only the cursor to 8, which selects
  // five characters. Copy must put the whole text on the clipboard and leave these ends alone.
  cursor.setPosition(3);
  cursor.setPosition(8, QTextCursor::KeepAnchor);
  window.TextBox().setTextCursor(cursor);
  window.CopyButton().click();
  EXPECT_EQ(QApplication::clipboard()->text(), window.TextBox().toPlainText());
  EXPECT_EQ(window.TextBox().textCursor().selectionStart(), 3);
  EXPECT_EQ(window.TextBox().textCursor().selectionEnd(), 8);
}

TEST_F(EventLogWindowTest, ButtonsRunAlongTheBottomEdge) {
  EventLogWindow window(log, front_end, ScannedSource{});
  window.show();
  // The second size checks that the row follows a resize. QRect::right() and bottom() name the
  // last pixel inside, so at a width of 640 a right of 637 leaves pixels 638 and 639 free. At a
  // height of 400 a bottom of 394 leaves five rows.
  for (const QSize size : {QSize(640, 400), QSize(900, 700)}) {
    window.resize(size);
    const QRect text = window.TextBox().geometry();
    const QRect print = window.PrintButton().geometry();
    const QRect save = window.SaveButton().geometry();
    const QRect copy = window.CopyButton().geometry();
    const QRect close = window.CloseButton().geometry();
    EXPECT_EQ(text.topLeft(), QPoint(2, 2));
    EXPECT_EQ(text.right(), size.width() - 3);  // 2 pixels from the right edge
    EXPECT_EQ(print.left(), 2);
    EXPECT_EQ(save.left(), print.right() + 3);  // 2 pixels between buttons
    EXPECT_EQ(copy.left(), save.right() + 3);
    EXPECT_EQ(close.right(), size.width() - 3);
    EXPECT_EQ(print.top(), text.bottom() + 6);  // 5 pixels above the buttons
    EXPECT_EQ(close.top(), print.top());
    EXPECT_EQ(print.bottom(), size.height() - 6);  // and 5 below
    EXPECT_GE(print.width(), 60);
    EXPECT_GE(print.height(), 20);
  }
}

TEST_F(EventLogWindowTest, ViewLogWhileLoggingIsOffSaysSo) {
  log.DisableLogging();
  // With logging off the call only leaves a warning.
  ViewLog(log, front_end, ScannedSource{}, nullptr);
  ASSERT_EQ(front_end.messages.size(), 1u);
  EXPECT_EQ(front_end.messages[0].caption, "Logging not enabled");
  EXPECT_EQ(front_end.messages[0].icon, Icon::Warning);
}

}  // namespace
}  // namespace qm
