/*
 * Drives the event log with a fixed clock, a temporary folder and a scripted front end, so that
 * whole buffers, saved files and dialog texts can be compared exactly. Most tests enable logging,
 * then append, clear or save, and compare the log's text with strings built from the same stamp.
 * The front end hands out queued replies and records the questions and messages it is given; a
 * question with no queued reply counts as No. A second temporary folder holds save targets and
 * link targets, apart from the folder where the log looks for its own copy.
 */
#include "session/event_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "support/scripted_front_end.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// The time_t of a local date and time, so expectations hold in any zone.
std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  // std::tm counts years from 1900 and months from 0, so March 2012 is stored as year 112, month
  // 2.
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // With -1, mktime works out from the zone's rules whether daylight saving applies. The 0 left by
  // the initialiser would declare standard time and shift summer dates by an hour.
  local.tm_isdst = -1;
  return std::mktime(&local);
}

// Binary mode keeps each "\r\n" as two characters. A file that cannot be opened reads as an empty
// string, so tests check existence separately where it matters.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary, closed at the end of the statement, so the text is in the file before
// the caller goes on. An existing file is truncated first.
void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Each piece keeps its "\r\n", so a comparison also covers the line ending. "a\r\nb" gives "a\r\n"
// and "b"; an empty text gives no pieces.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find("\r\n", start);
    // The npos test has to come before the addition: npos + 2 wraps round to 1 and the loop would
    // go back to the start of the text.
    end = end == std::string::npos ? text.size() : end + 2;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

// Must agree with the time the fixture's clock returns; change both together.
const std::string kStamp = "March 5, 2012 - 09:04:07 - ";
const std::string kStarted = kStamp + "Logging Started\r\n";

// Members are built in the order of declaration, so dir has to stand before log, whose initialiser
// takes its path. It also means that the folder is still there while the log is destroyed.
class EventLogTest : public ::testing::Test {
 protected:
  // Spelled out instead of using kLogCopyName, so tests that write under the constant and look
  // here also pin the file name.
  fs::path LogCopy() const { return dir.path() / "Quillmend.log"; }

  test::TempDir dir;
  test::TempDir elsewhere;
  EventLog log{dir.path(), [] { return LocalTime(2012, 3, 5, 9, 4, 7); }};
  test::ScriptedFrontEnd front_end;
};

