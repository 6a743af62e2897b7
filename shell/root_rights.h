#pragma once
// Reading drives needs root rights. The desktop program, started by an
// ordinary user (from the desktop's menu, say), asks for them the way Linux
// desktops do: it runs itself again through pkexec, which shows the
// desktop's password window and starts the program as root. pkexec hands a
// program the display only when a polkit action naming that very program
// allows it, so the program asks only when such an action is installed
// where polkit reads it; otherwise, or when the rights are refused, it runs
// as the user, who can still scan image files.
#include <filesystem>
#include <optional>
#include <string>

namespace qm {

// Where polkit reads its actions from.
inline constexpr const char* kPolkitActionsFolder = "/usr/share/polkit-1/actions";
// The option that keeps the program from asking.
inline constexpr const char* kAsUserOption = "--as-user";

inline constexpr const char* kWithoutRootRightsTitle = "Without Root Rights";
inline constexpr const char* kWithoutRootRightsText =
    "Quillmend is running without root rights, so it cannot read drives. Disk image files "
    "can still be opened and scanned.\n\n"
    "To scan a drive, start Quillmend again and enter the administrator password when "
    "asked, or run it as root.";

// What the start of the program knows when it decides.
struct RootRightsStart {
  bool root = false;                   // the effective user is root
  bool display = false;                // there is a display to show windows on
  bool as_user = false;                // --as-user was given
  std::filesystem::path program;       // the program's own file
  std::filesystem::path policy;        // the installed polkit action's file
};

// The facts of this process: effective user, DISPLAY / WAYLAND_DISPLAY,
// the arguments, /proc/self/exe and the action's file in kPolkitActionsFolder.
RootRightsStart ThisProgramsStart(int argc, char** argv);

// Whether to ask: not root, a display, no --as-user, and the polkit action
// names `start.program` as the program it may run with the display.
bool ShouldAskForRootRights(const RootRightsStart& start);

// Runs `pkexec PROGRAM` (`pkexec` is looked up on PATH unless it names a
// file) and waits for it. Returns the program's exit status once it ran as
// root; nothing when the rights were not given: pkexec missing, or its own
// statuses 126 (password window dismissed) and 127 (not allowed, or no
// polkit to ask). No arguments are passed on: the user's command line must
// not steer a program running as root (Qt's -platformpluginpath would load
// code of the user's choosing).
std::optional<int> RunWithRootRights(const std::string& pkexec, const std::filesystem::path& program);

}  // namespace qm
