#include "shell/ui/recovery_flow.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <atomic>
#include <memory>

#include "browser/ui/list_printer.h"
#include "browser/ui/result_list_model.h"
#include "session/list_export.h"
#include "session/recovery_start.h"
#include "session/tip_texts.h"
#include "shell/ui/choosers.h"
#include "shell/ui/flow_host.h"
#include "shell/ui/icons.h"
#include "shell/ui/results_pane.h"
#include "shell/ui/scan_flow.h"

namespace qm {

RecoveryFlow::RecoveryFlow(Session& session, FlowHost& host, Choosers& choosers, ResultsPane& results,
                           const ScanFlow& source)
    : session_(session),
      scan_(session.scan),
      host_(host),
      choosers_(choosers),
      results_(results),
      source_(source) {
  folder_ = new QLineEdit;
  folder_->setPlaceholderText(tr("Folder to save recovered files to"));
  browse_button_ = new QPushButton(MakeIcon(IconName::Browse), tr("Browse..."));
  recover_button_ = new QPushButton(MakeIcon(IconName::Recover), tr("Recover"));
  recover_button_->setObjectName(QStringLiteral("primary"));
  recover_button_->setToolTip(tr("Save recovered files and folders"));
  recovery_settings_button_ = new QPushButton(MakeIcon(IconName::RecoverySettings), tr("Recovery Settings"));
  recovery_settings_button_->setToolTip(tr("Choose the files to recover by date, size, condition and status, and "
                                           "how they are saved"));
  export_button_ = new QPushButton(MakeIcon(IconName::Export), tr("Export"));
  export_button_->setToolTip(tr("Export list to CSV"));
  print_button_ = new QPushButton(MakeIcon(IconName::Print), tr("Print"));
  print_button_->setToolTip(tr("Print file list"));
  folder_indicator_ = new QLabel;
  folder_indicator_->setObjectName(QStringLiteral("folderIndicator"));
  connect(browse_button_, &QPushButton::clicked, this, &RecoveryFlow::Browse);
  connect(recover_button_, &QPushButton::clicked, this, &RecoveryFlow::Recover);
  connect(recovery_settings_button_, &QPushButton::clicked, this, &RecoveryFlow::RunRecoverySettings);
  connect(export_button_, &QPushButton::clicked, this, &RecoveryFlow::ExportList);
  connect(print_button_, &QPushButton::clicked, this, &RecoveryFlow::PrintList);
  connect(&results_, &ResultsPane::recoverRequested, this, &RecoveryFlow::Recover);
  ShowFolderIndicator();
}

void RecoveryFlow::SyncButtons(const ButtonStates& enabled, const OperationState& state) {
  recover_button_->setEnabled(enabled.recover);
  const bool cancels = state.busy && state.recovering;
  recover_button_->setText(cancels ? tr("Cancel") : tr("Recover"));
  recover_button_->setToolTip(cancels ? tr("Cancel") : tr("Save recovered files and folders"));
  browse_button_->setEnabled(enabled.browse);
  folder_->setEnabled(enabled.browse);
  export_button_->setEnabled(enabled.export_list);
  print_button_->setEnabled(enabled.print_list);
}

void RecoveryFlow::Browse() {
  if (!host_.Allowed(Command::Browse)) return;
  const QString folder = choosers_.RecoveryFolder(host_.DialogParent());
  if (!folder.isEmpty()) folder_->setText(folder);
}

void RecoveryFlow::Recover() {
  if (!host_.Allowed(Command::Recover)) return;
  if (folder_->text().isEmpty()) {
    const QString folder = choosers_.RecoveryFolder(host_.DialogParent());
    if (folder.size() <= 2) return;
    folder_->setText(folder);
  }
  const std::string folder = folder_->text().toStdString();
  if (!scan_.SourceAvailable()) return;
  if (!MayRecoverInto(scan_, folder)) return;
  if (session_.front_end.Progress().active) return;
  RecoverySetup setup;
  setup.recovery_path = folder;
  setup.filters_enabled = results_.Filters().enabled;
  auto options = std::make_shared<std::atomic<std::uint32_t>>(session_.options.word0);
  setup.options = options.get();
  auto summary = std::make_shared<RecoverySummary>();
  std::optional<Job> job = scan_.RecoveryJobFor(std::move(setup), summary);
  if (!job) return;
  host_.StartJob(
      std::move(*job),
      [this, options, summary](JobEnd) {
        session_.options.word0 = options->load();
        results_.Model().Refresh();
        // The saved files have moved in a sort by the check column's marks.
        if (summary->completed) results_.Model().ForgetSortColumn();
      },
      // The closing message finds the window no longer recovering: the
      // Recover button is itself again.
      [this] { session_.front_end.CallOnMainThread([this] { host_.RefreshButtons(); }); });
}

void RecoveryFlow::RunRecoverySettings() {
  if (!host_.Allowed(Command::RecoverySettings)) return;
  host_.OfferTip(qm::OfferTip(session_.tips, RecoverySettingsTip()));
  RecoverySettingsDialog dialog(remembered_selection_, session_.options.word0, session_.options.word1,
                                session_.front_end, host_.DialogParent());
  const bool replace_marks = dialog.exec() == QDialog::Accepted && dialog.SelectionWanted();
  if (dialog.result() == QDialog::Accepted) {
    results_.WhileCollating([&] {
      if (replace_marks) results_.ReplaceMarks(dialog.Criteria());
      ShowFolderIndicator();
    });
  }
  // Either way the selection is counted again and the type boxes follow:
  // through the list when its marks changed, else directly.
  if (replace_marks)
    results_.Model().ChecksChangedElsewhere(false);
  else
    results_.SelectionChanged(false);
  host_.OfferTip(qm::OfferTip(session_.tips, FileSelectionTip()));
}

void RecoveryFlow::ShowFolderIndicator() {
  const bool on = (session_.options.word0 & kOptionFolderStructure) != 0;
  folder_indicator_->setPixmap(MakeIcon(IconName::Browse).pixmap(QSize(16, 16), on ? QIcon::Normal : QIcon::Disabled));
  folder_indicator_->setToolTip(on ? tr("File and folder recovery enabled") : tr("Folder recovery disabled"));
  folder_indicator_->setAccessibleName(folder_indicator_->toolTip());
}

void RecoveryFlow::ExportList() {
  if (!host_.Allowed(Command::Export)) return;
  host_.OfferTip(qm::OfferTip(session_.tips, ExportTip()));
  const QString path = choosers_.ExportFile(host_.DialogParent());
  if (path.isEmpty()) return;
  const std::filesystem::path file = QFile::encodeName(path).toStdString();
  if (!MayWriteList(scan_, file, "the exported list")) return;
  if (!WriteList(scan_, file, results_.Model().RowOrder())) {
    session_.front_end.ShowMessage({"Unable to create output file.", "File Error", Icon::Warning});
    return;
  }
  session_.front_end.ShowMessage(
      {"Scan results have been exported successfully.", "Export file created", Icon::Information});
}

void RecoveryFlow::PrintList() {
  if (!host_.Allowed(Command::Print)) return;
  ListingOptions options;
  options.drive_text = source_.SourceText().toStdString();
  options.sectors_per_cluster = results_.SectorsPerCluster();
  PrintListingCommand(host_.DialogParent(), session_.front_end, scan_.store, options, results_.Model().RowOrder());
}

}  // namespace qm
