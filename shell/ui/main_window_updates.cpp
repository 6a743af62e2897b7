// The main window's web commands: Check for Updates and the pages of the
// maker it opens, which are handed to the desktop's browser only when they
// are http or https addresses.
#include "common/ui/web_address.h"
#include "shell/ui/choosers.h"
#include "shell/ui/main_window.h"
#include "shell/ui/status_window_widget.h"

namespace qm {

void MainWindow::SetUpdateServer(UpdateServer server, std::chrono::milliseconds timeout) {
  update_server_ = std::move(server);
  update_timeout_ = timeout;
  RefreshButtons();
}

void MainWindow::CheckForUpdates() {
  if (state_.busy || update_server_.host.empty()) return;
  status_window_->Open(StatusKind::CheckingForUpdates);
  const auto outcome = std::make_shared<UpdateOutcome>();
  StartJob(UpdateCheckJob(update_server_, update_timeout_, outcome), [this, outcome](JobEnd) {
    // The status window goes before any answer is shown.
    status_window_->Close();
    status_window_->Tick();
    ReportUpdateOutcome(*outcome, update_server_, session_.front_end,
                        [this](const std::string& address) { return OpenWebPage(address); });
  });
}

bool MainWindow::OpenWebPage(const std::string& address) {
  const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
  if (!IsWebAddress(url)) return false;
  choosers_.OpenWebPage(url);
  return true;
}

}  // namespace qm
