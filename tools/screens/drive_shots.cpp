// The pictures of the drive windows on a made-up machine (Drive Image, the
// imaging range, the Drive Wizard, the wizard's steps, Drive Properties)
// and of a compressed image being expanded before a scan.
#include <QApplication>
#include <QByteArray>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "common/silent_front_end.h"
#include "common/text.h"
#include "common/ui/sector_range_fields.h"
#include "imaging/imaging_job.h"
#include "imaging/ui/drive_image_dialog.h"
#include "imaging/ui/image_range_dialog.h"
#include "session/drive_operations.h"
#include "session/drive_properties.h"
#include "shell/ui/drive_properties_dialog.h"
#include "shell/ui/drive_wizard_dialog.h"
#include "shell/ui/icons.h"
#include "shell/ui/main_window.h"
#include "shell/ui/progress_window.h"
#include "shell/ui/scenario_dialog.h"
#include "shell/ui/start_wizard_dialog.h"
#include "tools/screens/screens.h"

namespace {

// The made-up machine of the imaging pictures: a system disk in use and an
// 8 GB USB stick with a 1 GB and a 4 GB partition and free space after them.
constexpr std::uint64_t kStickSectors = 15633408;
// Each row is a start sector, a sector count and the type byte. The second start must follow from
// the first row: 2048 + 2097152 = 2099200. The second partition ends at sector 10487808, which
// leaves 5145600 of the 15633408 sectors free.
constexpr std::uint32_t kStickPartitions[][3] = {{2048, 2097152, 0x0C}, {2099200, 8388608, 0x07}};
// Only a name: it appears in the window texts and is the one path StickOpener accepts, answering
// it with a file.
const char* const kStickDevice = "/dev/sdb";

// The drive list, the stick's own line and the label check in ImagingShots all get their sizes
// here, so the texts they compare agree to the character.
QString StickSize(std::uint64_t sectors) {
  return QString::fromStdString(qm::FormatSize(static_cast<double>(sectors) * 512));
}

// The stick as an empty sparse file holding its partition table; false when
// it cannot be made.
bool MakeStick(const QString& path) {
  QFile file(path);
  // The size is 15633408 * 512 = 8004304896 bytes, too large for 32 bits, so the product is taken
  // in 64. Growing the file leaves the write position at 0, where the table has to go.
  if (!file.open(QIODevice::WriteOnly) || !file.resize(static_cast<qint64>(kStickSectors) * 512)) return false;
  // Zero-filled, so the two partition slots that are not set below read as unused.
  QByteArray table(512, '\0');
  // Stores a value lowest byte first, as the partition table wants it: 2099200 is 0x00200800 and
  // becomes 00 08 20 00.
  auto put32 = [&table](int at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) table[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  for (int slot = 0; slot < 2; ++slot) {
    // The four entries of 16 bytes begin at offset 446, so slot 1 is at 462, with its type at 466,
    // its start sector at 470 and its sector count at 474.
    const int at = 446 + 16 * slot;
    table[at + 4] = static_cast<char>(kStickPartitions[slot][2]);
    put32(at + 8, kStickPartitions[slot][0]);
    put32(at + 12, kStickPartitions[slot][1]);
  }
  // The two signature bytes that end a boot sector; without them the sector does not count as
  // holding a partition table.
  table[510] = static_cast<char>(0x55);
  table[511] = static_cast<char>(0xAA);
  return file.write(table) == table.size();
}

// The drive list of the made-up machine, the image opened to scan at its end
// (an image is no place to write one: the wizard leaves it out).
qm::DriveList MadeUpDrives(const std::string& image_text, const std::string& image_path) {
  using qm::DriveKind;
  const std::string stick = StickSize(kStickSectors).toStdString();
  // The "Disk 1" line must stay identical to Stick::text, because ClickLine looks for an exact
  // match. Headers carry no device path.
  qm::DriveList list;
  list.entries = {
      {qm::kDrivesHeader, DriveKind::Header, {}},
      {qm::kLogicalDrivesHeader, DriveKind::Header, {}},
      {"/dev/sda1 (512.00 MB)", DriveKind::Logical, "/dev/sda1"},
      {"/dev/sda2 (237.96 GB)", DriveKind::Logical, "/dev/sda2"},
      {qm::kRemovableDrivesHeader, DriveKind::Header, {}},
      {"/dev/sdb1 USBSTICK (" + StickSize(kStickPartitions[0][1]).toStdString() + ")", DriveKind::Removable,
       "/dev/sdb1"},
      {"/dev/sdb2 BACKUP (" + StickSize(kStickPartitions[1][1]).toStdString() + ")", DriveKind::Removable,
       "/dev/sdb2"},
      {qm::kPhysicalDrivesHeader, DriveKind::Header, {}},
      {"Disk 0 /dev/sda (238.47 GB)", DriveKind::Physical, "/dev/sda"},
      {"Disk 1 " + std::string(kStickDevice) + " (" + stick + ")", DriveKind::Physical, kStickDevice},
      {qm::kDriveImagesHeader, DriveKind::Header, {}},
      {image_text, DriveKind::Image, image_path},
  };
  return list;
}

// The system disk is in use; the stick is free.
std::optional<std::string> MadeUpUse(const std::string& device) {
  if (device == "/dev/sda1") return "/dev/sda1 is mounted on /boot/efi";
  // The whole disk gives the same answer as its mounted partition, since a disk is in use as soon
  // as one of its partitions is.
  if (device == "/dev/sda2" || device == "/dev/sda") return "/dev/sda2 is mounted on /";
  return std::nullopt;
}

// Opens the stick's stand-in, read-only, and nothing else: no device of the
// machine the pictures are taken on is touched.
qm::MediumOpener StickOpener(const QString& stand_in) {
  // The path is copied into the opener as a std::string, so the opener stays valid after the
  // caller's QString is gone.
  return [file = stand_in.toStdString()](const std::string& path, qm::Access access) {
    // Another path, or the stick asked for with an access other than Scan, gets no medium and
    // ENOENT.
    if (path != kStickDevice || access != qm::Access::Scan) return qm::OpenedMedium{nullptr, ENOENT};
    return qm::OpenFileMedium(file, access);
  };
}

// The stick as the drive windows see it: its line and how it is opened.
struct Stick {
  QString text;
  qm::MediumOpener opener;
};

// Makes the stick's stand-in in `home`; nothing (and a word why) when it
// cannot be made.
std::optional<Stick> MadeStick(const QString& home) {
  // ImagingShots and WizardShots use the same file name. If both get the same home, the second
  // call truncates the file and builds it afresh.
  const QString stand_in = QDir(home).filePath(QStringLiteral("stick.img"));
  if (!MakeStick(stand_in)) {
    std::fprintf(stderr, "quillmend-screens: cannot make %s\n", qPrintable(stand_in));
    return std::nullopt;
  }
  return Stick{QStringLiteral("Disk 1 %1 (%2)").arg(QLatin1String(kStickDevice), StickSize(kStickSectors)),
               StickOpener(stand_in)};
}

// Clicks the Drive Wizard's line `text`; false when it has none.
bool ClickLine(qm::DriveWizardDialog& wizard, const QString& text) {
  QListWidget& list = wizard.DriveListWidget();
  const QList<QListWidgetItem*> found = list.findItems(text, Qt::MatchExactly);
  if (found.isEmpty()) return false;
  // The item's rectangle is in viewport coordinates, so a line scrolled out of view has to be
  // brought in first or the click would miss it.
  list.scrollToItem(found.first());
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(found.first()).center());
  Settle();
  return true;
}

// The mouse entering `button`, told to it: the offscreen platform has no
// mouse to move there.
void Hover(QWidget& button) {
  const QPointF inside = QRectF(button.rect()).center();
  // The event carries the same point three times: relative to the button, to its window and to the
  // screen.
  QEnterEvent enter(inside, button.mapTo(button.window(), inside), button.mapToGlobal(inside));
  QApplication::sendEvent(&button, &enter);
  Settle();
}
// Waits until the progress window is up showing at least `percent`, and for
// one tick more.
void WaitForProgress(qm::ProgressController& controller, double percent) {
  // Gives up after 10 seconds with a message only; the caller still takes its picture. The bar
  // holds whole numbers, so 33.0 is compared as 33.
  if (!QTest::qWaitFor([&] {
        return controller.Running() && controller.Window().isVisible() &&
               controller.Window().BarValue() >= static_cast<int>(percent);
      }, 10000))
    std::fprintf(stderr, "quillmend-screens: the progress window did not show the expansion\n");
  Settle(600);
}

}  // namespace

