/*
 * Exercises the tip queue, the rules that decide whether a tip opens, and the browser that steps
 * through queued tips. Most tests queue seven start-up tips first, so later entries begin at index
 * 7 and expected sizes build on 7. One call both queues a text and offers an id, and the two
 * effects are checked apart: a text can be queued with nothing opened, and an id can open with
 * nothing queued. Shown ids gather as bits in a mask that lasts until it is reset or one id is
 * allowed again.
 */
#include "session/tips.h"

#include <gtest/gtest.h>

#include "session/tip_texts.h"

#include <string>

namespace qm {
namespace {

// The order matters: entries are compared with this list index by index.
constexpr const char* kStartupTitles[] = {
    "Quillmend.",           "File Recovery.",        "Drive Image.",    "Export Scan list.",
    "Quillmend Event Log.", "Manual Scan Settings.", "File Selection.",
};

// Each number gives a different text, which keeps the duplicate rule from merging entries by
// accident.
std::string Text(int n) { return "Tip text " + std::to_string(n); }

TEST(TipTable, StartupTipsAreOnlyQueued) {
  TipTable tips;
  QueueStartupTips(tips);
  ASSERT_EQ(tips.Size(), 7u);
  EXPECT_EQ(tips.ShownMask(), 0u);
  EXPECT_EQ(tips.LastOfferedId(), kAddOnlyTipId);
  EXPECT_TRUE(tips.HasPendingTip());
  const auto entries = tips.Entries();
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(entries[i].title, kStartupTitles[i]);
    EXPECT_FALSE(entries[i].text.empty());
    EXPECT_LT(entries[i].text.size(), TipTable::kTextBytes) << "fits its field uncut";
    EXPECT_EQ(entries[i].id, kAddOnlyTipId);
  }
}

TEST(TipTable, SameTextTwiceKeepsTheNewestCopy) {
  TipTable tips;
  QueueStartupTips(tips);
  tips.ShowTip(0, "Drive Image", "Drive Image.", "Same words");
  tips.ShowTip(0, "Other", "Other.", Text(1));
  // Same text as the first added tip, so that older copy goes: 7 + 3 - 1 leaves 9, with Text(1)
  // moved down to index 7 and the new copy last.
  tips.ShowTip(8, "Drive Image", "Drive Image again.", "Same words");
  const auto entries = tips.Entries();
  ASSERT_EQ(entries.size(), 9u);
  EXPECT_EQ(entries[7].text, Text(1));
  EXPECT_EQ(entries[8].title, "Drive Image again.");
  EXPECT_EQ(entries[8].id, 8);
}

TEST(TipTable, DuplicatesAreKeptForAddOnlyTipsAndStartupTips) {
  TipTable tips;
  QueueStartupTips(tips);
  // A start-up tip's text queued again: the start-up entry stays.
  const std::string first = tips.Entries()[0].text;
  tips.ShowTip(0, "Tool Tip", "Quillmend.", first);
  EXPECT_EQ(tips.Size(), 8u);
  EXPECT_EQ(tips.Entries()[0].text, first);
  // The add-only id never replaces an older copy.
  tips.ShowTip(kAddOnlyTipId, "Tool Tip", "Again.", first);
  EXPECT_EQ(tips.Size(), 9u);
}

TEST(TipTable, KeepsFourteenAndNeverDropsStartupTips) {
  TipTable tips;
  QueueStartupTips(tips);
  // Ten more tips make 17 for 14 places. The three oldest added ones, Text(0) to Text(2), drop
  // out, so index 7 holds Text(3) and index 13 holds Text(9).
  for (int n = 0; n < 10; ++n) tips.ShowTip(0, "Tool Tip", "Tip.", Text(n));
  const auto entries = tips.Entries();
  ASSERT_EQ(entries.size(), TipTable::kMaxEntries);
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(entries[i].title, kStartupTitles[i]);
  for (std::size_t i = 7; i < 14; ++i) EXPECT_EQ(entries[i].text, Text(static_cast<int>(i) - 4));
}

TEST(TipTable, OpensOncePerRun) {
  TipTable tips;
  QueueStartupTips(tips);
  TipOffer offer = tips.ShowTip(8, "Drive Image", "Drive Image.", Text(1));
  EXPECT_TRUE(offer.open);
  EXPECT_EQ(offer.id, 8);
  EXPECT_EQ(tips.ShownMask(), 8u);

  // The repeated text replaces its older copy even though nothing opens, so the size stays at 8.
  offer = tips.ShowTip(8, "Drive Image", "Drive Image.", Text(1));
  EXPECT_FALSE(offer.open) << "already shown in this run";
  EXPECT_EQ(tips.Size(), 8u);

  // Queued only: the last offered id stays.
  offer = tips.ShowTip(0, "Tool Tip", "Tip.", Text(2));
  EXPECT_FALSE(offer.open);
  EXPECT_EQ(tips.LastOfferedId(), 8);

  // Offered again with no texts: nothing is queued.
  offer = tips.ShowTip(16);
  EXPECT_TRUE(offer.open);
  EXPECT_EQ(tips.Size(), 9u);
  // Ids combine as bits: 8 | 16 = 24. Allowing 16 again clears that bit alone and leaves 8.
  EXPECT_EQ(tips.ShownMask(), 24u);
  EXPECT_EQ(tips.LastOfferedId(), 16);

  // A new scan lets one tip open again.
  tips.AllowAgain(16);
  EXPECT_EQ(tips.ShownMask(), 8u);
  EXPECT_TRUE(tips.ShowTip(16).open);

  tips.ResetShown();
  EXPECT_TRUE(tips.ShowTip(8).open);
}

TEST(TipTable, PartialTextsQueueNothing) {
  TipTable tips;
  QueueStartupTips(tips);
  tips.ClearPendingTip();
  // The empty title keeps the tip out of the queue and the pending mark unset, yet id 4 still
  // opens.
  EXPECT_TRUE(tips.ShowTip(4, "Category", "", "Text").open);
  EXPECT_EQ(tips.Size(), 7u);
  EXPECT_FALSE(tips.HasPendingTip());
}

TEST(TipTable, TipsOffOnlyQueue) {
  TipTable tips;
  QueueStartupTips(tips);
  // The extra bit shows that the tips switch is read from its own bit, whatever else the options
  // hold.
  tips.ApplyOptions(kOptionTipsOff | 0x1000);
  EXPECT_FALSE(tips.TipsOn());
  const TipOffer offer = tips.ShowTip(8, "Drive Image", "Drive Image.", Text(1));
  EXPECT_FALSE(offer.open);
  EXPECT_EQ(tips.Size(), 8u);
  EXPECT_TRUE(tips.HasPendingTip());
  EXPECT_EQ(tips.LastOfferedId(), 8);
  // An offer made while tips are off isn't counted as shown, which is why id 8 can still open once
  // they are back on.
  EXPECT_EQ(tips.ShownMask(), 0u);

  tips.ApplyOptions(0x1000);
  EXPECT_TRUE(tips.TipsOn());
  EXPECT_TRUE(tips.ShowTip(8).open);
}

TEST(TipTable, ToolTipButton) {
  TipTable tips;
  QueueStartupTips(tips);
  tips.ClearPendingTip();
  EXPECT_FALSE(tips.ToolTipButton().open) << "nothing waiting";

  // Id 0 leaves a tip waiting without recording an offered id, so the button falls back to a
  // default id.
  tips.ShowTip(0, "Tool Tip", "Tip.", Text(1));
  TipOffer offer = tips.ToolTipButton();
  EXPECT_TRUE(offer.open);
  EXPECT_EQ(offer.id, kFileAndFolderRecoveryTipId) << "nothing was offered before";

  // This call already opens id 8 and marks it shown; the button ignores the mask and opens it
  // again.
  tips.ShowTip(8, "Drive Image", "Drive Image.", Text(2));
  offer = tips.ToolTipButton();
  EXPECT_TRUE(offer.open) << "whatever was shown before";
  EXPECT_EQ(offer.id, 8);
}

TEST(TipTable, TextsAreCutToTheirFields) {
  TipTable tips;
  const std::string long_title(60, 'a');
  // 48 letters and a two-byte character: the character does not fit whole.
  const std::string split_title = std::string(48, 'b') + "\xC3\xA9";
  const std::string long_text(1200, 'c');
  tips.ShowTip(0, long_title, long_title, long_text);
  // The explicit length of 12 keeps the zero byte and "hidden" in the string; the stored text must
  // end at that zero.
  tips.ShowTip(0, "Category", split_title, std::string("Short\0hidden", 12));
  const auto entries = tips.Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].title.size(), TipTable::kTitleBytes - 1);
  EXPECT_EQ(entries[0].category.size(), TipTable::kCategoryBytes - 1);
  EXPECT_EQ(entries[0].text.size(), TipTable::kTextBytes - 1);
  EXPECT_EQ(entries[1].title, std::string(48, 'b'));
  EXPECT_EQ(entries[1].text, "Short");
}

TEST(TipTable, BrowserStepsBetweenOldestAndNewest) {
  TipBrowser browser(3);
  EXPECT_EQ(browser.Index(), 2u);
  EXPECT_FALSE(browser.CanGoNewer());
  EXPECT_TRUE(browser.CanGoOlder());
  browser.Older();
  browser.Older();
  EXPECT_EQ(browser.Index(), 0u);
  EXPECT_FALSE(browser.CanGoOlder());
  // Stepping past the oldest entry leaves the index at 0 instead of wrapping round the unsigned
  // value.
  browser.Older();
  EXPECT_EQ(browser.Index(), 0u);
  browser.Newer();
  EXPECT_EQ(browser.Index(), 1u);
  EXPECT_TRUE(browser.CanGoNewer());

  // With no entries there is no newest index to start from, so both directions must be closed.
  TipBrowser empty(0);
  EXPECT_FALSE(empty.CanGoOlder());
  EXPECT_FALSE(empty.CanGoNewer());
}

}  // namespace
}  // namespace qm
