#pragma once
// The seam between the engine and whoever drives it. Workers (scans,
// recovery, imaging) never reach a window: they ask questions, show
// messages and report status through this interface. The desktop program,
// the command-line tool and the tests each implement it.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/progress_state.h"

namespace qm {

enum class Icon { None, Information, Warning, Error, Question };

// Button sets of the program's message boxes and its two custom questions.
enum class Buttons {
  Ok,
  OkCancel,
  YesNo,
  YesNoCancel,
  Overwrite,       // Yes, Yes to ALL, No, No to ALL
  FirstCharacter,  // a typed character with OK, Use For All or Cancel
};

enum class Reply { Ok, Cancel, Yes, No, YesToAll, NoToAll, UseForAll };

struct Question {
  std::string text;
  std::string caption;
  Icon icon = Icon::Warning;
  Buttons buttons = Buttons::YesNo;
  // The first-character question: the name from its second character on,
  // shown beside the entry field.
  std::string detail;
};

struct Answer {
  Reply reply = Reply::No;
  std::string character;  // the first-character question's typed character (UTF-8)
};

struct Message {
  std::string text;
  std::string caption;
  Icon icon = Icon::Information;
};

// The answer a front end gives when nobody can be asked: the choice that
// changes nothing (No, Cancel, skip).
Reply SafeReply(Buttons buttons);

class FrontEnd;
// "<path> already exists!": true when the user agrees to replace the file.
bool AskOverwrite(FrontEnd& front_end, const std::string& path, Icon icon = Icon::Warning);

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;

  // Blocks the calling worker until the question is answered.
  virtual Answer Ask(const Question& question) = 0;
  virtual void ShowMessage(const Message& message) = 0;
  // The main window's status line and its files-found line.
  virtual void SetStatus(std::string_view text) = 0;
  virtual void SetFilesFound(std::string_view text) = 0;
  // The result list may show records below this count.
  virtual void ListCountChanged(std::uint32_t count) = 0;
  // Runs the task on the thread that owns the result views and returns when
  // it is done. The record store grows, and starts and ends its rewrite
  // phases, only through this call, so a view never reads a record while the
  // array moves or a worker changes it (see scan/result_store.h).
  virtual void CallOnMainThread(const std::function<void()>& task) = 0;
  // Progress of the running long operation, read by the front end on its own timer.
  virtual ProgressState& Progress() = 0;

  // A worker changed the marks of a record (saved, failed, renamed, skip):
  // its row is drawn again. Front ends without a list ignore it.
  virtual void RecordChanged(std::uint32_t /*index*/) {}
  // The main window's short-wait window ("Collating Data...") opens or
  // closes. Front ends without windows ignore it.
  virtual void SetCollatingStatus(bool /*open*/) {}
};

}  // namespace qm