// Takes three pictures, closing each window with Cancel before the next opens. A failed check
// prints a message and makes the result false, but the picture is still saved so that it can be
// looked at; only a stick that cannot be made ends the work early.
bool ImagingShots(Shooter& shots, qm::MainWindow& w, qm::Session& session, const QString& home,
                  const QString& image) {
  bool ok = true;
  {
    const qm::DriveImageDialog::Icons icons{qm::MakeIcon(qm::IconName::Imaging),
                                             qm::MakeIcon(qm::IconName::OpenImage),
                                             qm::MakeIcon(qm::IconName::Export),
                                             qm::MakeIcon(qm::IconName::Help)};
    qm::DriveImageDialog dialog(icons, &w);
    dialog.SetRemoveEnabled(true);  // an image is on the drive list
    dialog.show();
    Settle();
    Hover(dialog.CreateButton());
    if (dialog.DescriptionBox().toPlainText() !=
        qm::DriveImageDialog::Description(qm::DriveImageDialog::Area::Create)) {
      std::fprintf(stderr, "quillmend-screens: the Drive Image window did not describe Create Image\n");
      ok = false;
    }
    shots.Save(dialog.grab(), QStringLiteral("imaging.png"));
    dialog.CancelButton().click();
  }

  const std::optional<Stick> stick = MadeStick(home);
  if (!stick) return false;
  const qm::MediumOpener& opener = stick->opener;
  const QString& stick_text = stick->text;
  {
    // Reads the partition table MakeStick wrote, through the opener, so the entries offered in
    // Auto Settings come from the real discovery code and not from a prepared list.
    const qm::PartitionDiscovery found = qm::FindPartitions(kStickDevice, session.front_end, opener);
    qm::ImageRangeDialog dialog(stick_text, found.bytes_per_sector, found.entries, std::nullopt, session.front_end, &w);
    dialog.show();
    Settle();
    dialog.RangeButton().click();
    // The second partition, picked from Auto Settings with the keyboard.
    QComboBox& auto_settings = dialog.Range().AutoSettingsBox();
    auto_settings.setFocus();
    // The trailing space keeps "Partition 10" and the like from matching.
    const QString second = QStringLiteral("Partition 1 ");
    // At most one key press per entry, so the loop ends even when no entry matches; the label
    // check below then reports it.
    for (int step = 0; step < auto_settings.count() && !auto_settings.currentText().startsWith(second); ++step)
      QTest::keyClick(&auto_settings, Qt::Key_Down);
    dialog.CompressBox().click();
    Settle();
    // The label has to end in the second partition's size, which shows that the key presses
    // changed the range and not just the box.
    const QString wanted = QStringLiteral("(%1)").arg(StickSize(kStickPartitions[1][1]));
    if (!dialog.RangeButton().isChecked() || !dialog.CompressBox().isChecked() ||
        !dialog.Label().text().endsWith(wanted)) {
      std::fprintf(stderr, "quillmend-screens: the imaging range window shows \"%s\", not the partition %s\n",
                   qPrintable(dialog.Label().text()), qPrintable(wanted));
      ok = false;
    }
    shots.Save(dialog.grab(), QStringLiteral("imaging-create.png"));
    dialog.CancelButton().click();
  }
  {
    const std::string image_path = image.toStdString();
    // Cuts the name at its first dot, so "disk.tar.img" would give "disk"; WizardShots cuts at the
    // last dot and would give "disk.tar".
    std::string image_text = "* " + QFileInfo(image).fileName().section(QLatin1Char('.'), 0, 0).toStdString();
    image_text += " (" + qm::FormatSize(static_cast<double>(QFileInfo(image).size())) + ")";
    qm::DriveWizardDialog wizard(
        qm::WizardMode::WriteImage, [=] { return MadeUpDrives(image_text, image_path); }, session.front_end, &w,
        opener, MadeUpUse);
    wizard.show();
    Settle();
    const bool found = ClickLine(wizard, stick_text);
    // The note must be showing here because MadeUpUse reports the system disk as in use, and an
    // image may not be written over it.
    if (!found || !wizard.NextButton().isEnabled() || wizard.LeftOutNote().isHidden()) {
      std::fprintf(stderr, "quillmend-screens: the Drive Wizard did not take the stick or name the disk in use\n");
      ok = false;
    }
    shots.Save(wizard.grab(), QStringLiteral("imaging-write.png"));
    wizard.CancelButton().click();
  }
  Settle();
  return ok;
}

