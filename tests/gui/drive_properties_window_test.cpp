// The Drive Properties window through the main window's Properties button and
// the Drive Wizard's, on an MBR disk image made by sfdisk with a primary and
// a logical FAT volume, an extended partition and free space: the table
// column by column against the disk's own partition list, and its text
// copied, saved (asking before replacing a file) and printed to PDF.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPrinter>
#include <QTableWidget>
#include <atomic>
#include <chrono>
#include <thread>

#include "gui/main_window_fixture.h"
#include "session/drive_properties.h"
#include "session/tip_texts.h"
#include "shell/ui/drive_properties_dialog.h"
#include "support/pdf_pages.h"
#include "support/scripted_front_end.h"
#include "support/shell.h"
#include "support/tool_files.h"

namespace qm {
namespace {

// Builds the string from the byte range one byte per char, with no line end translation of its
// own, so a comparison with dialog.Text() covers the line ends too.
std::string FileText(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> bytes = test::ReadBytes(path.string());
  return {bytes.begin(), bytes.end()};
}

class DrivePropertiesWindowTest : public test::MainWindowFixture {
 protected:
  void SetUp() override {
    disk_ = test::SfdiskImage(files_.path(), "disk.img", 65536,
                              "label: dos\\nstart=2048, size=8192, type=6\\n"
                              "start=12288, size=40960, type=5\\n"
                              "start=14336, size=8192, type=6\\n");
    if (disk_.empty()) GTEST_SKIP() << "sfdisk is needed";
    ASSERT_TRUE(test::RunIn(files_, "PATH=$PATH:/usr/sbin:/sbin && mkfs.fat --offset 2048 -F 16 -s 1 disk.img "
                                    "4096 >/dev/null && mkfs.fat --offset 14336 -F 12 -s 4 disk.img 4096 >/dev/null"));
    image_ = disk_;
    test::PressButton(Window().OpenImageButton());
    questions_.clear();
  }

  // What the window should show: the table read by the engine on its own.
  DriveProperties Expected() {
    test::ScriptedFrontEnd quiet;
    // The entry takes its text from the window's selector, so the headings can be compared word
    // for word. A front end of its own keeps this reading out of the fixture's records. If the
    // reading fails, the empty result stops the first test at its column count.
    const std::optional<DriveProperties> properties =
        ReadDriveProperties(DriveEntry{Window().Selector().currentText().toStdString(), DriveKind::Image, disk_}, quiet);
    EXPECT_TRUE(properties);
    return properties.value_or(DriveProperties{});
  }

