#pragma once
// What the pictures of quillmend-screens share: the pause between a user's
// actions, the pictures saved, and the pictures of the drive windows
// (drive_shots.cpp), taken from the main window after its scan.
#include <QDir>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <cstdio>
#include <optional>

#include "shell/ui/choosers.h"
#include "shell/ui/file_scan_options_dialog.h"

namespace qm {
class MainWindow;
struct Session;
}  // namespace qm

// The choosers as the pictures need them: the image given, expansions into
// the scratch home, scans of the kind set, no tips; anything else asks.
class ScreenChoosers : public qm::DialogChoosers {
 public:
  QString image;
  QString expansion_folder;
  std::optional<qm::ScanType> scan_type;

  QString ImageToOpen(QWidget*) override { return image; }
  QString ExpansionFile(QWidget* parent, const QString& proposed) override {
    return expansion_folder.isEmpty() ? DialogChoosers::ExpansionFile(parent, proposed)
                                      : QDir(expansion_folder).filePath(proposed);
  }
  std::optional<qm::ScanType> ScanTypeIn(qm::FileScanOptionsDialog& dialog) override {
    return scan_type ? scan_type : DialogChoosers::ScanTypeIn(dialog);
  }
  bool OpenTip(qm::TipTable&, const qm::TipOffer&, QWidget*) override { return false; }
};


// Runs the event loop for `ms` milliseconds, so that posted work and
// repaints happen as they would between a user's actions.
void Settle(int ms = 150);

class Shooter {
 public:
  explicit Shooter(const QString& outdir) : dir_(outdir) {}

  bool Save(const QPixmap& picture, const QString& name) {
    const QString path = dir_.filePath(name);
    if (picture.isNull() || !picture.save(path, "PNG")) {
      std::fprintf(stderr, "quillmend-screens: cannot write %s\n", qPrintable(path));
      ok_ = false;
      return false;
    }
    std::printf("%s\n", qPrintable(path));
    std::fflush(stdout);
    return true;
  }
  bool Window(QWidget& window, const QString& name) {
    Settle();
    return Save(window.grab(), name);
  }
  bool ok() const { return ok_; }

 private:
  QDir dir_;
  bool ok_ = true;
};

// The whole screen where the window is, popups included; the window with the
// popup drawn over it where the platform cannot grab the screen.
QPixmap WindowWithPopup(QWidget& window, QWidget* popup);

// The pictures of the drive windows, over the main window `w` of `session`,
// with a made-up USB stick whose stand-in file goes in `home`; `image` is
// the image the main window scanned. Each says whether all went as planned.
//
// The Drive Image window with the mouse over Create Image; the imaging range
// window for the stick's second partition, compressed; the Drive Wizard
// choosing where to write an image. Each is left with Cancel.
bool ImagingShots(Shooter& shots, qm::MainWindow& w, qm::Session& session, const QString& home,
                  const QString& image);
// The wizard's three steps (the mouse over File Recovery; the made-up stick
// chosen in the Drive Wizard; "Deleted Files" chosen) and the stick's Drive
// Properties. Each is left with Cancel.
bool WizardShots(Shooter& shots, qm::MainWindow& w, qm::Session& session, const QString& home,
                 const QString& image);
// The main window while a compressed image of `image` is expanded before a
// scan, its progress window up. The expansion of a small image is over in a
// moment: the worker is held a third of the way through while the picture is
// taken, and the progress window goes on showing it as running.
// Open Image and the expansion's file go through `choosers`.
bool ExpansionShot(Shooter& shots, qm::MainWindow& w, qm::Session& session, ScreenChoosers& choosers,
                   const QString& home, const QString& image);