// Works like ImagingShots: a failed check still saves the picture and turns the result false,
// while a missing stick or unreadable properties end it at once, as the later pictures need them.
bool WizardShots(Shooter& shots, qm::MainWindow& w, qm::Session& session, const QString& home,
                 const QString& image) {
  bool ok = true;
  {
    qm::StartWizardDialog start(true, &w);
    start.show();
    Settle();
    Hover(start.FileRecoveryButton());
    if (start.DescriptionBox().toPlainText() !=
        qm::StartWizardDialog::Description(qm::StartWizardDialog::Area::FileRecovery)) {
      std::fprintf(stderr, "quillmend-screens: the start wizard did not describe File Recovery\n");
      ok = false;
    }
    shots.Save(start.grab(), QStringLiteral("wizard-task.png"));
    start.CancelButton().click();
  }
  const std::optional<Stick> stick = MadeStick(home);
  if (!stick) return false;
  const qm::MediumOpener& opener = stick->opener;
  const QString& stick_text = stick->text;
  {
    const std::string image_path = image.toStdString();
    const std::string image_text = "* " + QFileInfo(image).completeBaseName().toStdString();
    qm::DriveWizardDialog wizard(
        qm::WizardMode::Scan, [=] { return MadeUpDrives(image_text, image_path); }, session.front_end, &w, opener,
        MadeUpUse);
    // This viewer does nothing when called; the properties picture is taken further down from a
    // dialog of its own.
    wizard.SetPropertiesViewer([](const qm::DriveEntry&) {});
    wizard.show();
    Settle();
    const bool found = ClickLine(wizard, stick_text);
    if (!found || !wizard.NextButton().isEnabled()) {
      std::fprintf(stderr, "quillmend-screens: the Drive Wizard did not take the stick\n");
      ok = false;
    }
    shots.Save(wizard.grab(), QStringLiteral("wizard-drive.png"));
    wizard.CancelButton().click();
  }
  {
    qm::ScenarioDialog scenario(qm::ScenarioKind::DataLoss, false, &w);
    scenario.show();
    Settle();
    // Clicks near the left edge, at half height, where the button's indicator is. A radio button
    // takes clicks only on its indicator and label, and the middle of a wide one can lie beyond
    // both.
    QTest::mouseClick(scenario.ChoiceButtons().front(), Qt::LeftButton, {},
                      QPoint(6, scenario.ChoiceButtons().front()->height() / 2));
    Settle();
    if (!scenario.NextButton().isEnabled()) {
      std::fprintf(stderr, "quillmend-screens: the scenario window did not take Deleted Files\n");
      ok = false;
    }
    shots.Save(scenario.grab(), QStringLiteral("wizard-situation.png"));
    scenario.CancelButton().click();
  }
  const std::optional<qm::DriveProperties> properties = qm::ReadDriveProperties(
      qm::DriveEntry{stick_text.toStdString(), qm::DriveKind::Physical, kStickDevice}, session.front_end, opener);
  if (!properties) {
    std::fprintf(stderr, "quillmend-screens: the stick's properties could not be read\n");
    return false;
  }
  qm::DrivePropertiesDialog dialog(*properties, session.front_end, session.scan.Scanned(), &w);
  dialog.show();
  Settle();
  shots.Save(dialog.grab(), QStringLiteral("properties.png"));
  dialog.CancelButton().click();
  Settle();
  return ok;
}

