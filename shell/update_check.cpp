/*
 * Asks the update server for its latest version over a non-blocking socket and tells the user the
 * answer. CheckForUpdate connects, sends and receives in turn, all under one deadline and one
 * cancel flag that WaitFor watches, then hands the bytes to ReadUpdateAnswer, which needs no
 * network. UpdateCheckJob runs this as a job, and ReportUpdateOutcome turns the outcome into
 * messages. An UpdateOutcome made with {} stands for Unreachable, which is what the bare early
 * returns rely on.
 */
#include "shell/update_check.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "common/file_io.h"
#include "common/text.h"

namespace qm {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kMarker = "latest version|";  // as FoldText gives it
// The marker must start more than this many bytes before the end of the data.
constexpr std::size_t kMarkerRoom = 20;
// How often a wait on the network looks at the cancel request.
constexpr std::chrono::milliseconds kCancelPoll{100};

std::string HostAndPort(const UpdateServer& server) {
  return server.port == 80 ? server.host : server.host + ":" + std::to_string(server.port);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The link ends where the data does, or at the first byte no web address holds.
std::string_view LinkPart(std::string_view rest) {
  // Compared as unsigned, since a byte from 0x80 up may be negative as a plain char and would then
  // end the link as if it were a control character.
  const auto end = std::find_if(rest.begin(), rest.end(),
                                [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == '\x7f'; });
  return rest.substr(0, static_cast<std::size_t>(end - rest.begin()));
}

enum class Wait { Ready, Failed, Cancelled };

// Waits until `fd` is ready for `events`, the deadline passes or a cancel comes.
Wait WaitFor(int fd, short events, Clock::time_point deadline, const std::atomic<bool>& cancel) {
  for (;;) {
    if (cancel.load()) return Wait::Cancelled;
    // Rounds down to whole milliseconds, so with less than one left the wait ends here rather than
    // calling poll with 0 over and over.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return Wait::Failed;
    pollfd watched{fd, events, 0};
    // Sleeps in slices of at most 100 ms: with 250 ms left the waits are about 100, 100 and 50,
    // with a look at the cancel flag before each.
    const int ready = ::poll(&watched, 1, static_cast<int>(std::min(left, kCancelPoll).count()));
    if (ready < 0 && errno != EINTR) return Wait::Failed;
    if (ready > 0) return Wait::Ready;
  }
}

// A connected non-blocking socket to the server; invalid when none of its
// addresses answered in time.
UniqueFd Connect(const UpdateServer& server, Clock::time_point deadline, const std::atomic<bool>& cancel,
                 bool& cancelled) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(server.host.c_str(), std::to_string(server.port).c_str(), &hints, &found) != 0) return {};
  const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, &::freeaddrinfo);
  for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
    UniqueFd socket(::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                             address->ai_protocol));
    if (!socket.Valid()) continue;
    if (::connect(socket.Get(), address->ai_addr, address->ai_addrlen) == 0) return socket;
    if (errno != EINPROGRESS) continue;
    const Wait wait = WaitFor(socket.Get(), POLLOUT, deadline, cancel);
    if (wait == Wait::Cancelled) {
      cancelled = true;
      return {};
    }
    // Writable only means the attempt is over. SO_ERROR tells whether it succeeded, and a refused
    // address leads on to the next one in the list.
    int error = 0;
    socklen_t size = sizeof error;
    if (wait == Wait::Ready && ::getsockopt(socket.Get(), SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)
      return socket;
  }
  return {};
}

enum class Sent { All, Failed, Cancelled };

Sent SendAll(int fd, std::string_view data, Clock::time_point deadline, const std::atomic<bool>& cancel) {
  while (!data.empty()) {
    // The kernel may take only part of the data, so the sent bytes are cut off and the rest is
    // tried again. MSG_NOSIGNAL turns a closed connection into an error return instead of a
    // SIGPIPE, which by default would end the program.
    const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      data.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Sent::Failed;
    const Wait wait = WaitFor(fd, POLLOUT, deadline, cancel);
    if (wait != Wait::Ready) return wait == Wait::Cancelled ? Sent::Cancelled : Sent::Failed;
  }
  return Sent::All;
}