TEST(EventLogFormat, LineIsMonthDayYearAndTimeThenMessage) {
  struct Case {
    std::time_t now;
    std::string line;
  };
  // The day of the month has no leading zero while hours, minutes and seconds have two digits, as
  // in "March 5" beside "09:04:07". The other rows cover the last second of a year and midnight.
  const Case cases[] = {
      {LocalTime(2012, 3, 5, 9, 4, 7), "March 5, 2012 - 09:04:07 - scan started\r\n"},
      {LocalTime(1999, 12, 31, 23, 59, 59), "December 31, 1999 - 23:59:59 - scan started\r\n"},
      {LocalTime(2024, 1, 15, 0, 0, 0), "January 15, 2024 - 00:00:00 - scan started\r\n"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    test::ScriptedFrontEnd front_end;
    EventLog log(dir.path(), [&] { return c.now; });
    log.EnableLogging(front_end);
    // Enabling has already written a start line. Its length varies with the date, so the
    // comparison starts from the length measured here, not from a constant.
    const std::size_t before = log.Length();
    log.AppendLogLine("scan started\r\n");
    EXPECT_EQ(log.Text().substr(before), c.line);
  }
}

// Covers both ways of being off: never enabled, and enabled then disabled.
TEST_F(EventLogTest, OffIgnoresLines) {
  log.AppendLogLine("lost\r\n");
  EXPECT_FALSE(log.IsOn());
  EXPECT_EQ(log.Length(), 0u);

  log.EnableLogging(front_end);
  log.DisableLogging();
  log.AppendLogLine("lost\r\n");
  EXPECT_FALSE(log.IsOn());
  // Zero capacity shows that disabling gives up the buffer as well as the text; merely ignoring
  // further lines would leave the capacity standing.
  EXPECT_EQ(log.Capacity(), 0u);
  EXPECT_EQ(log.Text(), "");
}

// Lines naming long paths (a file that could not be written, its unreadable
// sectors) are the ones a user most needs: none is cut or dropped.
TEST_F(EventLogTest, LongMessagesAreKeptWhole) {
  // One character of two bytes in UTF-8, so 260 of them make 520 bytes. A limit counted in
  // characters and one counted in bytes would cut at different places.
  const std::string e_acute = "\xC3\xA9";
  auto repeat = [](const std::string& unit, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += unit;
    return text;
  };
  // The last message is 16 + 2500 * 7 + 10 = 17526 bytes long, so a single append has to make room
  // for far more than an ordinary line.
  const std::string messages[] = {
      repeat("a", 259),
      repeat("a", 260),
      repeat(e_acute, 260),
      "Unable to write " + repeat("folder/", 2500) + "file.txt\r\n",  // over a growth step
  };
  log.EnableLogging(front_end);
  for (const std::string& message : messages) {
    const std::size_t before = log.Length();
    log.AppendLogLine(message);
    EXPECT_EQ(log.Text().substr(before), kStamp + message) << message.size() << " bytes";
  }
}

TEST_F(EventLogTest, BufferGrowsInSteps) {
  log.EnableLogging(front_end);
  EXPECT_EQ(log.Capacity(), EventLog::kGrowthStep);
  std::string expected = kStarted;
  // The message is 202 bytes and the stamp 27, so each append adds 229 bytes. After 2000 of them
  // the log holds 458000 bytes on top of the 44 of the start line.
  const std::string message = std::string(200, 'x') + "\r\n";
  for (int i = 0; i < 2000; ++i) {
    const std::size_t capacity = log.Capacity();
    log.AppendLogLine(message);
    expected += kStamp + message;
    ASSERT_EQ(log.Length(), expected.size()) << "line " << i;
    // Strictly less: the buffer keeps at least one byte beyond the text, even just before it
    // grows. ASSERT stops at the first bad line instead of reporting up to 2000.
    ASSERT_LT(log.Length(), log.Capacity());
    ASSERT_TRUE(log.Capacity() == capacity || log.Capacity() == capacity + EventLog::kGrowthStep);
  }
  EXPECT_GT(log.Capacity(), 20 * EventLog::kGrowthStep);
  EXPECT_EQ(log.Capacity() % EventLog::kGrowthStep, 0u);
  EXPECT_EQ(log.Text(), expected);
}

TEST_F(EventLogTest, EnablingStartsEmptyOrContinuesEarlierCopy) {
  log.EnableLogging(front_end);
  EXPECT_EQ(log.Text(), kStarted);
  EXPECT_EQ(log.Capacity(), EventLog::kGrowthStep);

  const std::string earlier = "February 1, 2012 - 10:00:00 - Logging Started\r\n";
  WriteFile(LogCopy(), earlier);
  // Logging is already on here. The expected text has a single start line, which shows that
  // enabling again replaces the text in memory with the copy from disk instead of adding to it.
  log.EnableLogging(front_end);
  EXPECT_EQ(log.Text(), earlier + kStamp + "\r\n" + kStarted);
  // A loaded copy gets one step on top of its own size, so the capacity is not a multiple of the
  // step here, unlike that of a log started empty.
  EXPECT_EQ(log.Capacity(), earlier.size() + EventLog::kGrowthStep);
  EXPECT_TRUE(front_end.messages.empty());
}

TEST_F(EventLogTest, EnablingDoesNotFollowLinkPlantedAsCopy) {
  WriteFile(elsewhere.path() / "secret", "not a log\r\n");
  // The link leads to an existing, readable file, so being a link is the only thing that can keep
  // its text out of the log.
  fs::create_symlink(elsewhere.path() / "secret", LogCopy());
  log.EnableLogging(front_end);
  EXPECT_EQ(log.Text(), kStarted);
}

TEST_F(EventLogTest, OversizedCopyReportsInsufficientMemory) {
  // resize_file works only on a file that exists, so an empty one is created before it is grown to
  // one byte over the limit.
  WriteFile(LogCopy(), "");
  fs::resize_file(LogCopy(), EventLog::kMaxLoadedBytes + 1);  // sparse: no real space used
  log.EnableLogging(front_end);
  // A copy that is too large leaves logging off; the log does not start empty in its place, which
  // would let a later copy overwrite the old one.
  EXPECT_FALSE(log.IsOn());
  ASSERT_EQ(front_end.messages.size(), 1u);
  EXPECT_EQ(front_end.messages[0].text, "Insufficient memory to enable log file");
  EXPECT_EQ(front_end.messages[0].caption, "Insufficient Memory");
  EXPECT_EQ(front_end.messages[0].icon, Icon::Warning);
}

TEST_F(EventLogTest, ClearAnsweredYesEmptiesLogAndDeletesCopy) {
  log.EnableLogging(front_end);
  // The copy has to exist before the clear, or the check that it is gone would pass without any
  // deletion.
  ASSERT_TRUE(log.WriteLogCopy(kLogCopyName));
  front_end.Script(Reply::Yes);
  log.ClearLog(front_end);

  ASSERT_EQ(front_end.questions.size(), 1u);
  EXPECT_EQ(front_end.questions[0].text, "Are you sure you want to CLEAR the event log?");
  EXPECT_EQ(front_end.questions[0].caption, "Warning");
  EXPECT_EQ(front_end.questions[0].icon, Icon::Warning);
  EXPECT_EQ(front_end.questions[0].buttons, Buttons::YesNo);
  ASSERT_EQ(front_end.messages.size(), 1u);
  EXPECT_EQ(front_end.messages[0].text, "Event log cleared successfully.");
  EXPECT_EQ(front_end.messages[0].caption, "Event Log");
  EXPECT_EQ(front_end.messages[0].icon, Icon::Information);
  EXPECT_FALSE(fs::exists(LogCopy()));
  // Clearing does not switch logging off and writes no new start line, so the length is exactly 0
  // and the next line appended opens the buffer.
  EXPECT_TRUE(log.IsOn());
  EXPECT_EQ(log.Length(), 0u);

  // A log that is on but empty is refused like one that is off. The empty braces stand for a
  // source with no path and no image, so no device question can come up.
  EXPECT_FALSE(log.SaveLog(front_end, elsewhere.path() / "log.txt", {}));
  EXPECT_EQ(front_end.messages.back().text, "No log information exists");

  log.AppendLogLine("after\r\n");
  EXPECT_EQ(log.Text(), kStamp + "after\r\n");
}

TEST_F(EventLogTest, ClearAnsweredNoChangesNothing) {
  log.EnableLogging(front_end);
  ASSERT_TRUE(log.WriteLogCopy(kLogCopyName));
  log.ClearLog(front_end);  // unscripted: No
  EXPECT_EQ(log.Text(), kStarted);
  EXPECT_TRUE(fs::exists(LogCopy()));
  EXPECT_TRUE(front_end.messages.empty());
}

TEST_F(EventLogTest, ClearWhileOffReportsSuccessAndStaysOff) {
  WriteFile(LogCopy(), "earlier\r\n");
  front_end.Script(Reply::Yes);
  log.ClearLog(front_end);
  ASSERT_EQ(front_end.messages.size(), 1u);
  EXPECT_EQ(front_end.messages[0].text, "Event log cleared successfully.");
  EXPECT_FALSE(log.IsOn());
  // Compare ClearAnsweredYesEmptiesLogAndDeletesCopy: the copy on disk is deleted when the log is
  // on, and left alone when it is off.
  EXPECT_TRUE(fs::exists(LogCopy()));
}

TEST_F(EventLogTest, SaveWhileOffReportsNothingToSave) {
  const fs::path target = elsewhere.path() / "log.txt";
  EXPECT_FALSE(log.SaveLog(front_end, target, {"/dev/sdz", false}));
  // The source is a device and might call for a question, but having nothing to save is settled
  // first, so the user is not asked in vain.
  EXPECT_TRUE(front_end.questions.empty());
  ASSERT_EQ(front_end.messages.size(), 1u);
  EXPECT_EQ(front_end.messages[0].text, "No log information exists");
  EXPECT_EQ(front_end.messages[0].caption, "Save Aborted");
  EXPECT_EQ(front_end.messages[0].icon, Icon::Warning);
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(EventLogTest, SavingOntoScannedDeviceAsksFirst) {
  std::vector<std::pair<fs::path, std::string>> checked;
  // Takes the place of the real device comparison, records its arguments and answers that the
  // target lies on the scanned device. It holds a reference to a local of this test while the log
  // belongs to the fixture, so no save may follow the test body.
  log.SetSameDeviceCheck([&](const fs::path& target, const std::string& device) {
    checked.emplace_back(target, device);
    return true;
  });
  log.EnableLogging(front_end);
  const fs::path target = elsewhere.path() / "log.txt";

  EXPECT_FALSE(log.SaveLog(front_end, target, {"/dev/sdz", false}));  // unscripted: No
  ASSERT_EQ(checked.size(), 1u);
  EXPECT_EQ(checked[0].first, target);
  EXPECT_EQ(checked[0].second, "/dev/sdz");
  ASSERT_EQ(front_end.questions.size(), 1u);
  EXPECT_EQ(front_end.questions[0].text,
            "Warning! The path you chose lies on the drive that holds the lost data.\r\n"
            "To prevent the data from being overwritten, it is recommended that\r\n"
            "the log be saved to another drive, partition, USB device etc.\r\n"
            "Are you sure you wish to proceed?");
  EXPECT_EQ(front_end.questions[0].caption, "Warning");
  EXPECT_EQ(front_end.questions[0].icon, Icon::Warning);
  EXPECT_EQ(front_end.questions[0].buttons, Buttons::YesNo);
  // Answering No leaves neither a file nor a message; the refusal was the user's own.
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(front_end.messages.empty());

  front_end.Script(Reply::Yes);
  EXPECT_TRUE(log.SaveLog(front_end, target, {"/dev/sdz", false}));
  EXPECT_EQ(ReadFile(target), log.Text());
  ASSERT_EQ(front_end.messages.size(), 1u);
  EXPECT_EQ(front_end.messages[0].text, "Log file created successfully.");
  EXPECT_EQ(front_end.messages[0].caption, "Log file created");
  EXPECT_EQ(front_end.messages[0].icon, Icon::Information);
}

TEST_F(EventLogTest, ImageOrNoScanSkipsDeviceQuestion) {
  int checks = 0;
  // Would answer true and so raise the question if it were consulted at all; the count then shows
  // which of the two sources let it through.
  log.SetSameDeviceCheck([&](const fs::path&, const std::string&) { return ++checks > 0; });
  log.EnableLogging(front_end);
  const ScannedSource sources[] = {{"/images/disk.bin", true}, {"", false}};
  for (const ScannedSource& source : sources) {
    // A name for each source, because saving twice to one name would bring up the overwrite
    // question.
    const fs::path target = elsewhere.path() / (source.is_image ? "image.txt" : "none.txt");
    EXPECT_TRUE(log.SaveLog(front_end, target, source));
    EXPECT_EQ(ReadFile(target), log.Text());
  }
  EXPECT_EQ(checks, 0);
  EXPECT_TRUE(front_end.questions.empty());
}

TEST_F(EventLogTest, ExistingFileIsOverwrittenOnlyAfterYes) {
  log.EnableLogging(front_end);
  const fs::path target = elsewhere.path() / "log.txt";
  // Far longer than the 44 bytes of the new log, so any remainder of the old contents would show
  // after the overwrite.
  const std::string earlier(100000, 'x');
  WriteFile(target, earlier);

  EXPECT_FALSE(log.SaveLog(front_end, target, {}));  // unscripted: No
  ASSERT_EQ(front_end.questions.size(), 1u);
  EXPECT_EQ(front_end.questions[0].text,
            target.string() + " already exists!\r\nDo you wish to overwrite the file?");
  EXPECT_EQ(front_end.questions[0].caption, "File already exists");
  EXPECT_EQ(front_end.questions[0].buttons, Buttons::YesNo);
  EXPECT_EQ(ReadFile(target), earlier);

  front_end.Script(Reply::Yes);
  EXPECT_TRUE(log.SaveLog(front_end, target, {}));
  EXPECT_EQ(ReadFile(target), kStarted);
}

// Whatever the answers: the scanned image is not replaced, and a hard
// link at the chosen name is replaced, not written through.
TEST_F(EventLogTest, TheScannedImageIsNeverReplacedNorALinkWrittenThrough) {
  log.EnableLogging(front_end);
  const fs::path image = elsewhere.path() / "disk.img", victim = elsewhere.path() / "victim.txt",
                 target = elsewhere.path() / "log.txt";
  WriteFile(image, std::string(2048, 'i'));
  WriteFile(victim, "kept");
  // Both names now lead to the same file contents. Opening target and writing into it would change
  // victim as well; putting a new file under the name leaves victim alone.
  fs::create_hard_link(victim, target);
  // The image save has to fail although every question would be answered Yes. It asks none, so the
  // replies are still queued for the save onto target below.
  for (int i = 0; i < 3; ++i) front_end.Script(Reply::Yes);
  EXPECT_FALSE(log.SaveLog(front_end, image, {image.string(), true}));
  EXPECT_EQ(ReadFile(image), std::string(2048, 'i'));
  ASSERT_EQ(front_end.messages.size(), 1u);
  EXPECT_EQ(front_end.messages[0].text, image.string() + " is " + image.string() +
                                            ", the source being read: it cannot be replaced.\r\n"
                                            "Please choose another file.");
  EXPECT_TRUE(front_end.questions.empty());

  EXPECT_TRUE(log.SaveLog(front_end, target, {image.string(), true}));
  EXPECT_EQ(ReadFile(target), kStarted);
  EXPECT_EQ(ReadFile(victim), "kept");
}

TEST_F(EventLogTest, UncreatableTargetReportsFileError) {
  log.EnableLogging(front_end);
  // The parent folder does not exist, and saving does not create it.
  EXPECT_FALSE(log.SaveLog(front_end, elsewhere.path() / "missing" / "log.txt", {}));
  ASSERT_EQ(front_end.messages.size(), 1u);
  EXPECT_EQ(front_end.messages[0].text, "Unable to create output file.");
  EXPECT_EQ(front_end.messages[0].caption, "File Error");
  EXPECT_EQ(front_end.messages[0].icon, Icon::Warning);
}

TEST_F(EventLogTest, CopyWrittenAtExitResumesNextRun) {
  log.EnableLogging(front_end);
  log.AppendLogLine("Quillmend session terminated - results saved\r\n");
  ASSERT_TRUE(log.WriteLogCopy(kRetainedLogName));
  // The literal name pins the value of kRetainedLogName, which the next run has to find again.
  const std::string saved = ReadFile(dir.path() / "SaveLog.bin");
  EXPECT_EQ(saved, log.Text());

  EventLog next(dir.path(), [] { return LocalTime(2012, 3, 5, 9, 4, 7); });
  // Takes the text itself, not a path. The result is the old text, a stamped blank line and a
  // stamped line about the resumed session.
  ASSERT_TRUE(next.LoadRetainedLog(saved));
  EXPECT_TRUE(next.IsOn());
  EXPECT_EQ(next.Text(),
            saved + kStamp + "\r\n" + kStamp + "Quillmend session resumed - Logging Restarted\r\n");
  EXPECT_EQ(next.Capacity(), saved.size() + EventLog::kRetainedSlack);
}

TEST_F(EventLogTest, ConcurrentAppendsKeepEveryLineWhole) {
  std::mutex echo_mutex;
  std::vector<std::string> echoed;
  log.SetEcho([&](std::string_view line) {
    // The echo may be called from several worker threads, so the vector needs a lock of its own.
    std::lock_guard lock(echo_mutex);
    echoed.emplace_back(line);
  });
  // Enabled after the echo is set, so the start line is echoed too and both lists can be compared
  // with the same expected lines.
  log.EnableLogging(front_end);

  constexpr int kThreads = 4;
  constexpr int kLines = 1000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while the threads are already running;
    // everything else is shared by reference.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) {
        log.AppendLogLine("worker " + std::to_string(t) + " line " + std::to_string(i) + "\r\n");
      }
    });
  }
  for (auto& thread : threads) thread.join();

  std::vector<std::string> lines = SplitLines(log.Text());
  ASSERT_EQ(lines.size(), 1u + kThreads * kLines);
  // Searching backwards from position 0 can match only at position 0, so this is a test of how the
  // line starts. A line torn by another thread would fail it.
  for (const std::string& line : lines) ASSERT_EQ(line.rfind(kStamp, 0), 0u) << line;
  std::vector<std::string> expected{kStarted};
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kLines; ++i) {
      expected.push_back(kStamp + "worker " + std::to_string(t) + " line " + std::to_string(i) +
                         "\r\n");
    }
  }
  // Threads may interleave in any order, so the lists are sorted before the comparison. Lost,
  // doubled or mixed lines still show; the order of lines is left open.
  std::sort(lines.begin(), lines.end());
  std::sort(expected.begin(), expected.end());
  std::sort(echoed.begin(), echoed.end());
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(echoed, expected);
}

}  // namespace
}  // namespace qm