// Makes a compressed image, opens it in the main window and starts a scan, which first has to
// expand it. A watcher thread holds the expansion at about a third so that the picture can be
// taken, then the hold is released and both operations run to their end. True only when the
// expansion was caught.
bool ExpansionShot(Shooter& shots, qm::MainWindow& w, qm::Session& session, ScreenChoosers& choosers,
                   const QString& home, const QString& image) {
  // The compressed image the program would have made of the stick, made of
  // IMAGE here.
  const qm::DriveEntry stick{"Disk 1 " + std::string(kStickDevice), qm::DriveKind::Physical, kStickDevice};
  const std::string zipped =
      QDir(home).filePath(QString::fromStdString(qm::ProposedImageName(stick, true))).toStdString();
  {
    qm::ImagingRequest request;
    request.device_path = image.toStdString();
    request.image_path = zipped;
    request.compress = true;
    // The job gets a front end and flags of its own, so it leaves the session's progress and
    // flags, which the watcher reads later, alone. It runs on this thread and is finished before
    // the image is opened.
    qm::SilentFrontEnd quiet;
    qm::OperationFlags flags;
    qm::JobContext context{quiet, flags, nullptr, quiet.Progress(), {}};
    const auto summary = std::make_shared<qm::ImagingSummary>();
    if (qm::ImagingJobFor(std::move(request), summary).run(context) != qm::JobEnd::Completed) {
      std::fprintf(stderr, "quillmend-screens: cannot make a compressed image of %s\n", qPrintable(image));
      return false;
    }
  }
  choosers.image = QString::fromStdString(zipped);
  choosers.expansion_folder = home;
  w.OpenImageButton().click();  // not scanned at once: Scan below does that
  Settle();

  constexpr double kHoldAt = 33.0;
  qm::ProgressState& progress = session.front_end.Progress();
  qm::OperationFlags& flags = session.scan.flags;
  std::atomic<bool> stop{false};
  // Polls every 100 microseconds from its own thread while this one runs the event loop. It uses
  // local variables by reference, so it must be joined before the function returns.
  std::thread watcher([&] {
    while (!stop.load()) {
      // The operation is checked as well as the percentage, so that progress of another kind, such
      // as the scan's own, does not trigger the hold.
      if (progress.active.load() && progress.operation.load() == qm::Operation::Decompression &&
          progress.percent.load() >= kHoldAt) {
        flags.hold = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  });
  qm::ProgressController& controller = w.Progress();
  const std::function<qm::ProgressFlags()> read_flags = controller.read_flags;
  // The window is told that nothing is held, so the picture shows an expansion under way although
  // the worker is standing still. The lambda refers to locals and has to be replaced again before
  // the function returns.
  controller.read_flags = [&] {
    qm::ProgressFlags now = read_flags ? read_flags() : qm::ProgressFlags::From(flags, true, false);
    now.hold = false;
    return now;
  };
  // The scan finds the image compressed and asks to expand it: Yes.
  QSignalSpy ended(&w, &qm::MainWindow::operationEnded);
  // The spy is already connected, so no end is missed. Two are expected: the expansion's and the
  // scan's.
  w.ScanButton().click();
  // The wait also stops once both operations have ended, which happens when the expansion was too
  // quick to catch; the second test of the flag tells the two cases apart.
  const bool seen =
      QTest::qWaitFor([&] { return flags.hold.load() || ended.count() >= 2; }, 60000) && flags.hold.load();
  // Without this the watcher would loop on, and the join would never return, whenever the hold was
  // not reached.
  stop = true;
  watcher.join();
  if (seen) {
    WaitForProgress(controller, kHoldAt);
    shots.Save(WindowWithPopup(w, &controller.Window()), QStringLiteral("imaging-expand.png"));
  } else {
    std::fprintf(stderr, "quillmend-screens: the compressed image was not expanded while the picture was due\n");
  }
  controller.read_flags = read_flags;
  // Cleared only after the join, so the watcher cannot set it again. Left set, it would keep the
  // expansion from going on and the wait below would run out.
  flags.hold = false;
  if (ended.count() < 2 && !QTest::qWaitFor([&] { return ended.count() >= 2; }, 60000)) {
    std::fprintf(stderr, "quillmend-screens: the expansion did not end\n");
    return false;
  }
  Settle(300);
  return seen;
}
