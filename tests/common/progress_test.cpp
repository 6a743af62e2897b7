/*
 * Checks the wording of the progress window and the decisions taken on each of its timer ticks,
 * using plain calls with made-up times instead of a window or a real clock. The first tests feed
 * numbers to the text functions and compare whole strings. The later ones share one pattern:
 * StartProgress fills a ProgressState, the test changes fields as a worker would, and TickProgress
 * turns the state, a time and the flags into a ProgressTick. A tick also changes the state, since
 * it moves the pulse and phase counters, so the number and order of ticks matter. Cancelling takes
 * two calls, BeginCancel to get the question and FinishCancel to apply the answer.
 */
#include "common/progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

// Ticks are timed as this value plus an offset, so the offset is the elapsed time in seconds and
// results do not depend on when the tests run.
constexpr std::int64_t kStart = 1'700'000'000;

struct TimeLeftCase {
  double percent;
  // Seconds since the start. It can be negative when the system clock is set back, which must give
  // no estimate rather than a negative one.
  std::int64_t elapsed;
  const char* expected;
};

TEST(ProgressText, TimeLeft) {
  // The estimate assumes a steady rate: elapsed * (100 - percent) / percent. For 30% after 30 s
  // that is 30 * 70 / 30 = 70 s, cut down to 1 minute. An estimate needs enough to go on: 4 s
  // elapsed or 0.5% is too little, while 5 s and 1% suffice. Percentages above 100 are capped
  // first, so 180% leaves 0 s. In the last row 99 * 1,700,000,000 s is 2,805,000,000 minutes, more
  // than a 32-bit int holds.
  const TimeLeftCase cases[] = {
      {50.0, 120, "Current Progress: 50.00%  Time Left: 2 Minutes"},
      {0.5, 30, "Current Progress: 0.50%  Time Left: Calculating..."},
      {0.0, 600, "Current Progress: 0.00%  Time Left: Calculating..."},
      {50.0, 4, "Current Progress: 50.00%  Time Left: Calculating..."},
      {50.0, -30, "Current Progress: 50.00%  Time Left: Calculating..."},  // clock went back
      {1.0, 5, "Current Progress: 1.00%  Time Left: 8 Minutes"},            // 495 s
      {50.0, 59, "Current Progress: 50.00%  Time Left: < 1 Minute"},
      {50.0, 60, "Current Progress: 50.00%  Time Left: 1 Minute"},
      {50.0, 119, "Current Progress: 50.00%  Time Left: 1 Minute"},
      {30.0, 30, "Current Progress: 30.00%  Time Left: 1 Minute"},  // 70 s
      {50.0, 3599, "Current Progress: 50.00%  Time Left: 59 Minutes"},
      {50.0, 3600, "Current Progress: 50.00%  Time Left: 1 Hour 0 Mins"},
      {50.0, 3660, "Current Progress: 50.00%  Time Left: 1 Hour 1 Min"},
      {50.0, 3720, "Current Progress: 50.00%  Time Left: 1 Hour 2 Mins"},
      {50.0, 7260, "Current Progress: 50.00%  Time Left: 2 Hours 1 Min"},
      {50.0, 7380, "Current Progress: 50.00%  Time Left: 2 Hours 3 Mins"},
      {25.0, 1220, "Current Progress: 25.00%  Time Left: 1 Hour 1 Min"},  // 3,660 s
      {12.345, 100, "Current Progress: 12.35%  Time Left: 11 Minutes"},   // 710 s
      {100.0, 500, "Current Progress: 100.00%  Time Left: < 1 Minute"},
      {180.0, 500, "Current Progress: 100.00%  Time Left: < 1 Minute"},
      {150.0, 2, "Current Progress: 100.00%  Time Left: Calculating..."},
      // Minutes beyond the range of an int must not wrap.
      {1.0, 1'700'000'000, "Current Progress: 1.00%  Time Left: 46750000 Hours 0 Mins"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TimeLeftText(c.percent, c.elapsed), c.expected)
        << c.percent << "% after " << c.elapsed << " s";
  }
}

TEST(ProgressText, RecoveryTexts) {
  // Zero takes the plural; just the count 1 has the singular form.
  EXPECT_EQ(FilesSavedText(0), "0 Files Saved");
  EXPECT_EQ(FilesSavedText(1), "1 File Saved");
  EXPECT_EQ(FilesSavedText(2), "2 Files Saved");
  EXPECT_EQ(RecoveryProgressText(12.5, 3), "Current Progress: 12.50%  Files Saved: 3");
  // The percent is clamped to 0..100 before it is printed, so the -1 that stands for an unknown
  // percent reads as 0.00%.
  EXPECT_EQ(RecoveryProgressText(-1.0, 1), "Current Progress: 0.00%  Files Saved: 1");
  EXPECT_EQ(RecoveryProgressText(250.0, 7), "Current Progress: 100.00%  Files Saved: 7");

  struct CountCase {
    std::uint32_t saved, total, renamed;
    const char* expected;
  };
  // The noun follows the total, not the saved count: 0 of 1 is "File" and 0 of 2 is "Files". The
  // renamed part appears when its count is not zero, and that count is not limited by the saved
  // one, as 1 saved with 2 renamed shows.
  const CountCase counts[] = {
      {1, 1, 0, "1 of 1 File Saved"},
      {0, 1, 0, "0 of 1 File Saved"},
      {0, 2, 0, "0 of 2 Files Saved"},
      {3, 10, 1, "3 of 10 Files Saved (1 Renamed)"},
      {1, 1, 2, "1 of 1 File Saved (2 Renamed)"},
      {0, 0, 0, "0 of 0 Files Saved"},
  };
  for (const auto& c : counts) {
    EXPECT_EQ(RecoveryCountText(c.saved, c.total, c.renamed), c.expected);
  }
}

TEST(ProgressText, StatusLineDropsOnlyTheLeadingCurrent) {
  EXPECT_EQ(StatusLineText("Current Progress: 50.00%  Time Left: 2 Minutes"),
            "Progress: 50.00%  Time Left: 2 Minutes");
  // A text without the leading word passes through unchanged, and so does one that has the word
  // further in, as on the next line.
  EXPECT_EQ(StatusLineText("Calculating..."), "Calculating...");
  EXPECT_EQ(StatusLineText("Not Current Progress"), "Not Current Progress");
  EXPECT_EQ(StatusLineText(""), "");
}

struct PhaseCase {
  Operation operation;
  bool cancelling;
  // Position within the cycle of texts, counted in ticks, not seconds.
  int counter;
  const char* expected;
};

TEST(ProgressText, PhaseBands) {
  // Each text owns a band of 20 counts and blinks inside it: even counts show it, odd counts give
  // an empty string. Count 18 is thus still the first text and 20 the second. An overlap check has
  // three bands, so 60 lies past its end and is empty although even, while a cancelled scan has a
  // fourth band that starts there.
  const PhaseCase cases[] = {
      {Operation::OverlapCheck, false, 0, "Checking for file overlaps..."},
      {Operation::OverlapCheck, false, 1, ""},
      {Operation::OverlapCheck, false, 18, "Checking for file overlaps..."},
      {Operation::OverlapCheck, false, 20, "This may take a few minutes..."},
      {Operation::OverlapCheck, false, 40, "Please wait..."},
      {Operation::OverlapCheck, false, 58, "Please wait..."},
      {Operation::OverlapCheck, false, 60, ""},
      {Operation::Scan, true, 0, "Cancelling Operation..."},
      {Operation::Scan, true, 20, "Checking for file overlaps..."},
      {Operation::Scan, true, 40, "Please wait..."},
      {Operation::Scan, true, 60, "This may take a few minutes..."},
      {Operation::Scan, true, 61, ""},
      {Operation::OverlapCheck, true, 20, "Checking for file overlaps..."},
      {Operation::Recovery, true, 0, "Cancelling Operation..."},
      {Operation::Recovery, true, 20, "Please wait..."},
      {Operation::Recovery, true, 40, "This may take a few minutes..."},
      {Operation::Imaging, true, 20, "Please wait..."},
      {Operation::Decompression, true, 40, "This may take a few minutes..."},
      {Operation::Scan, false, 0, ""},
      {Operation::Recovery, false, 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PhaseText(c.operation, c.cancelling, c.counter), c.expected)
        << static_cast<int>(c.operation) << " cancelling " << c.cancelling << " tick "
        << c.counter;
  }
  // The length is 20 times the number of bands. It is 0 where an operation has no phase texts, as
  // for a scan that is not being cancelled.
  EXPECT_EQ(PhaseLength(Operation::OverlapCheck, false), 60);
  EXPECT_EQ(PhaseLength(Operation::Scan, true), 80);
  EXPECT_EQ(PhaseLength(Operation::Imaging, true), 60);
  EXPECT_EQ(PhaseLength(Operation::Scan, false), 0);
}

// A state as a worker leaves it after StartProgress, at kStart.
void Start(ProgressState& state, Operation operation, double percent) {
  // The final 0 means no options, so the window starts out visible.
  StartProgress(state, operation, "Searching for files - Fast Scan", kStart, percent, 0);
}

// Without the busy flag a tick does not copy the progress text of a hidden window into the status
// line.
ProgressFlags Busy() {
  ProgressFlags flags;
  flags.busy = true;
  return flags;
}

TEST(ProgressTick, StartProgressResetsTheRecord) {
  ProgressState state;
  // The fields are given values that differ from their reset state; otherwise the checks after
  // StartProgress would pass even if it left them alone.
  state.cancel_requested = true;
  state.cancel_question_open = true;
  state.pulse_counter = 42;
  state.cancel_phase_counter = 17;
  state.files_saved = 9;
  state.bytes_done = 4096;
  state.SetShortSavedText("1 GB Saved");
  StartProgress(state, Operation::Imaging, "Drive imaging in progress.", kStart, 0.0,
                kOptionAlwaysHideProgress);
  EXPECT_TRUE(state.active);
  EXPECT_TRUE(state.hidden);
  EXPECT_FALSE(state.cancel_requested);
  EXPECT_FALSE(state.cancel_question_open);
  EXPECT_EQ(state.pulse_counter, 0);
  EXPECT_EQ(state.cancel_phase_counter, 0);
  EXPECT_EQ(state.files_saved, 0u);
  EXPECT_EQ(state.bytes_done, 0u);
  EXPECT_EQ(state.ShortSavedText(), "");
  EXPECT_EQ(state.operation, Operation::Imaging);
  EXPECT_EQ(state.Caption(), "Drive imaging in progress.");
  EXPECT_EQ(state.start_time, kStart);

  // A second start on the same record without the option must clear the hidden flag the first one
  // set.
  StartProgress(state, Operation::Scan, "Scan", kStart, -1.0, 0);
  EXPECT_FALSE(state.hidden);
}

TEST(ProgressTick, KnownPercentShowsTimeLeft) {
  ProgressState state;
  Start(state, Operation::Scan, 50.0);
  state.SetDetail("Reading sector 2048");
  // Half done after 120 s leaves another 120 s, hence the 2 minutes expected below.
  const ProgressTick tick = TickProgress(state, kStart + 120, Busy());
  EXPECT_FALSE(tick.close);
  EXPECT_EQ(tick.caption, "Searching for files - Fast Scan");
  EXPECT_EQ(tick.detail, "Reading sector 2048");
  EXPECT_EQ(tick.progress_text, "Current Progress: 50.00%  Time Left: 2 Minutes");
  EXPECT_EQ(tick.window_title, tick.progress_text);
  EXPECT_EQ(tick.bar, 50);
  EXPECT_TRUE(tick.advance_animation);
  EXPECT_FALSE(tick.status_line) << "the window is visible";
  // The pulse moves on even while the bar shows a real percent.
  EXPECT_EQ(state.pulse_counter, 1);
}

TEST(ProgressTick, PercentAboveHundredIsCapped) {
  ProgressState state;
  Start(state, Operation::Scan, 130.0);
  const ProgressTick tick = TickProgress(state, kStart + 60, Busy());
  EXPECT_EQ(tick.bar, 100);
  EXPECT_EQ(tick.progress_text, "Current Progress: 100.00%  Time Left: < 1 Minute");
}

TEST(ProgressTick, HoldAndPauseFreezeTheDisplay) {
  // Hold and pause must act alike, so the same checks run once with each flag.
  for (const bool pause : {false, true}) {
    ProgressState state;
    Start(state, Operation::Scan, 50.0);
    state.pulse_counter = 7;
    // The conditional below yields a reference to one of the two flags, so each round sets exactly
    // one of them.
    ProgressFlags flags = Busy();
    (pause ? flags.pause : flags.hold) = true;
    const ProgressTick tick = TickProgress(state, kStart + 120, flags);
    EXPECT_EQ(tick.caption, "Searching for files - Fast Scan");
    // An unset field tells the window to leave that part as it is, which is different from setting
    // it to an empty text.
    EXPECT_FALSE(tick.progress_text);
    EXPECT_FALSE(tick.detail);
    EXPECT_FALSE(tick.bar);
    EXPECT_FALSE(tick.advance_animation);
    EXPECT_EQ(state.pulse_counter, 7);

    // With no percent the bar stays on the frozen pulse.
    state.percent = -1.0;
    // An unknown percent still yields a bar and a text while held, but the bar repeats the pulse
    // of 7 instead of advancing it.
    const ProgressTick unknown = TickProgress(state, kStart + 121, flags);
    EXPECT_EQ(unknown.bar, 7);
    EXPECT_EQ(unknown.progress_text, "Calculating...");
  }
}

TEST(ProgressTick, UnknownPercentPulsesTheBar) {
  ProgressState state;
  Start(state, Operation::Scan, -1.0);
  // The pulse runs from 0 to 99. The first tick steps 98 to 99 and shows the new value; the next
  // would reach 100 and wraps to 0.
  state.pulse_counter = 98;
  ProgressTick tick = TickProgress(state, kStart + 10, Busy());
  EXPECT_EQ(tick.bar, 99);
  EXPECT_EQ(tick.progress_text, "Calculating...");
  EXPECT_FALSE(tick.detail);
  tick = TickProgress(state, kStart + 11, Busy());
  EXPECT_EQ(tick.bar, 0);
}

TEST(ProgressTick, HiddenWindowMirrorsIntoTheStatusLine) {
  struct Case {
    Operation operation;
    double percent;
    bool busy;
    bool out_of_memory;
    std::optional<std::string> expected;
  };
  // The mirrored text loses its leading "Current". An idle program mirrors nothing, and running
  // out of memory replaces the text of a scan but not that of a recovery, which keeps its file
  // count.
  const Case cases[] = {
      {Operation::Scan, 50.0, true, false, "Progress: 50.00%  Time Left: 2 Minutes"},
      {Operation::Scan, -1.0, true, false, "Calculating..."},
      {Operation::Scan, 50.0, false, false, std::nullopt},
      {Operation::Scan, 50.0, true, true, "Out of memory"},
      {Operation::Recovery, 50.0, true, true, "Progress: 50.00%  Files Saved: 4"},
  };
  for (const auto& c : cases) {
    ProgressState state;
    StartProgress(state, c.operation, "Caption", kStart, c.percent, kOptionAlwaysHideProgress);
    // Set for all cases, although just the recovery row shows the number.
    state.files_saved = 4;
    ProgressFlags flags;
    flags.busy = c.busy;
    flags.out_of_memory = c.out_of_memory;
    EXPECT_EQ(TickProgress(state, kStart + 120, flags).status_line, c.expected)
        << static_cast<int>(c.operation) << " " << c.percent;
  }
}

TEST(ProgressTick, RecoveryCountsFilesInsteadOfTime) {
  ProgressState state;
  Start(state, Operation::Recovery, 40.0);
  state.files_saved = 1;
  ProgressTick tick = TickProgress(state, kStart + 2, Busy());  // too early for an estimate
  // A recovery writes its count to the status line even though the window is visible, unlike a
  // scan.
  EXPECT_EQ(tick.status_line, "1 File Saved");
  EXPECT_EQ(tick.progress_text, "Current Progress: 40.00%  Files Saved: 1");
  EXPECT_EQ(tick.bar, 40);

  state.files_saved = 12;
  tick = TickProgress(state, kStart + 600, Busy());
  EXPECT_EQ(tick.status_line, "12 Files Saved");
  EXPECT_EQ(tick.progress_text, "Current Progress: 40.00%  Files Saved: 12");

  // With the percent unknown, text and bar part ways: the text prints the clamped 0.00%, while the
  // bar falls back to the pulse.
  state.percent = -1.0;
  tick = TickProgress(state, kStart + 601, Busy());
  EXPECT_EQ(tick.status_line, "12 Files Saved");
  EXPECT_EQ(tick.progress_text, "Current Progress: 0.00%  Files Saved: 12");
  EXPECT_EQ(tick.bar, state.pulse_counter.load());
}

TEST(ProgressTick, ImagingShortTextGoesToTheStatusLine) {
  struct Case {
    Operation operation;
    const char* detail;
    const char* short_text;
    bool shown;
  };
  // The short text is used just when it names the same saved amount as the detail line: 1.50 GB
  // matches "1.50 GB of 4.00 GB", but not "2.00 GB of 4.00 GB". The two are set by separate calls,
  // so a tick may find one of them newer than the other. An empty text on either side also counts
  // as no match, and a scan does not use the short text at all.
  const Case cases[] = {
      {Operation::Imaging, "1.50 GB of 4.00 GB Saved", "1.50 GB Saved", true},
      {Operation::Decompression, "1.50 GB of 4.00 GB Saved", "1.50 GB Saved", true},
      {Operation::Imaging, "2.00 GB of 4.00 GB Saved", "1.50 GB Saved", false},
      {Operation::Imaging, "1.50 GB of 4.00 GB Saved", "", false},
      {Operation::Imaging, "", "1.50 GB Saved", false},
      {Operation::Scan, "1.50 GB of 4.00 GB Saved", "1.50 GB Saved", false},
  };
  for (const auto& c : cases) {
    ProgressState state;
    Start(state, c.operation, 30.0);
    // A known earlier value shows whether the tick overwrote the saved status, which must happen
    // only when the short text is shown.
    state.SetSavedStatus("before");
    state.SetDetail(c.detail);
    state.SetShortSavedText(c.short_text);
    const ProgressTick tick = TickProgress(state, kStart + 60, Busy());
    const std::optional<std::string> expected =
        c.shown ? std::optional<std::string>(c.short_text) : std::nullopt;
    EXPECT_EQ(tick.status_line, expected) << c.detail << " / " << c.short_text;
    EXPECT_EQ(state.SavedStatus(), c.shown ? c.short_text : "before");
  }
}

TEST(ProgressTick, ClosesOnceTheWorkerIsDone) {
  ProgressState state;
  Start(state, Operation::Scan, 100.0);
  state.SetSavedStatus("Scan Complete");
  // Clearing this flag is how the end of the work is signalled. The next tick then asks for the
  // window to close, hands over the saved status and restores the program's title instead of
  // giving another progress text.
  state.active = false;
  const ProgressTick tick = TickProgress(state, kStart + 60, Busy());
  EXPECT_TRUE(tick.close);
  EXPECT_EQ(tick.status_line, "Scan Complete");
  // The two literals are joined at compile time, so the version macro has to expand to a string
  // literal.
  EXPECT_EQ(tick.window_title, "Quillmend V" QUILLMEND_VERSION);
  EXPECT_FALSE(tick.progress_text);
}

// The progress texts of `count` ticks in a row.
std::vector<std::string> PhaseTexts(ProgressState& state, int count, ProgressFlags flags = {}) {
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) {
    const ProgressTick tick = TickProgress(state, kStart + i, flags);
    // A blink's blank is an empty string, so a missing text needs a marker of its own to be told
    // apart from it.
    texts.push_back(tick.progress_text.value_or("<unset>"));
  }
  return texts;
}

