// quillmend-cli: the engine's operations for scripts and servers. It parses
// its arguments and starts each operation through the application layer
// (session/), as the desktop program does.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <filesystem>
#include <iostream>
#include <memory>

#include "cli/cli_front_end.h"
#include "cli/interruption.h"
#include "cli/options.h"
#include "cli/progress_line.h"
#include "common/silent_front_end.h"
#include "session/drive_imaging.h"
#include "session/drive_operations.h"
#include "session/event_log.h"
#include "session/exit_procedure.h"
#include "session/folder_restriction.h"
#include "session/image_expanding.h"
#include "session/job_runner.h"
#include "session/list_export.h"
#include "session/recovery_start.h"
#include "session/retained_results.h"
#include "session/scan_session.h"
#include "session/source_description.h"
#include "session/state_dir.h"

namespace qm::cli {
namespace {

// What the command's end means to a script.
enum ExitStatus : int {
  kExitDone = 0,      // everything asked was done whole
  // A command stopped by Ctrl-C or SIGTERM also ends with this status, even when Scan still wrote
  // the list of what it had found.
  kExitFailed = 1,    // the command could not be done, or was cancelled
  kExitUsage = 2,     // the command line was not understood
  // Comes only from ExitStatusOf, when a job ends as JobEnd::Partial. The commands do not work it
  // out themselves from their counts.
  kExitPartial = 3,   // done in part: files skipped, failed or with unreadable sectors
};

constexpr const char* kIntro =
    "Usage: quillmend-cli COMMAND [OPTIONS]\n"
    "Finds and recovers deleted files on FAT12, FAT16, FAT32 and NTFS volumes,\n"
    "whole disks and disk images. Sources are opened read-only.\n"
    "\n"
    "Commands:\n";

// One command's part of the help; `quillmend-cli COMMAND --help` shows it alone.
struct CommandHelp {
  // Compared with the first plain word of the command line, so 'image create --help' finds the
  // entry of 'image', which covers its three subcommands together.
  std::string_view command;
  const char* text;
};

// The whole help prints these entries in table order. The table does not drive the dispatch: Run
// compares the command names itself, so a new command needs an entry here and a branch there, or
// its --help answers "unknown command".
constexpr CommandHelp kCommandHelp[] = {
    {"scan",
     "  scan SOURCE --mode fast|advanced|complete [--csv FILE] [--start S --last L]\n"
     "       [--fs fat12|fat16|fat32|ntfs] [--spc N] [--folder DIR] [--retain] [--yes]\n"
     "      Scans SOURCE and lists the files found as comma-separated text, to\n"
     "      FILE or to standard output. FILE is written whole, then renamed into\n"
     "      place; an existing FILE is replaced only with --yes, and so is one on\n"
     "      the scanned drive. FILE is never SOURCE itself, nor a device, folder,\n"
     "      symbolic link or pipe: those are refused before the scan.\n"
     "      fast      reads the volume's own directories (FAT) or master file\n"
     "                table (NTFS): its deleted files and the contents of its\n"
     "                recycle bins. Where they are unusable, goes on as advanced.\n"
     "      advanced  looks for an NTFS master file table anywhere on SOURCE and\n"
     "                reads it (damaged or lost boot sectors); where there is\n"
     "                none, goes on as complete.\n"
     "      complete  reads every sector: folders, MFT records and files known\n"
     "                by their content (reformatted or overwritten volumes).\n"
     "                Files found by their content are listed under Discovered.\n"
     "      --start/--last limit the scan to a sector range, --fs and --spc set\n"
     "      the file system and the sectors per cluster by hand, --folder limits\n"
     "      the scan to one folder of the volume (e.g. Users/me/Documents).\n"
     "      --retain also keeps the results in the private state folder\n"
     "      ($XDG_STATE_HOME/quillmend), as the desktop program does on exit.\n"},
    {"recover",
     "  recover SOURCE --to DIR --mode fast|advanced|complete [--select all|deleted|active]\n"
     "       [--folders] [--dup-suffix] [--preserve-times] [--first-char C]\n"
     "       [--replace-missing-char] [--fix-extensions] [--skip-unrecoverable]\n"
     "       [--overwrite yes-to-all|no-to-all] [scan options] [--yes]\n"
     "      Scans SOURCE as 'scan' does, ticks the files chosen by --select (all\n"
     "      found files by default; deleted ones, or the active files of recycle\n"
     "      bins) and saves them into DIR, which is created when it is missing:\n"
     "      --folders               recreates each file's folders under DIR\n"
     "      --dup-suffix            names clashes 'name [QMR-1].ext' instead of asking\n"
     "      --preserve-times        gives files their found modification and access\n"
     "                              times (Linux keeps no settable creation time)\n"
     "      --first-char C          a first letter lost on FAT becomes C (0-9, A-Z\n"
     "                              or _); without it, '_'\n"
     "      --replace-missing-char  a lost first letter becomes '_', and a file\n"
     "                              --fix-extensions cannot rename is numbered\n"
     "      --fix-extensions        renames files whose content shows another type\n"
     "                              (x.dat holding a JPEG becomes x.dat.jpg)\n"
     "      --skip-unrecoverable    skips files that cannot be created, silently\n"
     "      --overwrite             answers the overwrite question for every file;\n"
     "                              without it existing files are kept\n"
     "      Sectors the source cannot read are saved as zeros; the log names\n"
     "      them and the last line counts the files saved whole, those saved\n"
     "      with unreadable sectors, those cut to what the disk holds of them\n"
     "      (a damaged size), those skipped and those that failed.\n"
     "      Recovering onto the scanned drive itself is refused without --yes;\n"
     "      for an image, that is the file system of a loop device that reads it.\n"
     "  recover --retained --to DIR [recovery options]\n"
     "      Recovers from the results kept by 'scan --retain' or by the desktop\n"
     "      program, without scanning again; the source is reopened by its path.\n"},
    {"drives",
     "  drives\n"
     "      Lists the media that can be scanned: partitions and file systems of\n"
     "      fixed and removable disks, whole disks numbered as Disk 0, Disk 1...\n"
     "      Only media that could be read are listed; reading devices needs root.\n"},
    {"describe",
     "  describe SOURCE [--start S] [--last L] [--yes]\n"
     "      Opens SOURCE (an image file or a block device) as a scan would and\n"
     "      prints its sector size, its size in sectors and the sector where the\n"
     "      scanned volume starts (the first boot sector in sectors 0-2048).\n"
     "      --start/--last limit the scan to a sector range (manual override).\n"},
    {"image",
     "  image create SOURCE OUT.bin [--compress] [--range FIRST END]\n"
     "      Copies SOURCE (a block device or an image file) sector by sector into\n"
     "      the drive image OUT.bin, from its sector 0, whatever volume it holds.\n"
     "      --compress  writes a compressed image (zlib blocks); it must be\n"
     "                  expanded with 'image expand' before it can be scanned\n"
     "      --range     copies sectors FIRST up to END only (END not included)\n"
     "      Sectors SOURCE cannot read are written as zeros; the log names them\n"
     "      and the exit status is 3. An existing OUT.bin is replaced only with --yes,\n"
     "      and so is one on the drive being imaged. OUT.bin is never SOURCE itself,\n"
     "      nor a device, folder, symbolic link or pipe.\n"
     "  image write IMAGE TARGET --yes\n"
     "      Writes IMAGE (raw or compressed) onto TARGET from its sector 0,\n"
     "      ERASING everything TARGET holds. Refused without --yes, and refused\n"
     "      while TARGET or any of its partitions is mounted or in use. A TARGET\n"
     "      smaller than the image gets what fits (exit status 3).\n"
     "  image expand IMAGE OUT.bin\n"
     "      Expands the compressed image IMAGE into the plain image OUT.bin, which\n"
     "      can be scanned. An existing OUT.bin is replaced only with --yes; it is\n"
     "      never IMAGE itself, nor a device, folder, symbolic link or pipe.\n"},
    {"partitions",
     "  partitions SOURCE [--yes]\n"
     "      Lists the whole of SOURCE, its MBR or GPT partitions (logical drives\n"
     "      included) and the unallocated space between them: one line each with\n"
     "      the label, the first sector and the last sector.\n"},
};

// Printed in the whole help only; the help of a single command goes straight from its entry to
// kOptionsAndStatus.
constexpr const char* kGeneralHelp =
    "  --help       Shows this text; COMMAND --help shows that command's part.\n"
    "  --version    Shows the program's version.\n";

// Closes both forms of the help. The status numbers in the text repeat the values of ExitStatus by
// hand, so a change to either must be made in both.
constexpr const char* kOptionsAndStatus =
    "\n"
    "Options:\n"
    "  --yes        Answers Yes to the program's questions; without it every\n"
    "               question takes the answer that changes nothing (No, Cancel).\n"
    "  --progress   scan, recover and image print their progress on stderr as a\n"
    "               plain line each second (for logs), whether stderr is a terminal\n"
    "               or not.\n"
    "  --quiet      scan, recover and image show no progress. Without either, a terminal\n"
    "               shows one progress line, redrawn in place.\n"
    "\n"
    "Messages and event-log lines go to stderr. Exit status:\n"
    "  0  everything asked was done whole\n"
    "  1  the command could not be done, or was cancelled (Ctrl-C or SIGTERM:\n"
    "     the work stops as a cancel stops it, what was done is kept and\n"
    "     usable; a second Ctrl-C ends the program at once)\n"
    "  2  the command line was not understood\n"
    "  3  recover did only part of it: files were skipped, could not be\n"
    "     written, or were saved with unreadable sectors; image create met\n"
    "     unreadable sectors; image write filled a target smaller than the image\n";

// Gives the status back so that a caller can report and leave in one statement, 'return
// UsageError(...)'. The text goes to stderr, which keeps it out of a list that a script reads from
// stdout.
int UsageError(const std::string& what) {
  std::fprintf(stderr, "quillmend-cli: %s\nTry 'quillmend-cli --help'.\n", what.c_str());
  return kExitUsage;
}

// Shared by Describe and RunScan, because ReadOverrideRange only answers false and leaves the
// wording to its caller.
constexpr char kReversedRange[] = "--last lies before --start";

// The whole help, or one command's part of it.
int Help(const Options& options) {
  // Plain words are what remains after the options, so 'quillmend-cli --help' has none and gets
  // everything, while 'scan --help' has one and gets that entry.
  if (options.words.empty()) {
    std::fputs(kIntro, stdout);
    for (const CommandHelp& entry : kCommandHelp) std::fputs(entry.text, stdout);
    std::fputs(kGeneralHelp, stdout);
  } else {
    const auto* entry = std::find_if(std::begin(kCommandHelp), std::end(kCommandHelp),
                                     [&](const CommandHelp& help) { return help.command == options.words[0]; });
    // The lookup comes before any output, so an unknown command leaves stdout empty and ends with
    // status 2.
    if (entry == std::end(kCommandHelp)) return UsageError("unknown command '" + options.words[0] + "'");
    std::printf("Usage: quillmend-cli %s [OPTIONS]\n", options.words[0].c_str());
    std::fputs(entry->text, stdout);
  }
  std::fputs(kOptionsAndStatus, stdout);
  // stdout is buffered, so a full disk or a closed pipe may show only when the text is pushed out.
  // Flushing here turns such a failure into status 1, which would otherwise happen after the
  // status was chosen.
  return std::fflush(stdout) == 0 ? kExitDone : kExitFailed;
}

// The system's reason a source did not open, when it gave one.
void SayWhyNotOpened(const std::string& path, const std::string& os_error) {
  if (!os_error.empty()) std::fprintf(stderr, "quillmend-cli: %s: %s\n", path.c_str(), os_error.c_str());
}

int Describe(const Options& options) {
  // The command itself is words[0], so two words mean one SOURCE.
  if (options.words.size() != 2) return UsageError("describe needs exactly one SOURCE");
  const std::string& path = options.words[1];
  // Stays empty without --start and --last, and DescribeSource is then given no limit.
  std::optional<SectorRange> range;
  if (!ReadOverrideRange(options, range)) return UsageError(kReversedRange);
  CliFrontEnd front_end(options.yes);
  const SourceDescription source = DescribeSource(path, range, front_end);
  // The range was checked before this opening, so status 2 is about the command line and status 1
  // about the source.
  if (source.opening.outcome != OpenOutcome::Opened) {
    SayWhyNotOpened(path, source.opening.os_error);
    return kExitFailed;
  }
  std::printf("Source:            %s (%s)\n", path.c_str(), source.image ? "image file" : "block device");
  std::printf("Bytes per sector:  %u\n", source.bytes_per_sector);
  std::printf("Sectors:           %llu\n", static_cast<unsigned long long>(source.sectors));
  // A source without a boot sector is still described and still ends with status 0; only the last
  // printed line differs.
  if (source.volume_start) {
    std::printf("Volume start:      sector %llu\n", static_cast<unsigned long long>(*source.volume_start));
  } else {
    std::printf("Volume start:      no boot sector in the first %llu sectors\n",
                static_cast<unsigned long long>(kVolumeStartSearchSectors));
  }
  return kExitDone;
}

int Drives(const Options& options) {
  if (options.words.size() != 1) return UsageError("drives takes no SOURCE");
  // Nothing is being scanned, so the "select a drive" status would only be noise.
  SilentFrontEnd front_end;
  // Nothing else runs, so the list is always read.
  const std::optional<DriveList> list = ListDrives(DriveCatalogueSettings{}, std::nullopt, front_end);
  // No list at all is a failure, whereas a list without entries goes on, prints nothing here and
  // ends with status 0.
  if (!list) return kExitFailed;
  // Headers start at the left edge and the media below them are indented by two blanks, which is
  // how a reader of the output tells them apart.
  for (const DriveEntry& entry : list->entries)
    std::printf("%s%s\n", entry.kind == DriveKind::Header ? "" : "  ", entry.text.c_str());
  // The hint goes to stderr and leaves the status at 0, so a script reading stdout gets list lines
  // only.
  if (const std::optional<std::string> hint = MissingDrivesHint(*list))
    std::fprintf(stderr, "quillmend-cli: %s\n", hint->c_str());
  return kExitDone;
}

int Partitions(const Options& options) {
  if (options.words.size() != 2) return UsageError("partitions needs exactly one SOURCE");
  const std::string& path = options.words[1];
  CliFrontEnd front_end(options.yes);
  const PartitionDiscovery found = FindPartitions(path, front_end);
  // Tested before the entries are printed, so a source that did not open yields no lines rather
  // than an empty table with status 0.
  if (!found.opened) {
    SayWhyNotOpened(path, found.os_error);
    return kExitFailed;
  }
  for (const PartitionEntry& entry : found.entries) {
    const std::uint64_t start = entry.start, end = entry.end;
    // The label is padded to 50 characters and the two sectors are set to the right in 12. A
    // longer label is not cut but moves the numbers along. The label is copied into a std::string
    // because %s needs a terminating zero; the temporary lives until printf returns.
    std::printf("%-50s %12llu %12llu\n", std::string(entry.Label()).c_str(),
                static_cast<unsigned long long>(start), static_cast<unsigned long long>(end));
  }
  return std::fflush(stdout) == 0 ? kExitDone : kExitFailed;
}

// The names must match exactly, in lower case: 'ntfs' is taken, 'NTFS' gives no value. RunScan
// turns the missing value into a usage error that quotes the word.
std::optional<FileSystemKind> ParseFileSystem(const std::string& name) {
  if (name == "fat12") return FileSystemKind::Fat12;
  if (name == "fat16") return FileSystemKind::Fat16;
  if (name == "fat32") return FileSystemKind::Fat32;
  if (name == "ntfs") return FileSystemKind::Ntfs;
  return std::nullopt;
}

// The folder as the scan compares it: no leading separator, backslashes.
// The scan session of one command, with its jobs run inline. Ctrl-C and
// SIGTERM cancel them.
struct CliSession {
  // A missing private state folder does not stop the session from being built: a placeholder path
  // is passed instead. The commands that need the folder, 'scan --retain' and 'recover
  // --retained', ask for it again through StateDirOrSay, which reports the failure.
  explicit CliSession(const Options& options)
      : front_end(options.yes, ChooseProgressDisplay(options.progress, options.quiet, stderr)),
        session(front_end, PrivateStateDir().value_or("/nonexistent")),
        runner(session.Context(), state),
        interrupt(session.flags.cancel) {}

