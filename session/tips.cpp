/*
 * Keeps the queue of tips and decides when one may open the window, with one mutex guarding all of
 * the state. ShowTip does the work: it stores the text, trims the table, then checks the id
 * against the shown mask. ToolTipButton bypasses that mask, and the remaining methods read or
 * reset single fields.
 */
#include "session/tips.h"

#include "common/text.h"

namespace qm {
namespace {

// The text as its field holds it: up to a NUL, cut to fit, never in the
// middle of a UTF-8 character.
std::string Fit(std::string_view text, std::size_t field_bytes) {
  // One byte is kept back for the NUL, so a 50-byte title field holds at most 49 bytes of text.
  return std::string(FirstBytes(UpToNul(text), field_bytes - 1));
}

// Going through 32 bits first prevents sign extension: -1 becomes 0xFFFFFFFF, not 64 set bits.
std::uint64_t Bits(std::int32_t id) { return static_cast<std::uint32_t>(id); }

}  // namespace

TipOffer TipTable::ShowTip(std::int32_t id, std::string_view category, std::string_view title,
                           std::string_view text) {
  std::lock_guard lock(mutex_);
  if (!category.empty() && !title.empty() && !text.empty()) {
    TipEntry entry{Fit(title, kTitleBytes), Fit(category, kCategoryBytes), Fit(text, kTextBytes),
                   id};
    if (id != kAddOnlyTipId) {
      // The newest copy stays: it is the one the window opens on.
      std::erase_if(entries_, [&, index = std::size_t{0}](const TipEntry& old) mutable {
        return index++ >= kStartupTips && old.text == entry.text;
      });
    }
    entries_.push_back(std::move(entry));
    pending_ = true;
    if (entries_.size() > kMaxEntries) {
      // Index 7 is the oldest tip after the start-up ones; a fifteenth entry pushes it out.
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(kStartupTips));
    }
  }
  if (id == 0 || id == kAddOnlyTipId) return {};
  // Recorded before the check, so the button can reopen a tip that was held back. With tips off
  // the mask bit stays clear, and the first offer after they are switched on still opens the
  // window.
  last_offered_ = id;
  if (!tips_on_ || (shown_mask_ & Bits(id)) != 0) return {false, id};
  shown_mask_ |= Bits(id);
  return {true, id};
}

TipOffer TipTable::ToolTipButton() {
  std::lock_guard lock(mutex_);
  if (!pending_ || entries_.empty()) return {};
  if (last_offered_ == kAddOnlyTipId) last_offered_ = kFileAndFolderRecoveryTipId;
  return {true, last_offered_};
}

void TipTable::ResetShown() {
  std::lock_guard lock(mutex_);
  shown_mask_ = 0;
}

void TipTable::AllowAgain(std::int32_t id) {
  std::lock_guard lock(mutex_);
  shown_mask_ &= ~Bits(id);
}

void TipTable::SetTipsOn(bool on) {
  std::lock_guard lock(mutex_);
  tips_on_ = on;
}

bool TipTable::TipsOn() const {
  std::lock_guard lock(mutex_);
  return tips_on_;
}

bool TipTable::HasPendingTip() const {
  std::lock_guard lock(mutex_);
  return pending_;
}

void TipTable::ClearPendingTip() {
  std::lock_guard lock(mutex_);
  pending_ = false;
}

std::uint64_t TipTable::ShownMask() const {
  std::lock_guard lock(mutex_);
  return shown_mask_;
}

std::int32_t TipTable::LastOfferedId() const {
  std::lock_guard lock(mutex_);
  return last_offered_;
}

std::size_t TipTable::Size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::vector<TipEntry> TipTable::Entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

}  // namespace qm
