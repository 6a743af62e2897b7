/*
 * Drives a StatusWindow with made-up times instead of a real clock, so the two-second delay, the
 * blinking and the change of texts are checked exactly and without waiting. ShowStatus starts a
 * wait, Tick reports what to draw at a given moment, and CloseStatus only asks for the end, which
 * the next Tick carries out. A new wait is refused until that Tick has happened.
 */
#include "shell/status_window.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using Clock = StatusWindow::Clock;
using std::chrono::milliseconds;

// Any fixed moment would do; one away from the clock's zero keeps a default time point from
// passing for the start.
const Clock::time_point kT0 = Clock::time_point{} + std::chrono::hours(5);

Clock::time_point At(int ms) { return kT0 + milliseconds(ms); }

TEST(StatusWindow, QuickWaitShowsNothing) {
  StatusWindow status;
  ASSERT_TRUE(status.ShowStatus(StatusKind::Collating, kT0));
  // The last round is at 1900 ms, still inside the hidden two seconds.
  for (int ms = 0; ms < 2000; ms += 100) {
    const StatusFrame frame = status.Tick(At(ms));
    EXPECT_TRUE(frame.open);
    EXPECT_FALSE(frame.visible) << ms;
  }
  status.CloseStatus();
  EXPECT_TRUE(status.IsOpen()) << "it goes at the next tick";
  // At 2000 ms the window would have become visible, but the close wins: it is destroyed without
  // ever having been seen.
  const StatusFrame last = status.Tick(At(2000));
  EXPECT_TRUE(last.destroy);
  EXPECT_FALSE(last.visible);
  EXPECT_FALSE(status.IsOpen());
  EXPECT_FALSE(status.Tick(At(2100)).open);
}

TEST(StatusWindow, AppearsAfterTwoSeconds) {
  StatusWindow status;
  ASSERT_TRUE(status.ShowStatus(StatusKind::ScanningForDrives, kT0));
  EXPECT_FALSE(status.Tick(At(1999)).visible);
  const StatusFrame frame = status.Tick(At(2000));
  EXPECT_TRUE(frame.visible);
  EXPECT_EQ(frame.text, "Scanning for drives...");
  EXPECT_TRUE(status.Tick(At(60'000)).visible);
}

TEST(StatusWindow, OneAtATime) {
  StatusWindow status;
  ASSERT_TRUE(status.ShowStatus(StatusKind::ScanningForDrives, kT0));
  // Refused, and without effect on the running wait. Had it restarted the delay, the window would
  // not appear before 3500 ms and the check at 2000 ms would fail.
  EXPECT_FALSE(status.ShowStatus(StatusKind::Collating, At(1500)));
  EXPECT_EQ(status.Text(), "Scanning for drives...");
  EXPECT_TRUE(status.FixedText());
  // The second call did not restart the wait.
  EXPECT_TRUE(status.Tick(At(2000)).visible);

  status.CloseStatus();
  EXPECT_FALSE(status.ShowStatus(StatusKind::Collating, At(2050))) << "not gone yet";
  EXPECT_TRUE(status.Tick(At(2100)).destroy);
  ASSERT_TRUE(status.ShowStatus(StatusKind::Collating, At(3000)));
  EXPECT_EQ(status.Text(), "Collating Data...");
  EXPECT_FALSE(status.FixedText());
  // 4900 is 1900 ms after the start at 3000; counted from kT0 it would long be visible.
  EXPECT_FALSE(status.Tick(At(4900)).visible) << "a new wait starts its own two seconds";
}

TEST(StatusWindow, CloseWithoutWindowIsHarmless) {
  StatusWindow status;
  status.CloseStatus();
  ASSERT_TRUE(status.ShowStatus(StatusKind::Collating, kT0));
  EXPECT_FALSE(status.Tick(At(100)).destroy) << "an earlier close does not carry over";
}

TEST(StatusWindow, TextsBlinkAndMoveOn) {
  struct Case {
    StatusKind kind;
    int ms;
    const char* text;
  };
  // Text shows in even seconds and is blank in odd ones. Collating also moves to its next text
  // every ten seconds and starts over after four: 50,500 ms is 10,500 ms into the second round, so
  // the second text is due, and second 50 is even, so it shows.
  const Case cases[] = {
      {StatusKind::ScanningForDrives, 0, "Scanning for drives..."},
      {StatusKind::ScanningForDrives, 999, "Scanning for drives..."},
      {StatusKind::ScanningForDrives, 1000, ""},
      {StatusKind::ScanningForDrives, 1999, ""},
      {StatusKind::ScanningForDrives, 2000, "Scanning for drives..."},
      {StatusKind::ScanningForDrives, 3000, ""},
      {StatusKind::ScanningForDrives, 50'000, "Scanning for drives..."},
      {StatusKind::CheckingForUpdates, 0, "Checking for updates..."},
      {StatusKind::CheckingForUpdates, 1000, ""},
      {StatusKind::CheckingForUpdates, 10'000, "Checking for updates..."},
      {StatusKind::Collating, 0, "Collating Data..."},
      {StatusKind::Collating, 1000, ""},
      {StatusKind::Collating, 8000, "Collating Data..."},
      {StatusKind::Collating, 9000, ""},
      {StatusKind::Collating, 9999, ""},
      {StatusKind::Collating, 10'000, "Processing data..."},
      {StatusKind::Collating, 18'900, "Processing data..."},
      {StatusKind::Collating, 20'000, "Please wait..."},
      {StatusKind::Collating, 25'000, ""},
      {StatusKind::Collating, 30'000, "Working..."},
      {StatusKind::Collating, 40'000, "Collating Data..."},
      {StatusKind::Collating, 50'500, "Processing data..."},
  };
  for (const auto& c : cases) {
    // A new window for each row, so the text depends on the elapsed time alone and not on earlier
    // ticks. Rows below 2000 ms have a text although the window is still hidden.
    StatusWindow status;
    ASSERT_TRUE(status.ShowStatus(c.kind, kT0));
    EXPECT_EQ(status.Tick(At(c.ms)).text, c.text) << static_cast<int>(c.kind) << " at " << c.ms;
  }
}

}  // namespace
}  // namespace qm
