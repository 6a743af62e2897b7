/*
 * Takes the user from a choice of source to a running scan and back to the results. The drive list
 * fills the selector, and the chosen entry passes through questions that may each end the command
 * before any job starts. A first job opens the source, and a second scans it once the session has
 * adopted what was opened. The recovery wizard and the image paths feed the same scan command,
 * leaving their choices in members that it reads. Drive list, image path and manual settings
 * belong to the window thread; jobs share data with their end callbacks through shared pointers.
 */
#include "shell/ui/scan_flow.h"

#include <QComboBox>
#include <QPushButton>
#include <QStandardItemModel>

#include "common/ui/qt_text.h"
#include "session/drive_properties.h"
#include "session/folder_restriction.h"
#include "session/image_expanding.h"
#include "session/tip_texts.h"
#include "shell/ui/background_reads.h"
#include "shell/ui/choosers.h"
#include "shell/ui/drive_properties_dialog.h"
#include "shell/ui/drive_wizard_dialog.h"
#include "shell/ui/file_scan_options_dialog.h"
#include "shell/ui/flow_host.h"
#include "shell/ui/icons.h"
#include "shell/ui/manual_override_dialog.h"
#include "shell/ui/results_pane.h"
#include "shell/ui/scan_prompts.h"
#include "shell/ui/scenario_dialog.h"