TEST(ProgressTick, OverlapCheckCyclesItsTexts) {
  ProgressState state;
  Start(state, Operation::Scan, 80.0);
  // Switches the running scan to the overlap check. The percent stays in the record, and the
  // display returns to it once the check is switched off.
  SetOverlapCheck(state, true);
  // Ticks 0 to 59 use the counts 0 to 59. After that the counter restarts at 1, not 0, so tick 60
  // falls on an odd count and is blank, and tick 61 uses 2 and shows the first text.
  const auto texts = PhaseTexts(state, 64);
  EXPECT_EQ(texts[0], "Checking for file overlaps...");
  EXPECT_EQ(texts[1], "");
  EXPECT_EQ(texts[18], "Checking for file overlaps...");
  EXPECT_EQ(texts[20], "This may take a few minutes...");
  EXPECT_EQ(texts[40], "Please wait...");
  EXPECT_EQ(texts[59], "");
  // After the last band the counter starts over at 1.
  EXPECT_EQ(texts[60], "");
  EXPECT_EQ(texts[61], "Checking for file overlaps...");
  EXPECT_EQ(texts[62], "");
  // Ticks 60 to 63 used the counts 1 to 4, which leaves 5 for the next tick.
  EXPECT_EQ(state.cancel_phase_counter, 5);
  EXPECT_FALSE(TickProgress(state, kStart, {}).caption) << "the caption line stays";

  SetOverlapCheck(state, false);
  // Back to the scan's estimate: 120 * 20 / 80 = 30 s, which is under a minute.
  EXPECT_EQ(TickProgress(state, kStart + 120, {}).progress_text,
            "Current Progress: 80.00%  Time Left: < 1 Minute");
}