// Reads until the server closes, an error or the time-out ends the
// exchange, or the limit is reached; what came until then is kept.
std::string ReceiveUpTo(int fd, std::size_t limit, Clock::time_point deadline, const std::atomic<bool>& cancel,
                        bool& cancelled) {
  std::string received(limit, '\0');
  std::size_t used = 0;
  while (used < limit) {
    const ssize_t got = ::recv(fd, received.data() + used, limit - used, 0);
    if (got > 0) {
      used += static_cast<std::size_t>(got);
      continue;
    }
    if (got == 0) break;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) break;
    const Wait wait = WaitFor(fd, POLLIN, deadline, cancel);
    // A time-out also leaves the loop below but does not set the flag, so an answer from a server
    // that keeps the connection open is still read.
    if (wait == Wait::Cancelled) cancelled = true;
    if (wait != Wait::Ready) break;
  }
  received.resize(used);
  return received;
}

UpdateOutcome CancelledOutcome() { return UpdateOutcome{UpdateFinding::Cancelled, {}, {}}; }

}  // namespace

std::string UpdateRequest(const UpdateServer& server) {
  const std::string page = server.page.starts_with('/') ? server.page : "/" + server.page;
  const std::string host = HostAndPort(server);
  return "GET http://" + host + page + " HTTP/1.0\r\nHost: " + host + "\r\n\r\n";
}

VersionNumber ParseVersion(std::string_view text) {
  VersionNumber version;
  std::size_t at = 0;
  while (version.given < version.parts.size() && at < text.size() && IsDigit(text[at])) {
    std::uint32_t& part = version.parts[version.given++];
    for (; at < text.size() && IsDigit(text[at]); ++at) {
      // The sum is made in 64 bits, where ten times the largest 32-bit value still fits, and is
      // then capped.
      const std::uint32_t digit = static_cast<std::uint32_t>(text[at] - '0');
      // A number too large to hold stays at the largest: still later than ours.
      part = static_cast<std::uint32_t>(
          std::min<std::uint64_t>(std::uint64_t{part} * 10 + digit, std::numeric_limits<std::uint32_t>::max()));
    }
    ++at;  // the one separator
  }
  return version;
}

// Arrays compare part by part from the left, so 4.10.0 is later than 4.9.5, and "5" is not later
// than "5.0" because `given` plays no part.
bool IsLaterThan(const VersionNumber& version, const VersionNumber& than) { return version.parts > than.parts; }

std::string VersionText(const VersionNumber& version) {
  std::string text;
  for (std::size_t i = 0; i < version.given; ++i) {
    if (i > 0) text += '.';
    text += std::to_string(version.parts[i]);
  }
  return text;
}

VersionNumber OwnVersion() { return ParseVersion(QUILLMEND_VERSION); }

UpdateOutcome ReadUpdateAnswer(std::string_view received) {
  received = received.substr(0, std::min(received.size(), kUpdateResponseLimit));
  // The position found in the folded copy is used in the original bytes, so folding must keep
  // every byte in its place.
  const std::size_t marker = FoldText(received).find(kMarker);
  // The npos test must come first, as adding to npos would wrap round to a small number. The
  // marker is 15 bytes long, so at least 6 bytes follow it: a marker at 0 needs 21 bytes in all.
  if (marker == std::string::npos || marker + kMarkerRoom >= received.size()) return {};
  const std::string_view after = received.substr(marker + kMarker.size());
  const std::size_t version_end = after.find('|');
  if (version_end == std::string_view::npos) return UpdateOutcome{UpdateFinding::NoVersionEnd, {}, {}};
  UpdateOutcome outcome;
  outcome.version = ParseVersion(after.substr(0, version_end));
  // A version without any number reads as 0.0.0, which is later than nothing, and so ends as
  // NoUpdate.
  if (!IsLaterThan(outcome.version, OwnVersion())) {
    outcome.finding = UpdateFinding::NoUpdate;
    return outcome;
  }
  outcome.finding = UpdateFinding::UpdateAvailable;
  outcome.link = LinkPart(after.substr(version_end + 1));
  return outcome;
}

