// The command line's progress display: the line made from the progress
// record, its drawing on a terminal, and what scan and recover print with
// --progress and --quiet.
#include "cli/progress_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>

#include "support/cli_run.h"
#include "support/fixtures.h"
#include "support/temp_dir.h"

namespace qm::cli {
namespace {

// An arbitrary fixed start. Tick is handed the current time, so these tests depend on the seconds
// since kStart and not on the real clock.
constexpr std::int64_t kStart = 1'700'000'000;
constexpr std::uint64_t kMiB = 1024 * 1024;

// Puts a scan in progress into the state. A negative percent means that it is unknown and shows as
// "Calculating...".
void Scan(ProgressState& state, double percent, std::uint64_t bytes) {
  StartProgress(state, Operation::Scan, "Searching for files - Complete Scan", kStart, percent, 0);
  state.bytes_done = bytes;
}

// Puts a recovery in progress into the state, a quarter done. With 10 MiB after 10 seconds, the
// expected lines show 1.00 MB/s.
void Recovery(ProgressState& state, const char* detail) {
  StartProgress(state, Operation::Recovery, "Recovering Files", kStart, 0.0, 0);
  state.SetDetail(detail);
  state.percent = 25.0;
  state.files_saved = 3;
  state.bytes_done = 10 * kMiB;
}

// The line is made from the state, so flags that live only for this call are enough here. An
// operation must have been started first.
void Cancel(ProgressState& state) {
  OperationFlags flags;
  RequestCancel(state, flags);
}

// One state and the line it must give; elapsed is in seconds after kStart.
struct LineCase {
  const char* name;
  std::function<void(ProgressState&)> set_up;
  std::int64_t elapsed;
  const char* expected;
};

TEST(ProgressLineText, OneTickOfEachKindOfState) {
  // In the first case 600 MiB in 120 seconds make 5.00 MB/s, and half the work done in 120 seconds
  // leaves another 120, or 2 Minutes. In the case of the broken name, each control character
  // becomes one space: "\r\n" turns into two and the escape into one. Cancelling replaces a scan's
  // caption, but a recovery keeps its own and its rate while losing percent and detail.
  const LineCase cases[] = {
      {"scan with a percent", [](ProgressState& s) { Scan(s, 50.0, 600 * kMiB); }, 120,
       "Searching for files - Complete Scan | Progress: 50.00%  Time Left: 2 Minutes | 5.00 MB/s | "
       "Files Found: 12"},
      {"no rate before the estimate starts", [](ProgressState& s) { Scan(s, 0.5, kMiB); }, 4,
       "Searching for files - Complete Scan | Progress: 0.50%  Time Left: Calculating... | "
       "Files Found: 12"},
      {"scan with an unknown percent", [](ProgressState& s) { Scan(s, -1.0, 0); }, 60,
       "Searching for files - Complete Scan | Calculating... | Files Found: 12"},
      {"recovery counts files, not the files found",
       [](ProgressState& s) { Recovery(s, "Saving photo.jpg"); }, 10,
       "Recovering Files | Progress: 25.00%  Files Saved: 3 | 1.00 MB/s | Saving photo.jpg"},
      {"a name cannot break the line",
       [](ProgressState& s) { Recovery(s, "Saving a\r\nb\x1b.txt"); }, 10,
       "Recovering Files | Progress: 25.00%  Files Saved: 3 | 1.00 MB/s | Saving a  b .txt"},
      {"cancelling a scan says it once",
       [](ProgressState& s) {
         Scan(s, 40.0, 0);
         Cancel(s);
       },
       60, "Cancelling Operation... | Files Found: 12"},
      {"cancelling a recovery keeps its caption",
       [](ProgressState& s) {
         Recovery(s, "Saving photo.jpg");
         Cancel(s);
       },
       10, "Recovering Files | Cancelling Operation... | 1.00 MB/s"},
      {"nothing running", [](ProgressState&) {}, 10, ""},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    ProgressState state;
    c.set_up(state);
    // A new object for each case, because it remembers texts from one Tick to the next.
    ProgressLineText text;
    EXPECT_EQ(text.Tick(state, kStart + c.elapsed, {}, "Files Found: 12"), c.expected);
  }
}

TEST(ProgressLineText, KeepsTheTextsOfAHeldWorkerAndForgetsThemAtTheEnd) {
  ProgressState state;
  ProgressLineText text;
  Recovery(state, "Saving photo.jpg");
  const std::string first = text.Tick(state, kStart + 10, {}, "");
  state.percent = 60.0;
  state.SetDetail("Saving next.jpg");
  ProgressFlags held;
  held.hold = true;
  // Percent and detail have both changed, yet the line must repeat the first one word for word
  // while the hold flag is set.
  EXPECT_EQ(text.Tick(state, kStart + 10, held, ""), first);

  state.active = false;
  // A Tick without an active operation gives an empty line and drops the remembered texts, so the
  // scan started next shows nothing of the recovery. An empty text for the files found leaves out
  // its field and separator too.
  EXPECT_EQ(text.Tick(state, kStart + 11, {}, ""), "");
  Scan(state, -1.0, 0);
  EXPECT_EQ(text.Tick(state, kStart + 12, {}, ""),
            "Searching for files - Complete Scan | Calculating...");
}

// What a ProgressLine wrote, read back once it is gone.
class Captured {
 public:
  // The stream keeps the addresses of buffer_ and size_ and fills them in when it is flushed or
  // closed; the buffer is then the caller's to free.
  Captured() : file_(open_memstream(&buffer_, &size_)) {}
  ~Captured() { std::free(buffer_); }
  std::FILE* File() const { return file_; }
  // Closing the stream is what makes buffer_ and size_ final, so this can be called only once, and
  // only after the ProgressLine writing to the stream is gone.
  std::string Text() {
    std::fclose(file_);
    return std::string(buffer_, size_);
  }

