#pragma once
// The tip table: short help texts that parts of the program queue as the user
// reaches them. The first seven are the start-up tips and stay for the whole
// run; later ones are kept newest-last, one copy of each text, at most 14 in
// all. A tip with a real id opens the Tool Tip window the first time it is
// offered in a run; the table says when, the front end does the showing.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// Queued only: never opens the window and never replaces an older copy.
inline constexpr std::int32_t kAddOnlyTipId = -1;
// Offered by the Tool Tip button when nothing has been offered yet.
inline constexpr std::int32_t kFileAndFolderRecoveryTipId = 1;
// Option bit: tool tips are switched off.
inline constexpr std::uint32_t kOptionTipsOff = 0x400;

struct TipEntry {
  std::string title;
  std::string category;
  std::string text;
  std::int32_t id = 0;
};

// The front end's part of an offer.
struct TipOffer {
  bool open = false;  // open the Tool Tip window on the newest entry
  std::int32_t id = 0;
};

class TipTable {
 public:
  static constexpr std::size_t kSlots = 15;
  static constexpr std::size_t kStartupTips = 7;
  static constexpr std::size_t kMaxEntries = 14;
  // Field sizes including the terminating NUL of the stored layout; longer
  // texts are cut at a character boundary.
  static constexpr std::size_t kTitleBytes = 50;
  static constexpr std::size_t kCategoryBytes = 50;
  static constexpr std::size_t kTextBytes = 1000;

  // Queues the tip when all three texts are given, then offers it: ids 0 and
  // kAddOnlyTipId are only queued; otherwise the window opens unless tips are
  // off or the id was already shown in this run.
  TipOffer ShowTip(std::int32_t id, std::string_view category, std::string_view title,
                   std::string_view text);
  // Offers again without queueing anything.
  TipOffer ShowTip(std::int32_t id) { return ShowTip(id, {}, {}, {}); }
  // The main window's Tool Tip button: when it has a tip, opens the window on
  // the last tip offered whatever was shown before.
  TipOffer ToolTipButton();

  // A new run: nothing shown yet.
  void ResetShown();
  // These tips may open the window once more in this run.
  void AllowAgain(std::int32_t id);
  void SetTipsOn(bool on);
  // Tips follow option bit kOptionTipsOff.
  void ApplyOptions(std::uint32_t options) { SetTipsOn((options & kOptionTipsOff) == 0); }
  bool TipsOn() const;

  // The Tool Tip button's mark that a tip is waiting.
  bool HasPendingTip() const;
  void ClearPendingTip();

  std::uint64_t ShownMask() const;
  std::int32_t LastOfferedId() const;
  std::size_t Size() const;
  std::vector<TipEntry> Entries() const;

 private:
  mutable std::mutex mutex_;
  std::vector<TipEntry> entries_;
  std::uint64_t shown_mask_ = 0;
  std::int32_t last_offered_ = kAddOnlyTipId;
  bool tips_on_ = true;
  bool pending_ = false;
};

// The Tool Tip window's position in the table: it opens on the newest entry;
// "< Tip" steps to older entries, "Tip >" back to newer ones.
class TipBrowser {
 public:
  explicit TipBrowser(std::size_t count) : count_(count), index_(count > 0 ? count - 1 : 0) {}
  std::size_t Index() const { return index_; }
  bool CanGoOlder() const { return index_ > 0; }
  bool CanGoNewer() const { return index_ + 1 < count_; }
  void Older() {
    if (CanGoOlder()) --index_;
  }
  void Newer() {
    if (CanGoNewer()) ++index_;
  }

 private:
  std::size_t count_;
  std::size_t index_;
};

}  // namespace qm
