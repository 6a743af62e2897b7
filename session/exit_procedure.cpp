/*
 * Closes the program: asks about results that would be lost, keeps or deletes the retained files,
 * then writes the log copy and the options.
 */
#include "session/exit_procedure.h"

#include <thread>

#include "session/event_log.h"

namespace qm {

void RetainResults(const std::filesystem::path& state_dir, const RetainedHeader& header,
                   const ResultStore& store, EventLog& log, FrontEnd& front_end) {
  WriteRetainedResults(state_dir, header, store, front_end);
  // The closing line goes in before the copy is written, so the retained log contains it.
  log.AppendLogLine("Quillmend session terminated - results saved\r\n");
  log.WriteLogCopy(kRetainedLogName);
}

bool CloseMainWindow(ExitContext& exit) {
  bool retained = false;
  const bool offer = exit.results.has_value() && exit.store.Count() > 0;
  if (offer) {
    // Workers are held while the question is open. Only Cancel releases them; after Yes or No they
    // stay held.
    exit.flags.hold = true;
    std::this_thread::sleep_for(exit.settle);
    const Answer answer = exit.front_end.Ask(
        {"Click YES to retain the current scan result and exit.\r\n"
         "Click NO to lose current scan result and exit.\r\n"
         "Click Cancel to return to the application.",
         "The scan results will be lost upon closing", Icon::Warning, Buttons::YesNoCancel, {}});
    if (answer.reply == Reply::Cancel) {
      exit.flags.hold = false;
      return false;
    }
    retained = answer.reply == Reply::Yes;
  }
  if (retained) {
    RetainResults(exit.state_dir, *exit.results, exit.store, exit.log, exit.front_end);
  } else {
    DeleteRetainedResults(exit.state_dir);
  }
  if (!exit.session_ending) exit.log.WriteLogCopy(kLogCopyName);
  // This must come before StoreSettings. The bits are added to those already set: 0x01 becomes
  // 0xD9.
  if (!retained) exit.options.word0 |= kOptionsRestoredOnExit;
  StoreSettings(exit.config_dir, exit.options);
  return true;
}

}  // namespace qm