 private:
  // These two must stay above file_: members are initialised in order, and their default values
  // would otherwise overwrite what open_memstream had set.
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_;
};

TEST(ProgressLine, ATerminalLineIsCutAndClearedBeforeOtherTextAndAtTheEnd) {
  ProgressState state;
  // ProgressLine is given no time from outside, so the start has to be the real one.
  StartProgress(state, Operation::Recovery, "Recovering Files", std::time(nullptr), 0.0, 0);
  state.SetDetail("Saving " + std::string(200, 'x'));
  OperationFlags flags;
  Captured out;
  {
    // The inner block destroys the line before the captured text is read, so the text includes
    // what is written at the end.
    ProgressLine line(ProgressDisplay::Terminal, state, out.File());
    line.Start(flags);
    line.Nudge();  // an operation's first line is due at once
    line.Print("message\n");
    // The operation ends and the next one starts: its line is drawn at once,
    // and cleared when the job ends.
    state.active = false;
    // This call sees that the operation has ended. The one after StartProgress then belongs to a
    // new operation, whose first line is due at once.
    line.Nudge();
    StartProgress(state, Operation::Scan, "Searching for files - Fast Scan", std::time(nullptr), -1.0, 0);
    line.Nudge();
    line.Stop();
  }
  const std::string text = out.Text();
  // Not a terminal, so the usual 80 columns, less the last.
  const std::string drawn =
      std::string("Recovering Files | Progress: 0.00%  Files Saved: 0 | Saving ") + std::string(200, 'x');
  // The detail alone is longer than the line, so exactly 79 characters may appear between the
  // carriage return and the code that clears the rest.
  EXPECT_TRUE(text.starts_with("\r" + drawn.substr(0, 79) + "\x1b[K")) << text;
  // First the end of the drawn line, then a return and a clear, then the message: other text must
  // start on an empty line.
  EXPECT_NE(text.find("\x1b[K\r\x1b[Kmessage\n"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("\rSearching for files - Fast Scan | Calculating...\x1b[K\r\x1b[K")) << text;
}

// With no line on show there is nothing to clear, so the output must be the message alone, without
// returns or escape codes. This holds even for a terminal display while no operation is active,
// and a files-found text that was set must not appear either.
TEST(ProgressLine, WithoutALineOtherTextIsWrittenAsItIs) {
  struct Case {
    const char* name;
    ProgressDisplay display;
    bool active;
  };
  const Case cases[] = {
      {"no display", ProgressDisplay::None, true},
      {"no operation running", ProgressDisplay::Terminal, false},
      {"no operation running, lines", ProgressDisplay::Lines, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgressState state;
    if (c.active) Scan(state, 10.0, 0);
    OperationFlags flags;
    Captured out;
    {
      ProgressLine line(c.display, state, out.File());
      line.Start(flags);
      line.SetFilesFound("Files Found: 1");
      line.Print("message\n");
      line.Stop();
    }
    EXPECT_EQ(out.Text(), "message\n");
  }
}

std::string Image(const test::TempDir& dir) {
  return dir.WriteFile("fat16.img", test::ReadGzFixture("fat16.img.gz"));
}

// Runs the same scan with --progress, with --quiet and with neither. Progress belongs to standard
// error only, so the list on standard output has to be identical in all three.
TEST(CliProgress, ScanPrintsProgressLinesOnlyWhenAskedAndTheListStaysTheSame) {
  test::TempDir dir;
  const std::string scan = "scan " + Image(dir) + " --mode fast";
  const test::CliRun lines = test::RunCli(dir, scan + " --progress");
  const test::CliRun quiet = test::RunCli(dir, scan + " --quiet");
  // stderr is a file here, not a terminal: no progress by default.
  const test::CliRun plain = test::RunCli(dir, scan);
  for (const test::CliRun* run : {&lines, &quiet, &plain}) ASSERT_EQ(run->status, 0) << run->err;

  // Whole lines between the log's, with the scan's words and nothing for a terminal.
  EXPECT_NE(lines.err.find("\nSearching for files - Fast Scan | Calculating... | Files Found: "),
            std::string::npos)
      << lines.err;
  // Carriage returns and escapes are for redrawing on a terminal; in a file they would only be
  // clutter.
  EXPECT_EQ(lines.err.find_first_of("\r\x1b"), std::string::npos) << lines.err;
  EXPECT_NE(lines.err.find("Scan has completed - 16 Files found"), std::string::npos);
  for (const test::CliRun* run : {&quiet, &plain}) {
    EXPECT_EQ(run->err.find("Searching for files"), std::string::npos) << run->err;
    EXPECT_NE(run->err.find("Scan has completed - 16 Files found"), std::string::npos);
  }
  // Without this, three empty lists would pass as equal.
  EXPECT_FALSE(quiet.out.empty());
  EXPECT_EQ(lines.out, quiet.out);
  EXPECT_EQ(plain.out, quiet.out);

  // The two options contradict each other, so giving both is a usage error.
  EXPECT_EQ(test::RunCli(dir, scan + " --progress --quiet").status, 2);
}

TEST(CliProgress, RecoverPrintsTheRecoveryLine) {
  test::TempDir dir;
  const test::CliRun run = test::RunCli(
      dir, "recover " + Image(dir) + " --mode fast --to '" + dir.File("saved").string() + "' --progress");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("\nRecovering Files | Progress: "), std::string::npos) << run.err;
}

}  // namespace
}  // namespace qm::cli
