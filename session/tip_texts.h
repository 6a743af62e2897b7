#pragma once
// The texts of the tips the program offers: the seven start-up tips, queued
// at every start, and the ones offered when the user reaches a feature.
#include <cstdint>
#include <string_view>

#include "session/tips.h"

namespace qm {

struct TipText {
  std::int32_t id;
  std::string_view category;
  std::string_view title;
  std::string_view text;
};

// Offered ids; each is a bit of the table's shown mask. The file tip comes
// back after every new scan.
inline constexpr std::int32_t kFileRecoveryResumedTipId = 0x2;
inline constexpr std::int32_t kEventLogTipId = 0x4;
inline constexpr std::int32_t kDriveImageTipId = 0x8;
inline constexpr std::int32_t kFileRecoveryTipId = 0x10;
inline constexpr std::int32_t kRecoverySettingsTipId = 0x20;
inline constexpr std::int32_t kExportTipId = 0x40;
inline constexpr std::int32_t kFileSelectionTipId = 0x80;
inline constexpr std::int32_t kManualSettingsTipId = 0x100;
inline constexpr std::int32_t kSelectingDriveTipId = 0x200;
inline constexpr std::int32_t kDeletedPartitionTipId = 0x400;
inline constexpr std::int32_t kDrivePropertiesTipId = 0x800;

// Queues the start-up tips; they are only queued, never offered.
void QueueStartupTips(TipTable& tips);

const TipText& FileAndFolderRecoveryTip();
// Retained results were reloaded at start.
const TipText& FileRecoveryResumedTip();
// The Event Log menu is about to open.
const TipText& EventLogTip();
// Files were just ticked.
const TipText& FileRecoveryTip();
// The list is about to be exported.
const TipText& ExportTip();
// The recovery settings opened, and closed.
const TipText& RecoverySettingsTip();
const TipText& FileSelectionTip();
// File Scan Options' Settings pressed.
const TipText& ManualSettingsTip();
// The Drive Image window opened.
const TipText& DriveImageTip();
// The start wizard's File Recovery was chosen.
const TipText& SelectingDriveTip();
// "Deleted a Partition" was taken in the wizard.
const TipText& DeletedPartitionTip();
// Drive Properties' Save pressed.
const TipText& DrivePropertiesTip();

inline TipOffer OfferTip(TipTable& tips, const TipText& tip) {
  return tips.ShowTip(tip.id, tip.category, tip.title, tip.text);
}

}  // namespace qm