  std::string disk_;
};

TEST_F(DrivePropertiesWindowTest, ThePropertiesButtonShowsEveryColumnAndItsText) {
  const DriveProperties expected = Expected();
  ASSERT_GE(expected.columns.size(), 4u);  // Entire Disk, two volumes, free space
  bool seen = false;
  WhenModalOpens<DrivePropertiesDialog>(
      [&](DrivePropertiesDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Drive Properties"));
        EXPECT_EQ(dialog.Heading().text().toStdString(), expected.heading);
        EXPECT_TRUE(dialog.Heading().text().startsWith(QStringLiteral("Image File: * disk")));
        QTableWidget& table = dialog.Table();
        ASSERT_EQ(table.columnCount(), static_cast<int>(expected.columns.size()));
        ASSERT_EQ(table.rowCount(), static_cast<int>(kDrivePropertyRows.size()));
        for (int row = 0; row < table.rowCount(); ++row)
          EXPECT_EQ(table.verticalHeaderItem(row)->text().toStdString(), kDrivePropertyRows[static_cast<std::size_t>(row)]);
        for (int column = 0; column < table.columnCount(); ++column) {
          const DrivePropertiesColumn& want = expected.columns[static_cast<std::size_t>(column)];
          SCOPED_TRACE(want.label);
          EXPECT_EQ(table.horizontalHeaderItem(column)->text().toStdString(), want.label);
          for (int row = 0; row < table.rowCount(); ++row)
            EXPECT_EQ(table.item(row, column)->text().toStdString(), want.values[static_cast<std::size_t>(row)]);
        }
        EXPECT_EQ(table.horizontalHeaderItem(0)->text(), QStringLiteral("Entire Disk"));
        EXPECT_EQ(dialog.Text(), DrivePropertiesText(expected));

        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(&dialog.CopyButton(), Qt::LeftButton);
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), dialog.Text());

        // Saved whole, after the advice to save it elsewhere.
        const std::filesystem::path saved = files_.File("properties.txt");
        dialog.choose_file = [&] { return QString::fromStdString(saved.string()); };
        QTest::mouseClick(&dialog.SaveButton(), Qt::LeftButton);
        EXPECT_EQ(FileText(saved), dialog.Text());
        EXPECT_NE(std::find(tips_opened_.begin(), tips_opened_.end(), kDrivePropertiesTipId), tips_opened_.end());
        ASSERT_FALSE(messages_.empty());
        EXPECT_EQ(messages_.back().text, "Drive Properties file has been created successfully.");

        // An existing file is replaced only after a Yes.
        test::WriteText(saved, "kept");
        answers_ = {Reply::No};
        QTest::mouseClick(&dialog.SaveButton(), Qt::LeftButton);
        ASSERT_EQ(questions_.size(), 1u);
        EXPECT_EQ(questions_.back().text, saved.string() + " already exists!\nDo you wish to overwrite the file?");
        EXPECT_EQ(FileText(saved), "kept");

        // A folder that cannot hold the file.
        dialog.choose_file = [&] { return QString::fromStdString(files_.File("missing/p.txt").string()); };
        QTest::mouseClick(&dialog.SaveButton(), Qt::LeftButton);
        EXPECT_EQ(messages_.back().text, "Unable to create output file.");

        const std::filesystem::path pdf = files_.File("properties.pdf");
        dialog.choose_printer = [&](QPrinter& printer) {
          EXPECT_EQ(printer.docName(), QStringLiteral("Drive Properties"));
          printer.setOutputFormat(QPrinter::PdfFormat);
          printer.setOutputFileName(QString::fromStdString(pdf.string()));
          return true;
        };
        QTest::mouseClick(&dialog.PrintButton(), Qt::LeftButton);
        EXPECT_EQ(test::PdfPages(pdf), 1);
        QTest::mouseClick(&dialog.CancelButton(), Qt::LeftButton);
      },
      &seen);
  QTest::mouseClick(&Window().PropertiesButton(), Qt::LeftButton);
  EXPECT_TRUE(seen);
}

// Even with Yes to every question, Save never writes through a symbolic
// link planted at the chosen name.
TEST_F(DrivePropertiesWindowTest, SaveRefusesASymbolicLink) {
  const std::filesystem::path victim = files_.File("victim.txt"), link = files_.File("properties.txt");
  test::WriteText(victim, "kept");
  std::filesystem::create_symlink(victim, link);
  std::vector<std::string> boxes;
  bool seen = false;
  WhenModalOpens<DrivePropertiesDialog>(
      [&](DrivePropertiesDialog& dialog) {
        AnswerEveryBox(QStringLiteral("Yes"), &boxes);
        dialog.choose_file = [&] { return QString::fromStdString(link.string()); };
        QTest::mouseClick(&dialog.SaveButton(), Qt::LeftButton);
        QTest::mouseClick(&dialog.CancelButton(), Qt::LeftButton);
      },
      &seen);
  QTest::mouseClick(&Window().PropertiesButton(), Qt::LeftButton);
  ASSERT_TRUE(seen);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], link.string() + " is a symbolic link, not a regular file: it is never replaced.\n"
                      "Please choose another file.");
  EXPECT_EQ(FileText(victim), "kept");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
}

TEST_F(DrivePropertiesWindowTest, WithoutADriveTheWizardAsksForOneAndShowsItsProperties) {
  Window().Selector().setCurrentIndex(0);  // a header line: no drive
  QString prompt, heading;
  bool wizard_seen = false, properties_seen = false;
  WhenModalOpens<DriveWizardDialog>(
      [&](DriveWizardDialog& wizard) {
        prompt = wizard.Prompt().text();
        EXPECT_FALSE(wizard.PropertiesButton().isEnabled());
        QListWidget& list = wizard.DriveListWidget();
        for (int row = 0; row < list.count(); ++row) {
          if (list.item(row)->text().startsWith(QStringLiteral("* disk")))
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(row)).center());
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.PropertiesButton().isEnabled(); }, 5000));
        WhenModalOpens<DrivePropertiesDialog>(
            [&](DrivePropertiesDialog& dialog) {
              heading = dialog.Heading().text();
              QTest::mouseClick(&dialog.CancelButton(), Qt::LeftButton);
            },
            &properties_seen);
        QTest::mouseClick(&wizard.PropertiesButton(), Qt::LeftButton);
        EXPECT_TRUE(properties_seen);
        EXPECT_TRUE(wizard.isVisible()) << "the wizard stays for the next step";
        QTest::mouseClick(&wizard.CancelButton(), Qt::LeftButton);
      },
      &wizard_seen);
  QTest::mouseClick(&Window().PropertiesButton(), Qt::LeftButton);
  ASSERT_TRUE(wizard_seen);
  EXPECT_EQ(prompt, QStringLiteral("Please select a drive to view the drives properties."));
  EXPECT_TRUE(heading.startsWith(QStringLiteral("Image File: * disk"))) << heading.toStdString();
}