UpdateOutcome CheckForUpdate(const UpdateServer& server, std::chrono::milliseconds timeout,
                             const std::atomic<bool>& cancel) {
  const Clock::time_point deadline = Clock::now() + timeout;
  bool cancelled = false;
  const UniqueFd socket = Connect(server, deadline, cancel, cancelled);
  // Looked at before the socket, because a cancelled Connect also returns an invalid one and would
  // pass for Unreachable.
  if (cancelled) return CancelledOutcome();
  if (!socket.Valid()) return {};
  const Sent sent = SendAll(socket.Get(), UpdateRequest(server), deadline, cancel);
  if (sent == Sent::Cancelled) return CancelledOutcome();
  if (sent == Sent::Failed) return {};
  const std::string received = ReceiveUpTo(socket.Get(), kUpdateResponseLimit, deadline, cancel, cancelled);
  if (cancelled) return CancelledOutcome();
  return ReadUpdateAnswer(received);
}

Job UpdateCheckJob(UpdateServer server, std::chrono::milliseconds timeout, std::shared_ptr<UpdateOutcome> outcome) {
  // The job holds its own copy of the shared pointer, so the outcome stays alive even if the
  // caller lets go of its copy before the job ends.
  return Job{JobKind::UpdateCheck, [server = std::move(server), timeout, outcome](JobContext& context) {
               *outcome = CheckForUpdate(server, timeout, context.flags.cancel);
               switch (outcome->finding) {
                 case UpdateFinding::Cancelled: return JobEnd::Cancelled;
                 case UpdateFinding::Unreachable: return JobEnd::Failed;
                 // NoUpdate, UpdateAvailable and NoVersionEnd all count as completed, since the
                 // server did answer.
                 default: return JobEnd::Completed;
               }
             }};
}

void ReportUpdateOutcome(const UpdateOutcome& outcome, const UpdateServer& server, FrontEnd& front_end,
                         const WebPageOpener& open) {
  const std::string& fallback = server.product_updates_page;
  switch (outcome.finding) {
    case UpdateFinding::NoUpdate:
      front_end.ShowMessage({"No new updates are available at this time.", "No Updates Available", Icon::Information});
      return;
    case UpdateFinding::UpdateAvailable: {
      const Question offer{"An update to version " + VersionText(outcome.version) +
                               " is available!\n"
                               "Important! Launching an Internet browser may write files to this computer's own "
                               "disk. If you have deleted data from this computer's own disk you may want to "
                               "consider using another computer to connect to the update website.\n"
                               "Would you like to visit the download page now?",
                           "Update Available", Icon::Information, Buttons::YesNo, {}};
      if (front_end.Ask(offer).reply != Reply::Yes) return;
      // A link that is no web address is never opened; the product page stands in.
      if (!open(outcome.link) && !fallback.empty()) open(fallback);
      return;
    }
    case UpdateFinding::Unreachable:
      // Without a product page there is nothing to offer, so the user gets a plain message instead
      // of a question.
      if (fallback.empty()) {
        front_end.ShowMessage({"Unable to connect to the update site.", "Update Error", Icon::Warning});
        return;
      }
      if (front_end
              .Ask({"Unable to connect to the update site.\n"
                    "Would you like to manually check the product download site for updates?",
                    "Update Error", Icon::Warning, Buttons::YesNo, {}})
              .reply == Reply::Yes)
        open(fallback);
      return;
    case UpdateFinding::NoVersionEnd:
    case UpdateFinding::Cancelled:
      return;
  }
}

}  // namespace qm