TEST(ProgressTick, CancellingShowsItsBands) {
  struct Case {
    Operation operation;
    std::vector<const char*> bands;
    // Whether the caption changes to the cancelling text as well; where it does not, the tick
    // leaves the caption unset.
    bool caption;
  };
  const Case cases[] = {
      {Operation::Scan,
       {"Cancelling Operation...", "Checking for file overlaps...", "Please wait...",
        "This may take a few minutes..."},
       true},
      {Operation::OverlapCheck,
       {"Cancelling Operation...", "Checking for file overlaps...", "Please wait...",
        "This may take a few minutes..."},
       true},
      {Operation::Recovery,
       {"Cancelling Operation...", "Please wait...", "This may take a few minutes..."},
       false},
      {Operation::Imaging,
       {"Cancelling Operation...", "Please wait...", "This may take a few minutes..."},
       false},
  };
  for (const auto& c : cases) {
    ProgressState state;
    Start(state, c.operation, 50.0);
    // Cancelling has to reset this counter. Starting from 33, an odd count, the first tick would
    // be blank instead of showing the first band.
    state.cancel_phase_counter = 33;  // left over from an overlap check
    OperationFlags flags;
    ASSERT_TRUE(BeginCancel(state, flags, false));
    FinishCancel(state, flags, true, false);

    const int length = static_cast<int>(c.bands.size()) * 20;
    // Two ticks beyond a full cycle are needed to see it start over.
    const auto texts = PhaseTexts(state, length + 2);
    for (std::size_t band = 0; band < c.bands.size(); ++band) {
      EXPECT_EQ(texts[band * 20], c.bands[band]) << band;
      EXPECT_EQ(texts[band * 20 + 1], "") << band;
    }
    // After the last band the counter starts over at 1: a blank, then the first text.
    EXPECT_EQ(texts[length - 1], "");
    EXPECT_EQ(texts[length], "");
    EXPECT_EQ(texts[length + 1], c.bands[0]);

    const ProgressTick tick = TickProgress(state, kStart, {});
    const std::optional<std::string> caption =
        c.caption ? std::optional<std::string>("Cancelling Operation...") : std::nullopt;
    EXPECT_EQ(tick.caption, caption);
  }
}

