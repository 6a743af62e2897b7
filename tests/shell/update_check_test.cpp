/*
 * Follows the update check from the bytes received to what the user sees. ReadUpdateAnswer and
 * ParseVersion are fed fixed answers, UpdateRequest is compared byte for byte, and
 * ReportUpdateOutcome runs with a scripted front end and an opener that only records addresses.
 * The last group sends real requests to a server on the loopback address, where a time limit or a
 * cancel has to end the wait. An UpdateOutcome is what links the stages: reading or exchanging
 * fills it, reporting turns it into a message, a question or silence.
 */
#include "shell/update_check.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "common/silent_front_end.h"
#include "support/local_http_server.h"
#include "support/scripted_front_end.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kHead = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n";

std::string Answer(std::string_view body) { return std::string(kHead) + std::string(body); }

TEST(UpdateAnswer, FindsTheVersionAndLinkOrSaysWhyNot) {
  // 15 bytes long, which the boundary cases rely on. With "5.0|x" after it the marker starts
  // exactly 20 bytes before the end and is not accepted; with "5.0|xy" it starts 21 bytes before
  // and is.
  const std::string marker = "Latest Version|";
  // Version and link default to empty, so a row that names no link also checks that none is
  // returned. That holds for NoUpdate too, even where the answer contained a link.
  struct Case {
    const char* what;
    std::string received;
    UpdateFinding finding;
    std::string version = {};
    std::string link = {};
  };
  // In the last row the marker starts 21 bytes before the limit. Its 15 bytes and the 4 of "5.0|"
  // leave room for two more, so the link is cut to "ht" and the update is still reported.
  const Case cases[] = {
      {"the marker in other letter case, our own version",
       Answer("<p>lATEST vERSION|4.3|http://updates.example/qm.exe</p>"), UpdateFinding::NoUpdate, "4.3"},
      {"4.3.1", Answer("Latest Version|4.3.1|http://updates.example/qm-4.3.1.exe"), UpdateFinding::UpdateAvailable,
       "4.3.1", "http://updates.example/qm-4.3.1.exe"},
      {"4.4", Answer("Latest Version|4.4|https://updates.example/get?v=4.4"), UpdateFinding::UpdateAvailable, "4.4",
       "https://updates.example/get?v=4.4"},
      {"5.0", Answer("Latest Version|5.0|http://updates.example/qm.exe"), UpdateFinding::UpdateAvailable, "5.0",
       "http://updates.example/qm.exe"},
      {"numbers compare as numbers", Answer("Latest Version|4.10|http://u.example/x"),
       UpdateFinding::UpdateAvailable, "4.10", "http://u.example/x"},
      {"4.3.0", Answer("Latest Version|4.3.0|http://u.example/x"), UpdateFinding::NoUpdate, "4.3.0"},
      {"older", Answer("Latest Version|4.2.99|http://u.example/x"), UpdateFinding::NoUpdate, "4.2.99"},
      {"no number at all", Answer("Latest Version|soon|http://u.example/x"), UpdateFinding::NoUpdate, ""},
      {"the link ends at the line's end", Answer("Latest Version|4.4|http://u.example/x.exe\r\n<br>\r\n"),
       UpdateFinding::UpdateAvailable, "4.4", "http://u.example/x.exe"},
      {"the first marker counts", Answer("Latest Version|4.3|a  Latest Version|5.0|http://u.example/x"),
       UpdateFinding::NoUpdate, "4.3"},
      {"NULs before the marker", std::string("\0\0\0", 3) + "Latest Version|5.0|http://u.example/x",
       UpdateFinding::UpdateAvailable, "5.0", "http://u.example/x"},
      {"no second '|'", Answer("Latest Version|5.0 http://updates.example/qm.exe"), UpdateFinding::NoVersionEnd},
      {"no marker", Answer("<html>Not Found</html>"), UpdateFinding::Unreachable},
      {"nothing received", "", UpdateFinding::Unreachable},
      // The marker must start more than 20 bytes before the end.
      {"the marker in the last 20 bytes", Answer("Latest Version|5.0|x"), UpdateFinding::Unreachable},
      {"the marker 21 bytes before the end", Answer("Latest Version|5.0|xy"), UpdateFinding::UpdateAvailable, "5.0",
       "xy"},
      // Only the first 8,192 bytes are looked at.
      {"the marker beyond the buffer", std::string(kUpdateResponseLimit, ' ') + marker + "5.0|http://u.example/x",
       UpdateFinding::Unreachable},
      {"the marker across the buffer's end",
       std::string(kUpdateResponseLimit - 5, ' ') + marker + "5.0|http://u.example/x", UpdateFinding::Unreachable},
      {"the marker in the buffer's last 20 bytes, more data after",
       std::string(kUpdateResponseLimit - 20, ' ') + marker + "5.0|http://u.example/x", UpdateFinding::Unreachable},
      {"the marker 21 bytes before the buffer's end, the link cut there",
       std::string(kUpdateResponseLimit - 21, ' ') + marker + "5.0|http://u.example/x",
       UpdateFinding::UpdateAvailable, "5.0", "ht"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The answer is handed over with its HTTP head, which is not required: the row with leading
    // NULs has none and still yields an update. Finding the marker is what counts.
    const UpdateOutcome outcome = ReadUpdateAnswer(c.received);
    EXPECT_EQ(outcome.finding, c.finding);
    // VersionText writes as many numbers as were given, so "4.3.0" keeps its last zero although it
    // ranks equal to 4.3, and a version without numbers gives an empty text.
    EXPECT_EQ(VersionText(outcome.version), c.version);
    EXPECT_EQ(outcome.link, c.link);
  }
}

TEST(UpdateAnswer, VersionsAreUpToThreeNumbersWithOneSeparatorEach) {
  struct Case {
    const char* text;
    std::array<std::uint32_t, 3> parts;
    std::size_t given;
  };
  // Reading stops at the first place where a number is expected and none stands: "4..4" gives one
  // number and "v5.0" gives none. Numbers not given count as 0, a fourth is ignored, and one too
  // large for 32 bits becomes 4294967295 instead of wrapping round to a small value.
  const Case cases[] = {
      {"4.3.1", {4, 3, 1}, 3},
      {"5", {5, 0, 0}, 1},
      {"4,4", {4, 4, 0}, 2},
      {"4.3.1.9", {4, 3, 1}, 3},
      {"4..4", {4, 0, 0}, 1},
      {"4.4 beta", {4, 4, 0}, 2},
      {"v5.0", {0, 0, 0}, 0},
      {"99999999999.1", {4294967295u, 1, 0}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const VersionNumber version = ParseVersion(c.text);
    EXPECT_EQ(version.parts, c.parts);
    EXPECT_EQ(version.given, c.given);
  }
  EXPECT_EQ(VersionText(OwnVersion()), QUILLMEND_VERSION);
}

TEST(UpdateRequest, AsksForTheAbsoluteAddressWithTheHostLine) {
  UpdateServer server;
  server.host = "updates.example";
  // Host alone is set here, so this also pins the default page and shows that the default port is
  // written in neither place.
  EXPECT_EQ(UpdateRequest(server),
            "GET http://updates.example/pub/download/qmv/QMV.html HTTP/1.0\r\nHost: updates.example\r\n\r\n");
  // Another port has to appear both in the address and in the Host line.
  server.port = 8080;
  // Given without a leading slash; the request supplies it.
  server.page = "latest.html";
  EXPECT_EQ(UpdateRequest(server),
            "GET http://updates.example:8080/latest.html HTTP/1.0\r\nHost: updates.example:8080\r\n\r\n");
}

// What the user is told, and what the opener is handed.
struct Reported {
  test::ScriptedFrontEnd front_end;
  std::vector<std::string> opened;
  // The opener refuses anything that does not start with this.
  std::string accepted = "http";

  // Runs one outcome through the report. The opener notes each address before it judges it, so
  // `opened` also holds the refused ones, in the order they were tried. Lists are not cleared
  // between calls on the same object.
  void Report(const UpdateOutcome& outcome, std::string product_page = {}) {
    UpdateServer server;
    server.host = "updates.example";
    server.product_updates_page = std::move(product_page);
    ReportUpdateOutcome(outcome, server, front_end, [this](const std::string& address) {
      opened.push_back(address);
      return address.starts_with(accepted);
    });
  }
};

TEST(UpdateReport, NoUpdateIsAMessage) {
  Reported r;
  r.Report(ReadUpdateAnswer(Answer("Latest Version|4.3|http://u.example/x")));
  ASSERT_EQ(r.front_end.messages.size(), 1u);
  EXPECT_EQ(r.front_end.messages[0].text, "No new updates are available at this time.");
  EXPECT_EQ(r.front_end.messages[0].caption, "No Updates Available");
  EXPECT_EQ(r.front_end.messages[0].icon, Icon::Information);
  EXPECT_TRUE(r.front_end.questions.empty());
  EXPECT_TRUE(r.opened.empty());
}

TEST(UpdateReport, AnUpdateIsOfferedAndYesOpensItsLink) {
  Reported r;
  const UpdateOutcome outcome = ReadUpdateAnswer(Answer("Latest Version|4.3.1|http://u.example/qm.exe"));
  // Replies are scripted before the report, because the question is asked and answered inside that
  // call.
  r.front_end.Script(Reply::No);
  r.Report(outcome, "https://maker.example/updates");
  ASSERT_EQ(r.front_end.questions.size(), 1u);
  const Question& offer = r.front_end.questions[0];
  EXPECT_EQ(offer.text,
            "An update to version 4.3.1 is available!\n"
            "Important! Launching an Internet browser may write files to this computer's own disk. If you have "
            "deleted data from this computer's own disk you may want to consider using another computer to connect "
            "to the update website.\n"
            "Would you like to visit the download page now?");
  EXPECT_EQ(offer.caption, "Update Available");
  EXPECT_EQ(offer.icon, Icon::Information);
  EXPECT_EQ(offer.buttons, Buttons::YesNo);
  EXPECT_TRUE(r.opened.empty()) << "No opens nothing";

  r.front_end.Script(Reply::Yes);
  r.Report(outcome, "https://maker.example/updates");
  // The same object served both runs, so a single entry means that No opened nothing and that an
  // accepted link keeps the product page from being opened as well.
  EXPECT_EQ(r.opened, std::vector<std::string>{"http://u.example/qm.exe"});
  EXPECT_TRUE(r.front_end.messages.empty());
}

TEST(UpdateReport, ALinkTheOpenerRefusesGivesWayToTheProductPage) {
  Reported r;
  // Reading the answer passes the link on as it came. Whether it may be opened is left to the
  // opener, which here wants it to start with "http".
  const UpdateOutcome outcome = ReadUpdateAnswer(Answer("Latest Version|5.0|javascript:alert(1)"));
  r.front_end.Script(Reply::Yes);
  r.Report(outcome, "https://maker.example/updates");
  EXPECT_EQ(r.opened, (std::vector<std::string>{"javascript:alert(1)", "https://maker.example/updates"}));
  // The second run reuses the object, and the first run's two addresses would otherwise still be
  // in the list.
  r.opened.clear();
  r.front_end.Script(Reply::Yes);
  r.Report(outcome);
  EXPECT_EQ(r.opened, std::vector<std::string>{"javascript:alert(1)"}) << "no product page: nothing else";
}

TEST(UpdateReport, AnUnreachableServerOffersTheProductPageWhenThereIsOne) {
  Reported r;
  r.front_end.Script(Reply::Yes);
  // A default outcome counts as unreachable, so an exchange that never got as far as an answer
  // needs no further setting.
  r.Report(UpdateOutcome{}, "https://maker.example/updates");
  ASSERT_EQ(r.front_end.questions.size(), 1u);
  EXPECT_EQ(r.front_end.questions[0].text,
            "Unable to connect to the update site.\n"
            "Would you like to manually check the product download site for updates?");
  EXPECT_EQ(r.front_end.questions[0].caption, "Update Error");
  EXPECT_EQ(r.front_end.questions[0].icon, Icon::Warning);
  EXPECT_EQ(r.opened, std::vector<std::string>{"https://maker.example/updates"});

  // A new object, since the question recorded above would spoil the check that none is asked.
  Reported without;
  without.Report(UpdateOutcome{});
  EXPECT_TRUE(without.front_end.questions.empty()) << "nothing to offer";
  ASSERT_EQ(without.front_end.messages.size(), 1u);
  EXPECT_EQ(without.front_end.messages[0].text, "Unable to connect to the update site.");
  EXPECT_EQ(without.front_end.messages[0].caption, "Update Error");
}

TEST(UpdateReport, AVersionWithoutItsEndAndACancelSayNothing) {
  // Both stay silent even with a product page at hand, unlike an unreachable server.
  for (const UpdateFinding finding : {UpdateFinding::NoVersionEnd, UpdateFinding::Cancelled}) {
    Reported r;
    r.Report(UpdateOutcome{finding, {}, {}}, "https://maker.example/updates");
    EXPECT_TRUE(r.front_end.questions.empty());
    EXPECT_TRUE(r.front_end.messages.empty());
  }
}

// Page and product page keep their defaults; the numeric address needs no name lookup.
UpdateServer Loopback(std::uint16_t port) {
  UpdateServer server;
  server.host = "127.0.0.1";
  server.port = port;
  return server;
}

TEST(UpdateExchange, SendsTheRequestAndReadsTheAnswer) {
  // The line end after the link must not become part of it, as the check of outcome.link shows.
  test::LocalHttpServer server(Answer("Latest Version|4.4|http://u.example/qm.exe\r\n"));
  ASSERT_TRUE(server.Listening());
  const std::atomic<bool> cancel{false};
  const UpdateOutcome outcome = CheckForUpdate(Loopback(server.Port()), 5s, cancel);
  EXPECT_EQ(outcome.finding, UpdateFinding::UpdateAvailable);
  EXPECT_EQ(outcome.link, "http://u.example/qm.exe");
  // The server's port is known only at run time, so the expected request is put together here.
  const std::string address = "127.0.0.1:" + std::to_string(server.Port());
  EXPECT_EQ(server.Request(),
            "GET http://" + address + "/pub/download/qmv/QMV.html HTTP/1.0\r\nHost: " + address + "\r\n\r\n");
}

TEST(UpdateExchange, NoServerOrNoAnswerInTimeIsUnreachable) {
  const std::atomic<bool> cancel{false};
  // Nothing listens on this port, so the connection itself fails.
  EXPECT_EQ(CheckForUpdate(Loopback(test::ClosedPort()), 5s, cancel).finding, UpdateFinding::Unreachable);

  // This server takes the request but holds its answer back, so only the time limit can end the
  // call; 300 ms keeps the test short.
  test::LocalHttpServer silent("", test::LocalHttpServer::Answer::WhenLetGo);
  EXPECT_EQ(CheckForUpdate(Loopback(silent.Port()), 300ms, cancel).finding, UpdateFinding::Unreachable);
  // Shows that the time ran out while waiting for the answer and not while connecting.
  EXPECT_TRUE(silent.RequestCame());
}

TEST(UpdateExchange, AsAJobItEndsAtACancelWithoutAnAnswer) {
  test::LocalHttpServer silent("", test::LocalHttpServer::Answer::WhenLetGo);
  SilentFrontEnd front_end;
  OperationFlags flags;
  JobContext context{front_end, flags, nullptr, front_end.Progress()};
  // Shared with the job, which writes its result here; the test reads it after the run.
  const auto outcome = std::make_shared<UpdateOutcome>();
  // With a limit of 60 seconds, a prompt end can only come from the cancel.
  const Job job = UpdateCheckJob(Loopback(silent.Port()), 60s, outcome);
  EXPECT_EQ(job.kind, JobKind::UpdateCheck);
  // Cancels only after the request has arrived, so the job is stopped in the middle of waiting for
  // an answer and not before it began.
  std::thread user([&] {
    while (!silent.RequestCame()) std::this_thread::sleep_for(10ms);
    flags.cancel = true;
  });
  // EXPECT and not ASSERT: leaving the test here would destroy a thread that was not joined, which
  // ends the whole program.
  EXPECT_EQ(job.run(context), JobEnd::Cancelled);
  user.join();
  EXPECT_EQ(outcome->finding, UpdateFinding::Cancelled);
}

}  // namespace
}  // namespace qm