namespace qm {

ScanFlow::ScanFlow(Session& session, const JobRunner& runner, OperationState& state, FlowHost& host,
                   Choosers& choosers, ResultsPane& results)
    : session_(session),
      scan_(session.scan),
      runner_(runner),
      state_(state),
      host_(host),
      choosers_(choosers),
      results_(results) {
  // Reloaded results name their image among the sources, selected.
  if (scan_.Reloaded() && scan_.Scanned().is_image) image_path_ = scan_.Scanned().device_path;
  selector_ = new QComboBox;
  selector_->setMinimumContentsLength(40);
  open_image_button_ = new QPushButton(MakeIcon(IconName::OpenImage), tr("Open Image..."));
  refresh_button_ = new QPushButton(MakeIcon(IconName::Refresh), tr("Refresh"));
  refresh_button_->setToolTip(tr("Refresh the drive list"));
  scan_button_ = new QPushButton(MakeIcon(IconName::Scan), tr("Scan"));
  scan_button_->setObjectName(QStringLiteral("primary"));
  scan_button_->setToolTip(tr("File scan options"));
  connect(open_image_button_, &QPushButton::clicked, this, &ScanFlow::OpenImage);
  connect(refresh_button_, &QPushButton::clicked, this, &ScanFlow::RefreshDrives);
  connect(scan_button_, &QPushButton::clicked, this, &ScanFlow::Scan);
  // A source the user picks is a new choice: a filter applied before it is not meant for it.
  connect(selector_, &QComboBox::activated, this, [this] { results_.SourceChosen(); });
  // Unlike activated, this signal also comes from changes made in code, and clearing the selector
  // reports row -1, which is ignored. With files in the store the status line is left as it is.
  connect(selector_, &QComboBox::currentIndexChanged, this, [this](int row) {
    if (scan_.store.Count() > 0 || row < 0) return;
    // A header line is no source: the status asks for one.
    host_.SetStatus(SelectedEntry() ? selector_->itemText(row) : QString::fromUtf8(kSelectDriveStatus));
  });
}

void ScanFlow::SyncButtons(const ButtonStates& enabled) {
  scan_button_->setEnabled(enabled.scan);
  // While a scan or an image operation runs, Scan is its Cancel button.
  const bool cancels = state_.busy && (state_.scanning || state_.imaging);
  // The button stays connected to Scan in both roles; just its text and tip change here.
  scan_button_->setText(cancels ? tr("Cancel") : tr("Scan"));
  scan_button_->setToolTip(cancels ? tr("Cancel") : tr("File scan options"));
  refresh_button_->setEnabled(enabled.refresh);
  open_image_button_->setEnabled(enabled.refresh);
  // The selector follows the busy flag itself, so it is locked during a recovery too, when the
  // Scan button does not read Cancel.
  selector_->setEnabled(!state_.busy);
}

QString ScanFlow::SourceText() const { return selector_->currentText(); }

void ScanFlow::ForgetImage() {
  // Reset before the refresh, which hands image_path_ to the drive listing.
  image_path_.reset();
  RefreshDrives();
}

void ScanFlow::RefreshDrives() {
  DriveCatalogueSettings settings;
  settings.image_path = image_path_;
  // The results' source stays selected; without results, the chosen image.
  // (A running scan's results are its worker's until it ends.)
  const bool results = !runner_.Busy() && scan_.Results();
  settings.current_source = results ? scan_.Scanned().device_path : image_path_.value_or(std::string());
  // Recovery is tested first, then imaging; a busy state with neither flag counts as a scan. Busy
  // with recovering and scanning both set, for example, gives Operation::Recovery.
  const std::optional<Operation> running =
      state_.busy ? std::optional(state_.recovering ? Operation::Recovery
                                  : state_.imaging  ? Operation::Imaging
                                                    : Operation::Scan)
                  : std::nullopt;
  std::optional<DriveList> listed = ListDrives(settings, running, session_.front_end);
  // Without a new list, the old drives_ and the selector's rows stay together unchanged.
  if (!listed) return;
  // Replaced before the selector is touched: clearing and refilling it emits currentIndexChanged,
  // whose handler looks rows up in drives_ through SelectedEntry. Row n of the selector must stand
  // for entry n.
  drives_ = std::move(*listed);
  selector_->clear();
  for (const DriveEntry& entry : drives_.entries) {
    selector_->addItem(QString::fromStdString(entry.text));
    if (entry.kind == DriveKind::Header) {
      auto* model = qobject_cast<QStandardItemModel*>(selector_->model());
      // A disabled item cannot be picked by the user, but setCurrentIndex can still land on it, so
      // SelectedEntry tests for headers as well.
      if (model) model->item(selector_->count() - 1)->setEnabled(false);
    }
  }
  selector_->setCurrentIndex(static_cast<int>(drives_.selected));
}

// The pointer goes into drives_ and dangles after the next successful RefreshDrives; copy the
// entry before anything that may refresh. An empty selector has row -1 and gives null.
const DriveEntry* ScanFlow::SelectedEntry() const {
  const int row = selector_->currentIndex();
  if (row < 0 || static_cast<std::size_t>(row) >= drives_.entries.size()) return nullptr;
  const DriveEntry& entry = drives_.entries[static_cast<std::size_t>(row)];
  return entry.kind == DriveKind::Header ? nullptr : &entry;
}

void ScanFlow::OpenImage() {
  if (state_.busy) {
    session_.front_end.ShowMessage(
        {"Image cannot be loaded while another operation is in progress.", "Please Wait", Icon::Warning});
    return;
  }
  if (OpenImageToScan()) Scan();
}

bool ScanFlow::OpenImageToScan() {
  const QString path = choosers_.ImageToOpen(host_.DialogParent());
  // An empty path means no image was chosen; the drive list then keeps the image it had.
  return !path.isEmpty() && ChooseImageToScan(path.toStdString());
}

bool ScanFlow::ChooseImageToScan(const std::string& path) {
  // The image joins the drive list before the question, so it stays there, selected, even when the
  // answer is No.
  ChooseImage(path);
  return session_.front_end
             .Ask({"Drive image has opened successfully.\r\nWould you like to scan the drive image now?",
                   "Drive image opened", Icon::Question, Buttons::YesNo, {}})
             .reply == Reply::Yes;
}

void ScanFlow::ChooseImage(const std::string& path) {
  // Called directly because selecting a row in code does not emit activated, the signal that
  // reports a user's pick.
  results_.SourceChosen();
  image_path_ = path;
  RefreshDrives();
  // The refresh prefers the source of results on show, so the image's row has to be looked for and
  // selected afterwards.
  for (std::size_t i = 0; i < drives_.entries.size(); ++i) {
    if (drives_.entries[i].kind == DriveKind::Image && drives_.entries[i].path == *image_path_)
      selector_->setCurrentIndex(static_cast<int>(i));
  }
  // Set here because the selector's own handler is silent while the store holds files, and also
  // when the row does not change.
  host_.SetStatus(selector_->currentText());
}

// The entry must not refer into drives_, which the refresh replaces. Rows may have moved, so kind
// and path identify the device; if neither matches any row, the refresh's own selection stands.
void ScanFlow::SelectSource(const DriveEntry& entry) {
  RefreshDrives();
  for (std::size_t i = 0; i < drives_.entries.size(); ++i)
    if (drives_.entries[i].kind == entry.kind && drives_.entries[i].path == entry.path)
      selector_->setCurrentIndex(static_cast<int>(i));
  host_.SetStatus(selector_->currentText());
}

std::optional<DriveEntry> ScanFlow::RunDriveWizard(WizardMode mode) {
  auto list_drives = [this, mode] {
    DriveCatalogueSettings settings;
    settings.opener = session_.scan.Opener();
    settings.image_path = image_path_;
    std::optional<DriveList> all = ListDrives(settings, std::nullopt, session_.front_end);
    // A failed listing gives the wizard an empty list to show.
    if (!all) return DriveList{};
    // An image is neither copied into another image nor written over.
    if (mode == WizardMode::Image) return WriteTargetsOf(*all, [](const std::string&) { return std::nullopt; }).list;
    return *all;
  };
  DriveWizardDialog wizard(mode, list_drives, session_.front_end, host_.DialogParent(), session_.scan.Opener());
  wizard.SetPropertiesViewer([this, &wizard](const DriveEntry& entry) { ShowDriveProperties(entry, &wizard); });
  if (wizard.exec() != QDialog::Accepted || !wizard.Chosen()) return std::nullopt;
  // A drive to be written onto is no scan source, so the selector keeps its choice in that mode.
  if (mode != WizardMode::WriteImage) SelectSource(*wizard.Chosen());
  return wizard.Chosen();
}

void ScanFlow::Properties() {
  if (!host_.Allowed(Command::Properties)) return;
  const DriveEntry* selected = SelectedEntry();
  // Copied, since the selected pointer would not survive a refresh of the list.
  const std::optional<DriveEntry> drive = selected ? std::optional<DriveEntry>(*selected)
                                                   : RunDriveWizard(WizardMode::Properties);
  if (drive) ShowDriveProperties(*drive, host_.DialogParent());
}

void ScanFlow::ShowDriveProperties(const DriveEntry& entry, QWidget* parent) {
  // The outer optional is empty when the wait ended without a result, the inner one when the read
  // produced no properties; both cases show nothing. The entry and the opener are captured by
  // value, so the read does not depend on this call's arguments.
  const std::optional<std::optional<DriveProperties>> properties = WaitForRead<std::optional<DriveProperties>>(
      session_.front_end,
      [entry, opener = session_.scan.Opener()](FrontEnd& front_end) { return ReadDriveProperties(entry, front_end, opener); });
  if (!properties || !*properties) return;
  DrivePropertiesDialog dialog(**properties, session_.front_end, scan_.Scanned(), parent);
  connect(&dialog, &DrivePropertiesDialog::saveStarting, this,
          [this] { host_.OfferTip(qm::OfferTip(session_.tips, DrivePropertiesTip())); });
  dialog.exec();
}

std::optional<PartitionDiscovery> ScanFlow::DiscoverOffWindowThread(const std::string& path) {
  return WaitForRead<PartitionDiscovery>(session_.front_end, [path, opener = session_.scan.Opener()](FrontEnd& front_end) {
    return FindPartitions(path, front_end, opener);
  });
}

void ScanFlow::Scan() {
  if (!host_.Allowed(Command::Scan)) return;
  // The wizard's choices are for this scan only.
  const std::optional<WizardScan> wizard = std::exchange(wizard_scan_, std::nullopt);
  const DriveEntry* selected = SelectedEntry();
  std::optional<DriveEntry> source;
  // After the recovery wizard the selector already shows its drive, so the Drive Wizard is not
  // opened a second time, even with the option that asks for it on each scan.
  if (selected && (wizard || (session_.options.word0 & kOptionAlwaysDriveWizard) == 0))
    source = *selected;
  else
    source = RunDriveWizard(WizardMode::Scan);
  if (!source) return;
  // A copy that the dialogs and the job's end callback can keep while the drive list is refreshed.
  const DriveEntry entry = *source;
  // Manual settings belong to the source they were made for.
  if (entry.text != override_source_) override_ = ManualOverride{};
  override_source_ = entry.text;
  results_.OfferFilterOff(entry.path);
  if (scan_.store.Count() > 0 &&
      session_.front_end.Ask({"The current scan results will be lost.\r\nWould you like to scan now?", "Confirm",
                              Icon::Question, Buttons::YesNo, {}})
              .reply != Reply::Yes) {
    return;
  }
  // Settings just made in the recovery wizard are not questioned. Any answer but Yes keeps them
  // for this scan.
  if (override_.active && !(wizard && wizard->override_set) && session_.front_end
                                  .Ask({"Manual Settings are enabled. Do you wish to turn them off?",
                                        "Manual Settings Override", Icon::Question, Buttons::YesNo, {}})
                                  .reply == Reply::Yes) {
    override_ = ManualOverride{};
  }
  // The recovery wizard has already settled the type; otherwise the options dialog asks, and an
  // empty answer ends the command.
  const std::optional<ScanType> type = wizard ? wizard->type : RunFileScanOptions(entry);
  if (!type) return;
  ScanSettings settings;
  settings.type = *type;
  if (!AskScanPrompts(entry, settings, !(wizard && wizard->partition_chosen))) return;
  // Applied after the prompts, because both the options dialog and the partition prompt can lead
  // to the manual settings dialog, which works on override_.
  override_.ApplyTo(settings);
  settings.progress_options = session_.options.word0;
  // The source opens on the worker; a source that does not open leaves the
  // results on show with theirs.
  auto opened = std::make_shared<OpenedSource>();
  // The old results are forgotten in ScanOpened, after the new source was adopted. If the job did
  // not complete or adoption fails, ScanEnded shows whatever the session still holds. The shared
  // pointer keeps the opened source alive until this callback has read it.
  host_.StartJob(scan_.OpenJob(entry.path, settings, opened), [this, opened, entry](JobEnd end) {
    if (end == JobEnd::Completed && scan_.AdoptOpened(*opened)) return ScanOpened(entry);
    ScanEnded();
    // The user may ask, instead of this scan, to expand a compressed image.
    if (opened->outcome == OpenOutcome::StartDecompression) {
      // The scan's end refreshes the buttons first; the expansion starts after.
      QMetaObject::invokeMethod(this, [this, entry] { StartDecompression(entry.path, entry.text); },
                                Qt::QueuedConnection);
    }
  });
}

std::optional<ScanType> ScanFlow::RunFileScanOptions(const DriveEntry& entry) {
  FileScanOptionsDialog dialog(entry, host_.DialogParent());
  connect(&dialog, &FileScanOptionsDialog::filterRequested, &results_, &ResultsPane::Filter);
  // Opened over the options dialog, which stays up; the settings made there are picked up once the
  // scan type has been returned.
  connect(&dialog, &FileScanOptionsDialog::settingsRequested, this, [this, &dialog, entry] {
    RunManualOverride(entry, &dialog);
  });
  return choosers_.ScanTypeIn(dialog);
}

bool ScanFlow::RunManualOverride(const DriveEntry& entry, QWidget* parent) {
  const std::optional<PartitionDiscovery> discovery = DiscoverOffWindowThread(entry.path);
  // No dialog opens when the wait was ended, the medium did not open or it has no partitions. The
  // caller sees the same false as for a cancelled dialog.
  if (!discovery || !discovery->opened || discovery->entries.empty()) return false;
  host_.OfferTip(qm::OfferTip(session_.tips, ManualSettingsTip()));
  ManualOverrideDialog dialog(FromUtf8(entry.text), discovery->entries, override_, session_.front_end, parent);
  return dialog.exec() == QDialog::Accepted;
}

bool ScanFlow::AskScanPrompts(const DriveEntry& entry, ScanSettings& settings, bool partition_prompt) {
  // A physical disk is scanned from its first partition unless the user
  // picks another in the manual settings.
  if (partition_prompt && entry.kind == DriveKind::Physical && !override_.active &&
      settings.type != ScanType::Complete &&
      (session_.options.word1 & kOptionNoPartitionPrompts) == 0) {
    const PromptAnswer answer = AskPartitionPrompt(host_.DialogParent(), settings.type);
    // Recorded whichever way the question was answered, and before the manual settings can end the
    // command.
    if (answer.never_again) session_.options.word1 |= kOptionNoPartitionPrompts;
    // Yes commits the user to choosing a partition: leaving the manual settings without accepting
    // them ends the scan command, while No goes on without them.
    if (answer.yes && !RunManualOverride(entry, host_.DialogParent())) return false;
  }
  // The folder prompt is for Fast scans of logical or removable drives. A Complete scan of a
  // logical drive, for example, returns true here with no folder restriction.
  if (settings.type != ScanType::Fast || (session_.options.word0 & kOptionNoFolderPrompt) != 0 ||
      (entry.kind != DriveKind::Logical && entry.kind != DriveKind::Removable))
    return true;
  // Only a mounted volume has folders to browse.
  const std::optional<std::string> mount_point = MountPointOf(entry.path);
  if (!mount_point) return true;
  const QString root = FromUtf8(*mount_point);
  const PromptAnswer answer = AskFolderPrompt(host_.DialogParent(), root);
  if (answer.never_again) {
    session_.options.word0 |= kOptionNoFolderPrompt;
    host_.SyncMenus();
  }
  // No means scan the whole drive. Once the answer is Yes, an empty choice or a folder elsewhere
  // stops the scan instead of widening it.
  if (!answer.yes) return true;
  const QString chosen = choosers_.ScanFolder(host_.DialogParent(), root);
  if (chosen.isEmpty()) return false;
  const std::optional<std::string> folder = FolderRestrictionFor(*mount_point, chosen.toStdString());
  if (!folder) {
    session_.front_end.ShowMessage(
        {"The folder must be on the drive being scanned: " + *mount_point, "Invalid selection", Icon::Warning});
    return false;
  }
  settings.folder_restriction = *folder;
  return true;
}

void ScanFlow::ScanOpened(const DriveEntry& entry) {
  // The flag and the views let go of the results before the scan job starts to replace them.
  state_.results_present = false;
  results_.ForgetResults();
  scan_.log.AppendLogLine("\r\n");
  // Keeps the text before the first bracket: a line "Disk 1 (500 GB)" is shown as "Scanning Disk
  // 1". A line without a bracket is shown whole.
  host_.SetStatus(tr("Scanning ") + QString::fromStdString(entry.text).section(QLatin1Char('('), 0, 0).trimmed());
  session_.tips.AllowAgain(kFileRecoveryTipId | kRecoverySettingsTipId);
  // How the job ended is not looked at, so a cancelled scan also shows what it found.
  host_.StartJob(scan_.ScanJob(entry.path), [this](JobEnd) { ScanEnded(); });
}

void ScanFlow::ScanEnded() {
  // Asked of the session again rather than set to true, since this also runs after a source failed
  // to open, when earlier results may or may not be there.
  state_.results_present = scan_.Results().has_value();
  results_.ShowResults();
}

void ScanFlow::StartDecompression(const std::string& path, const std::string& display_name) {
  ExpansionRequest request;
  request.image_path = path;
  request.display_name = display_name;
  request.offer_to_scan = true;
  request.progress_options = session_.options.word0;
  const auto choose = [this](const std::string& proposed) -> std::optional<std::string> {
    const QString chosen = choosers_.ExpansionFile(host_.DialogParent(), QString::fromStdString(proposed));
    // An empty path from the chooser becomes no value, the form in which StartExpansion's callback
    // reports that no file was chosen.
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.toStdString();
  };
  // Shared by the expansion and its end callback, which runs after this function has returned.
  const auto summary = std::make_shared<ExpansionSummary>();
  ExpansionStart start = StartExpansion(scan_, request, choose, summary);
  if (!start.job) return;
  host_.StartJob(std::move(*start.job), [this, summary](JobEnd) {
    // The summary, not the job's end state, decides whether the output joins the drive list.
    if (!summary->register_output) return;
    ChooseImage(summary->output_path);
    // Queued so that this job's end handling finishes before Scan tries to start another job.
    if (summary->scan_now) QMetaObject::invokeMethod(this, [this] { Scan(); }, Qt::QueuedConnection);
  });
}

void ScanFlow::RecoveryWizard() {
  // Loops for Back alone: continue inside the switch goes on with this loop and opens the Drive
  // Wizard again. The other outcomes return.
  for (;;) {
    const std::optional<DriveEntry> drive = RunDriveWizard(WizardMode::Scan);
    if (!drive) return;
    // Lost partitions are looked for on a whole disk, not inside a volume.
    ScenarioDialog scenario(ScenarioKind::DataLoss, drive->kind == DriveKind::Logical, host_.DialogParent());
    scenario.exec();
    WizardScan scan;
    switch (scenario.Result()) {
      case kScenarioBack: continue;
      case kScenarioCancelled: return;
      case kDeletedFiles:
        scan.type = ScanType::Fast;
        if (session_.front_end
                .Ask({"Would you like to select specific file types to scan for?", "Confirm", Icon::Question,
                      Buttons::YesNo, {}})
                .reply == Reply::Yes) {
          results_.Filter();
        }
        break;
      case kFormattedDrive:
        // A volume formatted again with its own file system keeps enough of
        // its old directories for the Advanced scan; otherwise only the
        // signatures in its sectors are left.
        scan.type = session_.front_end
                                .Ask({"Formatted drive recovery has been selected.\r\nClick YES if the drive has been "
                                      "formatted with the original file system.\r\nClick NO if the drive has NOT been "
                                      "formatted with the original file system or this is unknown.",
                                      "Formatted Drive Recovery", Icon::Question, Buttons::YesNo, {}})
                                .reply == Reply::Yes
                        ? ScanType::Advanced
                        : ScanType::Complete;
        break;
      case kDeletedPartition:
        host_.OfferTip(qm::OfferTip(session_.tips, DeletedPartitionTip()));
        // The result is not used. A cancelled dialog still leads to an Advanced scan without the
        // partition prompt, and override_.active tells whether there are manual settings to carry
        // along.
        RunManualOverride(*drive, host_.DialogParent());
        scan.type = ScanType::Advanced;
        scan.partition_chosen = true;
        if (override_.active) {
          scan.override_set = true;
          // Scan drops manual settings whose source line differs from the entry's, so the line is
          // recorded here for the new settings to survive that comparison.
          override_source_ = drive->text;
        }
        break;
      default: scan.type = ScanType::Advanced; break;
    }
    // Stored before the call because Scan takes the choices out of this member, leaving it empty
    // for the next scan.
    wizard_scan_ = scan;
    Scan();
    return;
  }
}

}  // namespace qm
