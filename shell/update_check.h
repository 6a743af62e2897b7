#pragma once
// "Check for Updates": one HTTP/1.0 exchange with the maker's update
// server over a plain TCP connection. The server's page carries the line
// "Latest Version|<version>|<download link>"; the version is compared with
// the program's own and the user is offered the download page.
//
// Everything the server sends is untrusted: at most kUpdateResponseLimit
// bytes are read and looked at, and the link is only ever handed to an
// opener that accepts web addresses alone. Nothing is logged.
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/front_end.h"
#include "common/job.h"

namespace qm {

// Where the check asks, as the build set it (shell/web_addresses.h).
struct UpdateServer {
  std::string host;  // empty: the program was built without an update server
  std::uint16_t port = 80;
  // The page that names the latest version, from the server's root.
  std::string page = "/pub/download/qmv/QMV.html";
  // The maker's product-updates page: offered when the server cannot be
  // reached, and opened instead of a download link that is no web address.
  // Empty: there is none.
  std::string product_updates_page;
};

// The request for the server's page: "GET http://HOST/PAGE HTTP/1.0", the
// Host line and the empty line that ends the header. A port other than 80
// is part of the address and of the Host line.
std::string UpdateRequest(const UpdateServer& server);

// The most of the answer (header and body together) that is read.
inline constexpr std::size_t kUpdateResponseLimit = 8192;
inline constexpr std::chrono::milliseconds kUpdateTimeout{15000};

// A version as up to three numbers, each separated from the next by one
// character that is not a digit ("4.3.1", "5.0", "4"). Missing numbers
// count as 0; `given` says how many there were.
struct VersionNumber {
  std::array<std::uint32_t, 3> parts{};
  std::size_t given = 0;
};
VersionNumber ParseVersion(std::string_view text);
bool IsLaterThan(const VersionNumber& version, const VersionNumber& than);
// The numbers that were given, joined with dots ("4.3.1", "5.0").
std::string VersionText(const VersionNumber& version);
// This program's version.
VersionNumber OwnVersion();

enum class UpdateFinding {
  NoUpdate,         // the latest version is not later than this one
  UpdateAvailable,  // `version` and `link` say what and where
  NoVersionEnd,     // a version with no '|' after it: nothing is said
  Unreachable,      // no connection, no answer, or no marker in it
  Cancelled,        // the program is closing
};

struct UpdateOutcome {
  UpdateFinding finding = UpdateFinding::Unreachable;
  VersionNumber version;
  std::string link;
};

// What the received bytes (only their first kUpdateResponseLimit count)
// say. The marker "Latest Version|" is found in any letter case, but only
// where it starts more than 20 bytes before the end: a version and a link
// must have room to follow it. The version runs to the next '|', the link
// from there to the end of the data (up to the first blank or control
// character, which no web address holds).
UpdateOutcome ReadUpdateAnswer(std::string_view received);

// Connects to the server, sends the request and reads the answer until the
// server closes, an error occurs or the limit is reached. The connection
// and the whole exchange together last at most `timeout`; `cancel` is seen
// within a tenth of a second (the host name lookup aside).
UpdateOutcome CheckForUpdate(const UpdateServer& server, std::chrono::milliseconds timeout,
                             const std::atomic<bool>& cancel);

// The check as a job; its outcome is written to `outcome` before it ends.
Job UpdateCheckJob(UpdateServer server, std::chrono::milliseconds timeout, std::shared_ptr<UpdateOutcome> outcome);

// Opens a web page; false when `address` was not opened (not a web address).
using WebPageOpener = std::function<bool(const std::string& address)>;

// Tells the user what the check found and opens the page they agree to.
// A cancelled check and a version without its end say nothing.
void ReportUpdateOutcome(const UpdateOutcome& outcome, const UpdateServer& server, FrontEnd& front_end,
                         const WebPageOpener& open);

}  // namespace qm
