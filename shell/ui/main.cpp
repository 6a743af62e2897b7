// The desktop program's entry point.
#include <QApplication>
#include <QFile>
#include <QTimer>

#include "shell/state_dir.h"
#include "shell/ui/main_window.h"
#include "shell/ui/startup.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  application.setApplicationName(QStringLiteral("Quillmend"));
  QFile style(QStringLiteral(":/quillmend/style.qss"));
  if (style.open(QIODevice::ReadOnly)) application.setStyleSheet(QString::fromUtf8(style.readAll()));

  const auto state = qm::PrivateStateDir();
  const auto config = qm::PrivateConfigDir();
  qm::Session session(state.value_or("/nonexistent"), config.value_or("/nonexistent"));
  if (!qm::PrepareSession(session)) return 0;
  qm::SplashWindow splash(session.scan.Reloaded());
  const std::unique_ptr<qm::MainWindow> window = qm::StartMainWindow(session, splash);
  QTimer::singleShot(0, window.get(), &qm::MainWindow::OpenAtStart);
  return application.exec();
}
