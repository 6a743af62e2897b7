#pragma once
// The desktop program's start: retained results offered and reloaded, the
// options read, the agreement on the first run, the splash while the main
// window is made.
#include <QDialog>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/front_end.h"
#include "session/scan_session.h"

class QLabel;
class QTimer;

namespace qm {

struct Session;
class MainWindow;

// The agreement shown on the first run: Decline, Accept, Save and Print.
// Save writes the text as every saved file is written, never over
// `scanned`, the source of reloaded results.
class AgreementDialog : public QDialog {
  Q_OBJECT

 public:
  AgreementDialog(FrontEnd& front_end, ScannedSource scanned, QWidget* parent = nullptr);
  static QString Text();

 private:
  void Save(const std::string& text);

  FrontEnd& front_end_;
  ScannedSource scanned_;
};

// The splash window: the program's name, a picture and a line of text that
// changes every second. Once told the main window is shown it closes at its
// next tick.
class SplashWindow : public QWidget {
  Q_OBJECT

 public:
  explicit SplashWindow(bool retained_loaded);
  // The text for a count of the one-second timer.
  static QString TextFor(int counter, bool retained_loaded);
  QString Text() const;
  // Shown and drawn at once, before the caller goes on with its work.
  void ShowNow();
  void MainWindowShown() { main_window_shown_ = true; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Tick();

  bool retained_loaded_;
  bool main_window_shown_ = false;
  int counter_ = 0;
  QLabel* text_;
  QTimer* timer_;
};

// Makes and shows the main window while `splash` is up, painted, and tells
// the splash once the window is shown.
std::unique_ptr<MainWindow> StartMainWindow(Session& session, SplashWindow& splash);

// Reloads retained results (asking first), reads the options and, on the
// first run, asks for the agreement (`accept_agreement` stands in for the
// dialog in tests). Returns false when the user declined: the program ends
// without a main window and stores no options.
bool PrepareSession(Session& session, const std::function<bool()>& accept_agreement = {});

}  // namespace qm
