#pragma once
// The user's options: two 32-bit words of bits, kept as the 8-byte file
// "Quillmend_Settings" in the private config folder (little-endian word 0,
// then word 1).
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace qm {

inline constexpr std::string_view kSettingsFileName = "Quillmend_Settings";

// Word 0 as a first run finds it.
inline constexpr std::uint32_t kDefaultOptionWord0 = 8920;
// "Restore Product Defaults": the defaults with the agreement accepted.
inline constexpr std::uint32_t kProductDefaultsWord0 = 8921;
// The recovery settings' Reset.
inline constexpr std::uint32_t kResetOptionWord0 = 0x601822D9;
inline constexpr std::uint32_t kResetOptionWord1 = 3;

// Bits of word 0 that no single subsystem owns.
inline constexpr std::uint32_t kOptionAgreementAccepted = 0x1;
inline constexpr std::uint32_t kOptionPreviewClosed = 0x2;
inline constexpr std::uint32_t kOptionFolderView = 0x20;
inline constexpr std::uint32_t kOptionNoStartWizard = 0x800;
inline constexpr std::uint32_t kOptionAlwaysDriveWizard = 0x1000;
inline constexpr std::uint32_t kOptionNoFolderPrompt = 0x20000000;
inline constexpr std::uint32_t kOptionPreviewNoticeAnswered = 0x40000000;
// Word 1: the partition prompts are not shown again.
inline constexpr std::uint32_t kOptionNoPartitionPrompts = 0x1;

struct OptionBits {
  std::uint32_t word0 = kDefaultOptionWord0;
  std::uint32_t word1 = 0;
  bool operator==(const OptionBits&) const = default;
};

// The stored words; the defaults when the file is missing, not exactly 8
// bytes long, or not a regular file. Without retained results the
// skip-unrecoverable bit is set for the run.
OptionBits LoadSettings(const std::filesystem::path& dir, bool retained_results_loaded);

// Stores both words. False when the file could not be written.
bool StoreSettings(const std::filesystem::path& dir, const OptionBits& options);

}  // namespace qm