TEST_F(DrivePropertiesWindowTest, PropertiesAreRefusedWhileAScanRuns) {
  session_.scan.flags.hold = true;
  QSignalSpy ended(&Window(), &MainWindow::operationEnded);
  test::PressButton(Window().ScanButton());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Window().State().busy.load(); }, 5000));
  EXPECT_FALSE(Window().PropertiesButton().isEnabled());
  EXPECT_FALSE(Window().WizardButton().isEnabled());
  // The command behind the button says why, however it is reached.
  Window().Scanning().Properties();
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_.back().text, "Properties cannot be displayed while another operation is in progress.");
  session_.scan.flags.hold = false;
  ASSERT_TRUE(ended.wait(20000));
  EXPECT_TRUE(Window().PropertiesButton().isEnabled());
}

// The drive is read off the window thread, which goes on meanwhile: here
// it is the window's own timer that lets the held opening go on. (Not a
// suite for ThreadSanitizer: the message boxes and the properties table
// draw on Qt's own thread pool, whose hand-overs it cannot see.)
class DrivePropertiesReadTest : public DrivePropertiesWindowTest {};

TEST_F(DrivePropertiesReadTest, TheWindowRunsOnWhileTheDriveIsRead) {
  // The first opening waits for the window's timer, or gives up after 3 s.
  std::atomic<bool> entered{false}, release{false}, released_in_time{false};
  before_open_ = [&] {
    if (entered.exchange(true)) return;
    for (int i = 0; i < 300 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    released_in_time = release.load();
  };
  QTimer tick;
  tick.setInterval(10);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    if (entered) release = true;
  });
  tick.start();
  QString heading;
  bool seen = false;
  WhenModalOpens<DrivePropertiesDialog>(
      [&](DrivePropertiesDialog& dialog) {
        heading = dialog.Heading().text();
        QTest::mouseClick(&dialog.CancelButton(), Qt::LeftButton);
      },
      &seen);
  QTest::mouseClick(&Window().PropertiesButton(), Qt::LeftButton);
  EXPECT_TRUE(released_in_time) << "the click waited for the drive";
  ASSERT_TRUE(seen);
  EXPECT_TRUE(heading.startsWith(QStringLiteral("Image File: * disk"))) << heading.toStdString();
}

// A reading's words open as the program's real boxes over the modal Drive
// Wizard, and its answer comes back to the wizard.
TEST_F(DrivePropertiesReadTest, AWordFromTheReadingOpensOverTheModalWizard) {
  Window().Selector().setCurrentIndex(0);  // a header line: no drive
  std::vector<std::string> boxes;
  AnswerEveryBox(QStringLiteral("OK"), &boxes);
  std::atomic<bool> gone{false};
  before_open_ = [&] {
    if (gone) std::filesystem::remove(disk_);
  };
  QString details;
  bool next_enabled = true, wizard_seen = false;
  WhenModalOpens<DriveWizardDialog>(
      [&](DriveWizardDialog& wizard) {
        gone = true;
        QListWidget& list = wizard.DriveListWidget();
        for (int row = 0; row < list.count(); ++row) {
          if (list.item(row)->text().startsWith(QStringLiteral("* disk")))
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(row)).center());
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes.empty(); }, 5000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !wizard.Details().toPlainText().startsWith("Reading "); }, 5000));
        details = wizard.Details().toPlainText();
        next_enabled = wizard.NextButton().isEnabled();
        QTest::mouseClick(&wizard.CancelButton(), Qt::LeftButton);
      },
      &wizard_seen);
  QTest::mouseClick(&Window().PropertiesButton(), Qt::LeftButton);
  ASSERT_TRUE(wizard_seen);
  EXPECT_EQ(boxes, (std::vector<std::string>{"The selected image could not be opened."}));
  EXPECT_EQ(details, QStringLiteral("Select a drive to view the\ndetails"));
  EXPECT_FALSE(next_enabled);
}

}  // namespace
}  // namespace qm
