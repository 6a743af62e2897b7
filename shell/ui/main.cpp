// The desktop program's entry point.
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <optional>
#include <string_view>

#include "shell/root_rights.h"
#include "session/state_dir.h"
#include "shell/ui/main_window.h"
#include "shell/ui/startup.h"

namespace {

constexpr const char* kUsage =
    "Usage: quillmend [--as-user]\n"
    "Finds and recovers deleted and lost files on FAT12, FAT16, FAT32 and NTFS\n"
    "drives and disk images. Started by an ordinary user, it asks for root rights\n"
    "(through polkit) to read drives.\n"
    "\n"
    "  --as-user   Runs as the user who started it, without asking for root\n"
    "              rights: drives cannot be read, disk image files can.\n"
    "  --help      Shows this text.\n"
    "  --version   Shows the program's version.\n"
    "\n"
    "Qt's standard options, such as -platform, are accepted too.\n";

// --help and --version are answered without a display.
std::optional<int> AnswerWithoutWindows(int argc, char** argv) {
  // Starts at 1 to pass over the program's name. The first match wins, so "--help --version"
  // prints the usage text and stops; other arguments are skipped here.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--version") {
      std::printf("quillmend %s\n", QUILLMEND_VERSION);
      return 0;
    }
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before QApplication is constructed, since Qt ends the program when it finds no display
  // to connect to.
  if (const auto status = AnswerWithoutWindows(argc, argv)) return *status;
  const qm::RootRightsStart start = qm::ThisProgramsStart(argc, argv);
  if (qm::ShouldAskForRootRights(start)) {
    // A value is the exit status to end with. Without one, this process carries on with the rights
    // it has and opens its own window.
    if (const auto status = qm::RunWithRootRights("pkexec", start.program)) return *status;
  }

  QApplication application(argc, argv);
  application.setApplicationName(QStringLiteral("Quillmend"));
  application.setWindowIcon(QIcon::fromTheme(QStringLiteral("quillmend")));
  QFile style(QStringLiteral(":/quillmend/style.qss"));
  // If the style sheet cannot be opened, the program runs with Qt's default look.
  if (style.open(QIODevice::ReadOnly)) application.setStyleSheet(QString::fromUtf8(style.readAll()));

  const auto state = qm::PrivateStateDir();
  const auto config = qm::PrivateConfigDir();
  qm::Session session(state.value_or("/nonexistent"), config.value_or("/nonexistent"));
  if (!qm::PrepareSession(session)) return 0;
  // Locals are destroyed in reverse order: the window goes first, then the splash, then the
  // session. The window needs that, because its destructor still sets the hooks of the session's
  // store.
  qm::SplashWindow splash(session.scan.Reloaded());
  const std::unique_ptr<qm::MainWindow> window = qm::StartMainWindow(session, splash);
  // Without root rights, and not by choice: say why no drive can be read.
  const bool tell_without_root = !start.root && !start.as_user;
  // A zero timer fires once exec() runs the event loop, so the message box and the opening steps
  // come after start-up. Capturing the window by reference is sound because it lives until main
  // returns.
  QTimer::singleShot(0, window.get(), [&window, tell_without_root] {
    if (tell_without_root)
      QMessageBox::information(window.get(), QString::fromUtf8(qm::kWithoutRootRightsTitle),
                               QString::fromUtf8(qm::kWithoutRootRightsText));
    window->OpenAtStart();
  });
  return application.exec();
}
