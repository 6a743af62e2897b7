#pragma once
// The per-user folder that keeps the program's state between runs (the event
// log copy, retained scan results). It holds what the user found on their
// disks, so it is private (mode 0700) and files in it are opened so that a
// symbolic link planted there is never followed.
#include <filesystem>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/file_io.h"

namespace qm {

// $XDG_STATE_HOME/quillmend (default ~/.local/state/quillmend), created with
// mode 0700 together with any missing parents. Empty when the folder cannot
// be created, is a symbolic link, is not a directory or belongs to another
// user. A looser mode is tightened to 0700.
std::optional<std::filesystem::path> PrivateStateDir();
// $XDG_CONFIG_HOME/quillmend (default ~/.config/quillmend), the home of the
// settings, made and checked the same way.
std::optional<std::filesystem::path> PrivateConfigDir();

// Opens `name` (a single path component) inside `dir`, never following a
// symbolic link and accepting only a regular file. Writing creates the file
// with mode 0600 or truncates it. An invalid UniqueFd on failure.
UniqueFd OpenPrivateFileForWriting(const std::filesystem::path& dir, std::string_view name);
UniqueFd OpenPrivateFileForReading(const std::filesystem::path& dir, std::string_view name);

// The whole of `name` inside `dir` (opened as above); nothing when it is
// missing, unreadable or longer than `max_bytes`.
std::optional<std::string> ReadPrivateFile(const std::filesystem::path& dir, std::string_view name,
                                           std::size_t max_bytes);

// Replaces the contents of `name` inside `dir` with `data`.
bool WritePrivateFile(const std::filesystem::path& dir, std::string_view name,
                      std::string_view data);

}  // namespace qm