TEST(ProgressTick, PhaseTicksStillPulseUnlessHeld) {
  ProgressState state;
  Start(state, Operation::Scan, 50.0);
  SetOverlapCheck(state, true);
  PhaseTexts(state, 3);
  EXPECT_EQ(state.pulse_counter, 3);
  ProgressFlags held;
  held.hold = true;
  // The first held tick uses count 3 and is blank, the second uses 4 and shows the text. The pulse
  // stays at 3 throughout, so the two counters are independent.
  const auto texts = PhaseTexts(state, 2, held);
  EXPECT_EQ(state.pulse_counter, 3);
  EXPECT_EQ(state.cancel_phase_counter, 5) << "the phase texts go on while held";
  EXPECT_EQ(texts[1], "Checking for file overlaps...");
}

TEST(ProgressCancel, QuestionAndRecoveryCounts) {
  ProgressState state;
  Start(state, Operation::Recovery, 30.0);
  state.files_saved = 3;
  state.files_total = 10;
  state.files_renamed = 1;
  OperationFlags flags;
  // Asking the question already pauses the work and stores the recovery counts as the saved
  // status, before there is any answer.
  const auto asked = BeginCancel(state, flags, false);
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->question.text, "Are you sure you want to CANCEL?");
  EXPECT_EQ(asked->question.caption, "Warning");
  EXPECT_EQ(asked->question.icon, Icon::Warning);
  EXPECT_EQ(asked->question.buttons, Buttons::YesNo);
  EXPECT_EQ(asked->status_line, "3 of 10 Files Saved (1 Renamed)");
  EXPECT_EQ(state.SavedStatus(), "3 of 10 Files Saved (1 Renamed)");
  EXPECT_TRUE(flags.pause);
  EXPECT_TRUE(state.cancel_question_open);
  EXPECT_FALSE(BeginCancel(state, flags, false)) << "a second click while the question is open";

  // The third argument is the user's answer and the fourth tells whether files are being linked.
  // The pause ends here, but the request to cancel stays in the state, which is why the next
  // BeginCancel returns nothing.
  FinishCancel(state, flags, true, false);
  EXPECT_FALSE(flags.pause);
  EXPECT_FALSE(state.cancel_question_open);
  EXPECT_FALSE(BeginCancel(state, flags, false)) << "already cancelling";
}

