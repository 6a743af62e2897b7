/*
 * Stands in for dialogs on a terminal: questions are answered at once by rule, without waiting for
 * input, and printed with the reply given, while messages and status texts are just printed.
 */
#include "cli/cli_front_end.h"

namespace qm::cli {
namespace {

const char* ReplyName(Reply reply) {
  switch (reply) {
    case Reply::Ok: return "OK";
    case Reply::Cancel: return "Cancel";
    case Reply::Yes: return "Yes";
    case Reply::No: return "No";
    case Reply::YesToAll: return "Yes to ALL";
    case Reply::NoToAll: return "No to ALL";
    case Reply::UseForAll: return "Use For All";
  }
  return "?";
}

}  // namespace

std::string ForTerminal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Drops only a carriage return that precedes a line feed: "a\r\nb" becomes "a\nb", a lone one
    // stays.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

Answer CliFrontEnd::Ask(const Question& question) {
  const bool yes_no = question.buttons == Buttons::YesNo || question.buttons == Buttons::YesNoCancel;
  // assume_yes_ affects only questions with a Yes button; others get SafeReply() even then.
  const Reply reply = assume_yes_ && yes_no ? Reply::Yes : SafeReply(question.buttons);
  line_.Print(question.caption + ": " + ForTerminal(question.text) + "\n  -> " + ReplyName(reply) +
              (assume_yes_ || !yes_no ? "" : " (pass --yes to answer Yes)") + "\n");
  return Answer{reply, {}};
}

void CliFrontEnd::ShowMessage(const Message& message) {
  line_.Print(message.caption + ": " + ForTerminal(message.text) + "\n");
}

void CliFrontEnd::SetStatus(std::string_view text) { line_.Print(std::string(text) + "\n"); }

}  // namespace qm::cli