  // Runs the job with its progress shown, and the progress line gone again after it.
  JobEnd Run(const Job& job) {
    // The runner clears the cancel flag as the job starts: a signal that
    // came before still cancels it.
    const Job cancellable{job.kind, [&](JobContext& context) {
                            // The lambda captures the job and this session by reference. That
                            // holds because RunInline finishes the job before Run returns; handing
                            // the same lambda to another thread would leave the references
                            // dangling.
                            if (interrupt.Interrupted()) context.flags.cancel = true;
                            return job.run(context);
                          }};
    // Started before the job and stopped after it, so that the messages a command prints from the
    // result do not land on a progress line that is still being redrawn.
    front_end.Line().Start(session.flags);
    const JobEnd end = runner.RunInline(cancellable);
    front_end.Line().Stop();
    return end;
  }
  // Asks the signal handler's side and not the cancel flag, since the flag is cleared at each
  // job's start. Scan and Recover use the answer after the job is over.
  bool Interrupted() const { return interrupt.Interrupted(); }

  // The order of these members matters. They are built from top to bottom and each uses earlier
  // ones: the session takes the front end, the runner takes the session's context and the state,
  // and the interrupt takes the session's cancel flag. They are destroyed from bottom to top, so
  // the interrupt goes before the flag it refers to.
  CliFrontEnd front_end;
  ScanSession session;
  OperationState state;
  JobRunner runner;
  CancelOnInterrupt interrupt;
};

// The private state folder, or a message saying why there is none.
std::optional<std::filesystem::path> StateDirOrSay() {
  auto dir = PrivateStateDir();
  // The empty value is passed on after the message, so callers only have to return kExitFailed and
  // must not print a second reason.
  if (!dir) {
    std::fprintf(stderr,
                 "quillmend-cli: the private state folder (XDG_STATE_HOME/quillmend) cannot be "
                 "used\n");
  }
  return dir;
}

// Event-log lines go to stderr as they are written.
void EchoLog(EventLog& log, ProgressLine& progress) {
  // Log lines share stderr with the progress line and therefore go through its Print instead of
  // directly to the stream. The progress object is captured by reference and must outlive the
  // log's echo; in CliSession it does, as front_end is declared before session.
  log.SetEcho([&progress](std::string_view line) { progress.Print(ForTerminal(line)); });
}

// Checks the scan options, opens the source and runs the scan. Returns the
// exit status when the command cannot go on.
std::optional<int> RunScan(const Options& options, CliSession& cli) {
  // Scan and Recover both come through here, so the messages take the command's name from
  // words[0]. An empty return means go on; a value is the status to exit with, 2 for the command
  // line and 1 for the source or the scan.
  if (options.words.size() != 2) return UsageError(options.words[0] + " needs exactly one SOURCE");
  if (!options.mode) return UsageError(options.words[0] + " needs --mode fast|advanced|complete");
  ScanSettings settings;
  if (*options.mode == "fast") {
    settings.type = ScanType::Fast;
  } else if (*options.mode == "advanced") {
    settings.type = ScanType::Advanced;
  } else if (*options.mode == "complete") {
    settings.type = ScanType::Complete;
  } else {
    return UsageError("unknown scan mode '" + *options.mode + "'");
  }
  // The mode, the file system and the range are checked before the source is opened, so a mistyped
  // word costs no device access.
  if (options.file_system) {
    const auto kind = ParseFileSystem(*options.file_system);
    if (!kind) return UsageError("unknown file system '" + *options.file_system + "'");
    settings.override_file_system = *kind;
  }
  // Any one of the four manual options switches the override on, so '--spc 8' alone is enough.
  // --folder is not among them: it narrows the scan through folder_restriction and leaves the
  // override as it was.
  settings.override_active = options.start || options.last || options.file_system ||
                             options.sectors_per_cluster;
  if (!ReadOverrideRange(options, settings.override_range)) return UsageError(kReversedRange);
  // Without --spc the field is 0, even when another option has switched the override on.
  settings.override_sectors_per_cluster =
      static_cast<std::uint32_t>(options.sectors_per_cluster.value_or(0));
  if (options.folder) settings.folder_restriction = FolderRestriction(*options.folder);

  const std::string& path = options.words[1];
  ScanSession& session = cli.session;
  const ScanOpening opening = session.OpenForScan(path, settings);
  if (opening.outcome != OpenOutcome::Opened) {
    SayWhyNotOpened(path, opening.os_error);
    // At most one piece of advice is printed. A compressed image is tested first and leads to
    // 'image expand'; only otherwise does the StartImaging outcome lead to 'image create'. Both
    // print the path as typed, so the command can be copied with OUT.bin replaced.
    if (opening.compressed_image) {
      std::fprintf(stderr, "quillmend-cli: expand it first: quillmend-cli image expand %s OUT.bin\n", path.c_str());
    } else if (opening.outcome == OpenOutcome::StartImaging) {
      std::fprintf(stderr, "quillmend-cli: image it first: quillmend-cli image create %s OUT.bin\n", path.c_str());
    }
    return kExitFailed;
  }
  // The list's file is checked before a scan that may take hours.
  if (options.words[0] == "scan" && options.csv && !MayWriteList(session, *options.csv, "the list")) {
    // Reached for 'scan' only. 'recover' also accepts --csv on the command line, but it writes no
    // list, so the option must not stop it here.
    std::fprintf(stderr, "quillmend-cli: nothing scanned: %s was not written\n", options.csv->c_str());
    return kExitFailed;
  }
  // The echo is set before logging is enabled, so that lines logged from the enabling onwards can
  // appear on stderr.
  EchoLog(session.log, cli.front_end.Line());
  session.log.EnableLogging(cli.front_end);
  // How the job ended is left aside on purpose of the next test: what counts is whether there are
  // results. A cancelled scan that has some goes on from here, and the callers then ask
  // Interrupted() and decide differently, Scan listing them and Recover stopping.
  cli.Run(session.ScanJob(path));
  // A volume read without finding anything still gives its (empty) list.
  if (!session.Results()) return kExitFailed;
  return std::nullopt;
}

int Scan(const Options& options) {
  CliSession cli(options);
  if (const auto failed = RunScan(options, cli)) return *failed;
  // An interrupted scan still lists what it found, as a cancelled one does.
  const int done = cli.Interrupted() ? kExitFailed : kExitDone;
  ScanSession& session = cli.session;
  // Retaining comes before the list is written, so results are already handed over for keeping if
  // the list then fails. An interrupted scan with results is retained as well.
  if (options.retain && session.Results()) {
    const auto dir = StateDirOrSay();
    if (!dir) return kExitFailed;
    RetainResults(*dir, *session.Results(), session.store, session.log, session.front_end);
  }
  // Without --csv the list goes to stdout. A list that was written ends with 'done', not plainly
  // with 0, so an interrupted scan keeps its status 1 although its list is there.
  if (!options.csv) return WriteList(session, std::cout) ? done : kExitFailed;
  if (!WriteList(session, *options.csv)) {
    std::fprintf(stderr, "quillmend-cli: %s: the list could not be written\n", options.csv->c_str());
    return kExitFailed;
  }
  return done;
}

// An unknown word gives no value, and Recover puts it in the usage error. Without --select this is
// not called and RecoverRequest's default, all files, stands.
std::optional<FileChoice> ParseFileChoice(const std::string& text) {
  if (text == "all") return FileChoice::All;
  if (text == "deleted") return FileChoice::Deleted;
  if (text == "active") return FileChoice::Active;
  return std::nullopt;
}

// No value here means a word that was not understood, while in RecoverRequest it means that
// --overwrite was not given. Recover keeps the two apart by calling this only when the option is
// present.
std::optional<OverwriteAnswer> ParseOverwrite(const std::string& text) {
  if (text == "yes-to-all") return OverwriteAnswer::YesToAll;
  if (text == "no-to-all") return OverwriteAnswer::NoToAll;
  return std::nullopt;
}

// The target folder, made when it is missing. False (having said why) when
// it cannot be made or is something else than a folder.
bool MakeTargetFolder(const std::string& folder) {
  std::error_code error;
  // The overload with an error code reports through 'error' instead of throwing. A path that does
  // not exist yet is an ordinary case: it passes both tests below and reaches the creation.
  // Symbolic links are followed, so a link to a folder counts as a folder.
  const auto status = std::filesystem::status(folder, error);
  if (std::filesystem::is_directory(status)) return true;
  if (std::filesystem::exists(status)) {
    std::fprintf(stderr, "quillmend-cli: nothing recovered: %s is not a folder.\n", folder.c_str());
    return false;
  }
  // Missing parents are created too. The function also returns false without an error when there
  // was nothing left to create, for instance because another program made the folder in the
  // meantime, so only false together with an error is a failure.
  if (!std::filesystem::create_directories(folder, error) && error) {
    std::fprintf(stderr, "quillmend-cli: nothing recovered: the folder %s cannot be created: %s.\n",
                 folder.c_str(), error.message().c_str());
    return false;
  }
  std::fprintf(stderr, "quillmend-cli: created the folder %s\n", folder.c_str());
  return true;
}

// The last words of a recovery: what became of the files asked for.
void SayHowItWent(const RecoverySummary& summary, char first_character) {
  // Printed ahead of the checks_passed test and independent of it. One name gives "1 file name had
  // lost its first letter", three give "3 file names had lost their first letter".
  if (summary.first_characters > 0) {
    std::fprintf(stderr,
                 "quillmend-cli: %u file name%s had lost %s first letter; '%c' took its place "
                 "(--first-char C chooses another).\n",
                 summary.first_characters, summary.first_characters == 1 ? "" : "s",
                 summary.first_characters == 1 ? "its" : "their", first_character);
  }
  // Without passed checks there is no line of counts, and the exit status alone tells how the
  // recovery went.
  if (!summary.checks_passed) return;
  // Files cut to what the disk holds of them are named only when there are some.
  const std::string cut = summary.cut > 0 ? std::to_string(summary.cut) + " saved cut to what the disk holds, " : "";
  // 'saved' includes the files with unreadable sectors and the cut ones, so both are taken off to
  // get the whole ones. With 12 selected, 10 saved, 2 unreadable, 1 cut, 1 skipped and 1 failed it
  // prints "7 of 12 files saved whole". The subtraction relies on each saved file being counted in
  // at most one of the two groups.
  std::fprintf(stderr,
               "quillmend-cli: %u of %u files saved whole, %u saved with unreadable sectors, "
               "%s%u skipped, %u failed.\n",
               summary.saved - summary.unreadable - summary.cut, summary.selected, summary.unreadable,
               cut.c_str(), summary.skipped, summary.failed);
}

// The one place where a job's end becomes an exit status, for recovery and for all three image
// commands. A scan does not use it, since its status depends on the results and the interruption.
int ExitStatusOf(JobEnd end) {
  switch (end) {
    case JobEnd::Completed: return kExitDone;
    case JobEnd::Partial: return kExitPartial;
    case JobEnd::Failed:
    case JobEnd::Cancelled: return kExitFailed;
  }
  // The switch has no default, which lets a compiler warn when JobEnd gains a value not handled
  // here. This line covers such a value and counts it as a failure.
  return kExitFailed;
}

// What a recovery is told on the command line besides the option bits.
struct RecoverRequest {
  FileChoice files = FileChoice::All;
  // Empty when --overwrite was not given; it is passed on as it is, without an answer being made
  // up.
  std::optional<OverwriteAnswer> overwrite;
  char first_character = '_';  // for lost first letters
};

// Ticks the files --select asks for and saves them into --to.
int RecoverInto(const Options& options, const RecoverRequest& request, CliSession& cli) {
  ScanSession& session = cli.session;
  // Matters most for 'recover --retained', where the results come from an earlier scan and the
  // source may no longer be there.
  if (!session.SourceAvailable()) return kExitFailed;
  // Asked before MakeTargetFolder, because creating a folder already writes to the drive it lies
  // on. A refused target must be left untouched.
  if (!MayRecoverInto(session, *options.to)) {
    std::fprintf(stderr, "quillmend-cli: nothing recovered: %s lies on the scanned drive.\n",
                 options.to->c_str());
    return kExitFailed;
  }
  if (!MakeTargetFolder(*options.to)) return kExitFailed;
  // The ticks are the selection that gets recovered, so they are set before the job is asked for.
  TickFiles(session, request.files);
  // The setup keeps only a pointer to this local word. It stays valid because cli.Run carries the
  // job out before this function returns; a job that outlived the call would need the word to live
  // elsewhere.
  std::atomic<std::uint32_t> option_word{options.recovery_options};
  RecoverySetup setup;
  setup.recovery_path = *options.to;
  setup.options = &option_word;
  setup.preset_overwrite = request.overwrite;
  // Nobody is there to type a lost first letter.
  setup.preset_first_character = request.first_character;
  const auto summary = std::make_shared<RecoverySummary>();
  // The setup is moved away here and must not be read afterwards, while the summary is shared: the
  // job fills it in, and SayHowItWent reads it when the job is over.
  const std::optional<Job> job = session.RecoveryJobFor(std::move(setup), summary);
  if (!job) return kExitFailed;
  const JobEnd end = cli.Run(*job);
  // With --replace-missing-char the letter is '_'. Recover has already refused that switch
  // together with any other --first-char, so the message cannot contradict the request.
  SayHowItWent(*summary, (options.recovery_options & kOptionReplaceMissingChar) != 0 ? '_' : request.first_character);
  return ExitStatusOf(end);
}

// The character for lost first letters: a digit, a letter (made upper
// case, as the desktop program's question does) or '_'.
std::optional<char> ParseFirstCharacter(const std::string& text) {
  // The size is counted in bytes, so an accented letter in UTF-8, which takes two or more, is
  // refused along with empty text and longer words.
  if (text.size() != 1) return std::nullopt;
  const char c = text[0];
  // Shifts by the distance between the two alphabets: 'q' is 113, less 97 plus 65 gives 81, which
  // is 'Q'. The plain range tests do not depend on the locale.
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '_') return c;
  return std::nullopt;
}

int Recover(const Options& options) {
  // All of recover's own values are checked before the session is built, and each unknown word
  // ends with status 2.
  if (!options.to) return UsageError("recover needs --to DIR");
  RecoverRequest request;
  if (options.select) {
    const auto files = ParseFileChoice(*options.select);
    if (!files) return UsageError("unknown selection '" + *options.select + "'");
    request.files = *files;
  }
  if (options.overwrite) {
    request.overwrite = ParseOverwrite(*options.overwrite);
    if (!request.overwrite) return UsageError("unknown overwrite answer '" + *options.overwrite + "'");
  }
  if (options.first_char) {
    const auto character = ParseFirstCharacter(*options.first_char);
    if (!character) return UsageError("--first-char takes one character: 0-9, A-Z or _");
    // '--first-char _' next to --replace-missing-char is accepted, as both ask for the same
    // character. Only a different one, such as 'A', is a contradiction.
    if (*character != '_' && (options.recovery_options & kOptionReplaceMissingChar) != 0)
      return UsageError("--replace-missing-char and --first-char " + std::string(1, *character) +
                        " ask for different characters");
    request.first_character = *character;
  }
  CliSession cli(options);
  // This branch does not go through RunScan, so it needs no --mode, and a SOURCE is refused
  // because the retained results name their own.
  if (options.retained) {
    // The results of an earlier scan --retain, without scanning again.
    if (options.words.size() != 1) return UsageError("recover --retained takes no SOURCE");
    const auto dir = StateDirOrSay();
    if (!dir) return kExitFailed;
    if (!cli.session.ReloadRetained(*dir, /*ask=*/false).loaded) {
      std::fprintf(stderr, "quillmend-cli: no retained scan results could be loaded\n");
      return kExitFailed;
    }
    // RunScan sets the echo on the other path; here it has to be set before RecoverInto, or the
    // recovery's log lines would not be echoed to stderr.
    EchoLog(cli.session.log, cli.front_end.Line());
    return RecoverInto(options, request, cli);
  }
  if (const auto failed = RunScan(options, cli)) return *failed;
  if (cli.Interrupted()) return kExitFailed;  // the scan was cancelled: nothing to recover from
  return RecoverInto(options, request, cli);
}

// Prints a job's end for scripts that read stderr, and gives its exit status.
int ImagingExit(JobEnd end, const ImagingSummary& summary, const ImagingRequest& request) {
  // The two notes are separate and neither changes the status, which comes from the job's end
  // alone. In this one the sector count is the number done, not the size asked for, so after a
  // cancel it tells how far the copy went.
  if (summary.unreadable > 0) {
    std::fprintf(stderr, "quillmend-cli: %llu of %llu sectors could not be read and are zeros in %s.\n",
                 static_cast<unsigned long long>(summary.unreadable),
                 static_cast<unsigned long long>(summary.sectors_done), request.image_path.c_str());
  }
  if (summary.partial) {
    std::fprintf(stderr, "quillmend-cli: %s was too small: it holds the image's first %llu sectors only.\n",
                 request.device_path.c_str(), static_cast<unsigned long long>(summary.sectors_done));
  }
  return ExitStatusOf(end);
}

int ImageCreate(const Options& options, CliSession& cli) {
  // 'image create SOURCE OUT.bin' makes four words, the command and its verb included, so the file
  // names start at words[2].
  if (options.words.size() != 4) return UsageError("image create needs SOURCE and OUT.bin");
  ImagingRequest request;
  request.mode = ImagingMode::Create;
  request.device_path = options.words[2];
  request.image_path = options.words[3];
  request.compress = options.compress;
  if (options.range) {
    const auto [first, end] = *options.range;
    // END is not included: '--range 0 2048' copies the 2048 sectors from 0 to 2047. Without
    // --range the request's range is not set here.
    request.range = SectorRange::Make(static_cast<std::uint64_t>(first), static_cast<std::uint64_t>(end));
    // Equal numbers are refused by a test of their own: with END left out, '--range 5 5' holds no
    // sector at all.
    if (!request.range || first == end) return UsageError("--range END must lie after FIRST");
  }
  const auto summary = std::make_shared<ImagingSummary>();
  const JobEnd end = cli.Run(ImagingJob(cli.session, request, summary));
  return ImagingExit(end, *summary, request);
}

int ImageWrite(const Options& options, CliSession& cli) {
  if (options.words.size() != 4) return UsageError("image write needs IMAGE and TARGET");
  // Stands ahead of the request, so TARGET is not touched without --yes. The missing confirmation
  // counts as a usage error, status 2, not as a failed write.
  if (!options.yes) {
    std::fprintf(stderr, "quillmend-cli: image write erases everything on %s; add --yes to go ahead.\n",
                 options.words[3].c_str());
    return kExitUsage;
  }
  ImagingRequest request;
  request.mode = ImagingMode::Write;
  // The order is the reverse of 'image create': here the image is typed first and the device
  // second. Swapping these two lines' indexes would make the image the thing to be overwritten.
  request.image_path = options.words[2];
  request.device_path = options.words[3];
  const auto summary = std::make_shared<ImagingSummary>();
  const JobEnd end = cli.Run(ImagingJob(cli.session, request, summary));
  return ImagingExit(end, *summary, request);
}

int ImageExpand(const Options& options, CliSession& cli) {
  if (options.words.size() != 4) return UsageError("image expand needs IMAGE and OUT.bin");
  const std::string& image = options.words[2];
  ExpansionRequest request;
  request.image_path = image;
  const auto summary = std::make_shared<ExpansionSummary>();
  const std::string output = options.words[3];
  // StartExpansion asks for the output name through a callback. On the command line the name is
  // already known, so the callback ignores its argument and answers with OUT.bin.
  const ExpansionStart start = StartExpansion(
      cli.session, request, [&](const std::string&) { return std::optional(output); }, summary);
  // Anything but a compressed image ends with status 1, but the reason differs: a plain image
  // needs no expanding, and for the rest the system's error is shown, or a general sentence when
  // there is none.
  if (start.image != ExpansionImage::Compressed) {
    std::fprintf(stderr, "quillmend-cli: %s: %s\n", image.c_str(),
                 start.image == ExpansionImage::Plain ? "not a compressed image: it can be scanned as it is"
                 : start.os_error.empty()             ? "the image could not be opened"
                                                      : start.os_error.c_str());
    return kExitFailed;
  }
  // The image can be compressed and still have no job to run. This test must stay ahead of the
  // next line, which dereferences it.
  if (!start.job) return kExitFailed;
  return ExitStatusOf(cli.Run(*start.job));
}

int Image(const Options& options) {
  if (options.words.size() < 2) return UsageError("image needs create, write or expand");
  const std::string& verb = options.words[1];
  if (verb != "create" && verb != "write" && verb != "expand")
    return UsageError("unknown image command '" + verb + "'");
  // The verb is known to be valid by now, so this complains only about options given to 'write' or
  // 'expand'. They are refused rather than ignored, so that nobody believes a range was applied.
  if ((options.compress || options.range) && verb != "create")
    return UsageError("--compress and --range belong to image create");
  // One session serves whichever verb follows. Its log is echoed and enabled before the branch, so
  // the three functions can start their jobs without doing so.
  CliSession cli(options);
  EchoLog(cli.session.log, cli.front_end.Line());
  cli.session.log.EnableLogging(cli.front_end);
  if (verb == "create") return ImageCreate(options, cli);
  if (verb == "write") return ImageWrite(options, cli);
  return ImageExpand(options, cli);
}

int Run(int argc, char** argv) {
  // Recognised only as the sole argument. Next to others it reaches ParseOptions, which has no
  // branch for it and reports an unknown option.
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::printf("quillmend-cli %s\n", QUILLMEND_VERSION);
    return kExitDone;
  }
  Options options;
  if (const auto error = ParseOptions(argc, argv, options)) return UsageError(*error);
  // Help comes before the other checks, so 'scan --help' works without a SOURCE or a mode.
  if (options.help) return Help(options);
  if (options.progress && options.quiet) return UsageError("--progress and --quiet contradict each other");
  if (options.words.empty()) return UsageError("a command is needed");
  // The command is the first plain word wherever the options stand, so '--yes describe X' and
  // 'describe X --yes' do the same. Everything below may rely on words[0] existing.
  if (options.words[0] == "describe") return Describe(options);
  if (options.words[0] == "partitions") return Partitions(options);
  if (options.words[0] == "drives") return Drives(options);
  if (options.words[0] == "scan") return Scan(options);
  if (options.words[0] == "recover") return Recover(options);
  if (options.words[0] == "image") return Image(options);
  return UsageError("unknown command '" + options.words[0] + "'");
}

}  // namespace
}  // namespace qm::cli

int main(int argc, char** argv) { return qm::cli::Run(argc, argv); }