TEST(ProgressCancel, LinkingPhaseAsksItsOwnQuestion) {
  ProgressState state;
  Start(state, Operation::Scan, 90.0);
  OperationFlags flags;
  const auto asked = BeginCancel(state, flags, true);
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->question.text,
            "Quillmend is linking files to directory structures.\r\n"
            "Cancel and some files may not be associated with their directories.\r\n"
            "Are you sure you want to cancel?");
  EXPECT_FALSE(asked->status_line) << "only a recovery shows its counts";
}

TEST(ProgressCancel, AnswersSetRequestsAndButtons) {
  struct Case {
    Operation operation;
    bool linking;
    bool yes;
    bool hidden;
    // Which buttons the window should enable after the answer.
    bool cancel, recover, scan;
    std::optional<std::string> status;
  };
  // After No, Cancel comes back, Recover only for a recovery, and Scan except for a recovery that
  // is linking. After Yes, Cancel and Recover stay off and Scan depends on linking alone. The
  // status line is written only for a confirmed cancel of hidden imaging or decompression; with
  // the window visible it is left unset.
  const Case cases[] = {
      // No: the operation goes on and the right buttons come back.
      {Operation::Scan, false, false, false, true, false, true, std::nullopt},
      {Operation::Scan, true, false, false, true, false, true, std::nullopt},
      {Operation::Recovery, false, false, false, true, true, true, std::nullopt},
      {Operation::Recovery, true, false, false, true, true, false, std::nullopt},
      // Yes: Scan comes back except while linking.
      {Operation::Scan, false, true, false, false, false, true, std::nullopt},
      {Operation::Scan, true, true, false, false, false, false, std::nullopt},
      {Operation::Imaging, false, true, true, false, false, true, "Cancelling Operation..."},
      {Operation::Decompression, false, true, true, false, false, true,
       "Cancelling Operation..."},
      {Operation::Imaging, false, true, false, false, false, true, std::nullopt},
  };
  for (const auto& c : cases) {
    ProgressState state;
    StartProgress(state, c.operation, "Caption", kStart, 10.0,
                  c.hidden ? kOptionAlwaysHideProgress : 0);
    // Fresh for each case, since a Yes leaves the cancel flag set.
    OperationFlags flags;
    ASSERT_TRUE(BeginCancel(state, flags, c.linking));
    const CancelOutcome outcome = FinishCancel(state, flags, c.yes, c.linking);
    const std::string label = std::to_string(static_cast<int>(c.operation)) +
                              (c.linking ? " linking" : "") + (c.yes ? " yes" : " no");
    EXPECT_EQ(outcome.cancelled, c.yes) << label;
    // The answer is recorded twice, in the operation's flags and in the progress state, and both
    // must agree.
    EXPECT_EQ(flags.cancel.load(), c.yes) << label;
    EXPECT_EQ(state.cancel_requested.load(), c.yes) << label;
    EXPECT_EQ(outcome.enable_cancel, c.cancel) << label;
    EXPECT_EQ(outcome.enable_recover, c.recover) << label;
    EXPECT_EQ(outcome.enable_scan, c.scan) << label;
    EXPECT_EQ(outcome.status_line, c.status) << label;
    EXPECT_FALSE(flags.pause) << label;
  }
}

TEST(ProgressCancel, HideAndShowAgain) {
  ProgressState state;
  Start(state, Operation::Imaging, 10.0);
  state.SetSavedStatus("Drive Imaging");
  // Hiding returns a text for the status line only if there is something to say; here nothing is
  // being cancelled. Showing the window again returns the saved status.
  EXPECT_FALSE(HideProgress(state));
  EXPECT_TRUE(state.hidden);
  EXPECT_EQ(ShowProgressAgain(state), "Drive Imaging");
  EXPECT_FALSE(state.hidden);

  OperationFlags flags;
  ASSERT_TRUE(BeginCancel(state, flags, false));
  FinishCancel(state, flags, true, false);
  EXPECT_EQ(HideProgress(state), "Cancelling Operation...");

  // Restarting clears the cancel request in the state, without which BeginCancel would refuse. The
  // flags object is reused as the first cancel left it, so BeginCancel must go by the state and
  // not by the flags.
  Start(state, Operation::Scan, 10.0);
  ASSERT_TRUE(BeginCancel(state, flags, false));
  FinishCancel(state, flags, true, false);
  EXPECT_FALSE(HideProgress(state)) << "only imaging says so in the status line";
}

}  // namespace
}  // namespace qm
