// The user guide: its pages as the program carries them (every page listed on
// the contents page, every link leading to a page and an anchor that exist,
// nothing fetched from elsewhere, the installed folder holding the same
// pages), and its window as a user opens it from the Help menu and from an
// imaging window's Help button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>

#include "common/ui/user_guide_window.h"
#include "gui/main_window_fixture.h"
#include "imaging/ui/drive_image_dialog.h"

namespace qm {
namespace {

// Reads the guide's pages from the program's Qt resources and lays them out with QTextDocument,
// the engine behind QTextBrowser, so the links and anchors judged are those a reader can really
// follow. The page test first fills a map from page name to links and anchors and only then
// compares links with it, since a page may link to one that is read later. The window tests find
// guide windows among the application's top-level widgets and tell the shown page from the
// browser's source address. The folder path ends in a slash because file names are appended to it
// directly.
const QString kGuide = QStringLiteral(":/quillmend/guide/");

// Gives an empty string both for a file that cannot be opened and for one with nothing in it; the
// caller treats either as a failure.
QString ReadGuideFile(const QString& name) {
  QFile file(kGuide + name);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// What the guide's text engine finds in a page: the links it follows and the
// anchors they may lead to.
struct PageLinks {
  QStringList hrefs;
  QStringList anchors;
};

PageLinks LinksOf(const QString& html) {
  QTextDocument page;
  page.setHtml(html);
  PageLinks found;
  for (QTextBlock block = page.begin(); block.isValid(); block = block.next()) {
    // An anchor name can sit on the block's own character format or on a run of text inside the
    // block, so both places are read; taking only one would report good links as broken.
    found.anchors << block.charFormat().anchorNames();
    for (auto part = block.begin(); !part.atEnd(); ++part) {
      const QTextCharFormat format = part.fragment().charFormat();
      // A link whose words differ in format, such as one with a bold word, is split into several
      // fragments and listed once for each. The callers only look names up, so repeats do no harm.
      if (!format.anchorHref().isEmpty()) found.hrefs << format.anchorHref();
      found.anchors << format.anchorNames();
    }
  }
  return found;
}

// Sorting by name gives two folders with the same pages the same list, whatever order their files
// are stored in.
QStringList GuidePages(const QDir& folder) {
  return folder.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
}

// Turns a list into one string so that a failed comparison prints both lists in readable form.
std::string Joined(const QStringList& names) { return names.join(QLatin1Char(' ')).toStdString(); }

TEST(UserGuidePagesTest, EveryPageIsOnTheContentsPageAndEveryLinkLeadsToAPageAndAnchorThatExist) {
  const QStringList pages = GuidePages(QDir(kGuide));
  ASSERT_TRUE(pages.contains(QString::fromLatin1(kUserGuideContents)));
  QMap<QString, PageLinks> links;
  for (const QString& page : pages) {
    const QString html = ReadGuideFile(page);
    ASSERT_FALSE(html.isEmpty()) << page.toStdString();
    links[page] = LinksOf(html);
    // Pages, the style sheet and pictures come from the guide's own folder.
    static const QRegularExpression reference(QStringLiteral("(?:href|src)\\s*=\\s*\"([^\"]*)\""));
    // This looks at the raw HTML and not at the laid out document, because style sheet and picture
    // references are not among the links LinksOf collects. Only values in double quotes are
    // matched.
    for (auto match = reference.globalMatch(html); match.hasNext();) {
      const QString target = match.next().captured(1);
      // An address with a scheme is not relative and fails the first half. "/x.html" has no scheme
      // and counts as relative for QUrl, so the leading slash needs its own test.
      EXPECT_TRUE(QUrl(target).isRelative() && !target.startsWith(QLatin1Char('/')))
          << page.toStdString() << " refers to " << target.toStdString();
      const QString file = target.section(QLatin1Char('#'), 0, 0);
      // "scan-types.html#top" is cut to "scan-types.html" and looked up, while "#top" leaves an
      // empty name, which means the same page and needs no lookup.
      EXPECT_TRUE(file.isEmpty() || QFile::exists(kGuide + file)) << page.toStdString() << ": " << target.toStdString();
    }
  }

  QStringList listed;
  for (const QString& href : links[QString::fromLatin1(kUserGuideContents)].hrefs)
    listed << href.section(QLatin1Char('#'), 0, 0);
  // The contents page need not list itself; any other page missing from its links could not be
  // reached from there.
  for (const QString& page : pages)
    EXPECT_TRUE(page == QLatin1String(kUserGuideContents) || listed.contains(page))
        << page.toStdString() << " is not on the contents page";

  for (auto page = links.cbegin(); page != links.cend(); ++page) {
    for (const QString& href : page->hrefs) {
      QString file = href.section(QLatin1Char('#'), 0, 0);
      // Takes everything after the first "#", so "a.html#b" gives "b" and "a.html" gives an empty
      // string, which stands for the top of the page.
      const QString anchor = href.section(QLatin1Char('#'), 1);
      if (file.isEmpty()) file = page.key();
      // This has to stop the test before links[file] is used: on a missing key QMap's operator[]
      // would insert an empty entry into the map being walked.
      ASSERT_TRUE(links.contains(file)) << page.key().toStdString() << " links to " << href.toStdString();
      EXPECT_TRUE(anchor.isEmpty() || links[file].anchors.contains(anchor))
          << page.key().toStdString() << " links to " << href.toStdString() << ", which has no such anchor";
    }
  }
}

TEST(UserGuidePagesTest, TheInstalledPagesAreThoseTheProgramShows) {
  const QDir source(QStringLiteral(QM_SOURCE_DIR "/resources/guide"));
  ASSERT_TRUE(source.exists());
  // Compares the names of the pages, not their contents, so a page added to the folder but not to
  // the resources, or the other way round, is caught.
  EXPECT_EQ(Joined(GuidePages(source)), Joined(GuidePages(QDir(kGuide))));
  // The style sheet is not an HTML file, so the list comparison above does not cover it.
  EXPECT_TRUE(QFile::exists(kGuide + QStringLiteral("guide.css")));
}

class UserGuideWindowTest : public test::MainWindowFixture {
 protected:
  // Hidden top-level windows are counted too, so a size of one means that no second guide window
  // exists, not merely that none is visible.
  static std::vector<UserGuideWindow*> GuideWindows() {
    std::vector<UserGuideWindow*> found;
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* guide = qobject_cast<UserGuideWindow*>(window)) found.push_back(guide);
    return found;
  }

  // Drops the folder and any "#anchor", so a page opened at one of its sections still compares
  // equal to its plain file name.
  static QString ShownPage(UserGuideWindow& guide) { return guide.Browser().source().fileName(); }

  QAction* HelpMenuItem(const QString& text) {
    for (QPushButton* button : Window().findChildren<QPushButton*>()) {
      // Other buttons may read "Help" without having a menu; they are passed over, so the item
      // found really comes from a Help menu.
      if (button->text() != QLatin1String("Help") || button->menu() == nullptr) continue;
      for (QAction* action : button->menu()->actions())
        if (action->text() == text) return action;
    }
    return nullptr;
  }
};

TEST_F(UserGuideWindowTest, HelpUserGuideOpensOneGuideWindowAtItsContentsAndBringsItBack) {
  Window().show();
  QAction* user_guide = HelpMenuItem(QStringLiteral("User Guide"));
  ASSERT_NE(user_guide, nullptr);
  user_guide->trigger();
  ASSERT_EQ(GuideWindows().size(), 1u);
  UserGuideWindow* guide = GuideWindows().front();
  EXPECT_EQ(guide->windowTitle(), QStringLiteral("Quillmend User Guide"));
  EXPECT_TRUE(guide->isVisible());
  EXPECT_FALSE(guide->isModal());
  EXPECT_EQ(ShownPage(*guide), QLatin1String(kUserGuideContents));
  EXPECT_TRUE(guide->Browser().toPlainText().contains(QStringLiteral("Getting started")));

  // A page chosen from the list, and Back to the contents.
  QListWidget& list = guide->PageList();
  const QList<QListWidgetItem*> scan_types = list.findItems(QStringLiteral("The scan types"), Qt::MatchExactly);
  ASSERT_EQ(scan_types.size(), 1);
  // An item view takes its mouse events in the viewport, and visualItemRect gives positions in the
  // viewport's coordinates, so the click goes there and not to the list itself.
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(scan_types.front()).center());
  EXPECT_EQ(ShownPage(*guide), QStringLiteral("scan-types.html"));
  ASSERT_TRUE(guide->BackButton().isEnabled());
  QTest::mouseClick(&guide->BackButton(), Qt::LeftButton);
  EXPECT_EQ(ShownPage(*guide), QLatin1String(kUserGuideContents));
  EXPECT_EQ(list.currentRow(), 0) << "the list follows the page shown";
  // Besides testing Forward, this leaves the guide away from its contents, so the later check that
  // the menu returns it there means something.
  QTest::mouseClick(&guide->ForwardButton(), Qt::LeftButton);
  EXPECT_EQ(ShownPage(*guide), QStringLiteral("scan-types.html"));
  EXPECT_EQ(list.currentItem(), scan_types.front());

  // The main window in front again: the menu brings the same window back, at its contents.
  Window().activateWindow();
  // The main window must really be active first; otherwise the guide could still be in front from
  // before, and the last check would prove nothing.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
  user_guide->trigger();
  ASSERT_EQ(GuideWindows().size(), 1u);
  EXPECT_EQ(GuideWindows().front(), guide);
  EXPECT_EQ(ShownPage(*guide), QLatin1String(kUserGuideContents));
  EXPECT_TRUE(QTest::qWaitForWindowActive(guide));
}

TEST_F(UserGuideWindowTest, TheDriveImageWindowsHelpButtonOpensTheImagingPageWhichOutlivesTheWindow) {
  // A QPointer turns null if the guide is deleted together with the imaging window, so the check
  // after the dialog has closed sees that case and does not follow a dangling pointer.
  QPointer<UserGuideWindow> guide;
  bool seen = false;
  // Set up before the click below, because the imaging window is modal and has to be worked from
  // inside while it is open.
  WhenModalOpens<DriveImageDialog>(
      [&](DriveImageDialog& dialog) {
        auto* help = dialog.findChild<QPushButton*>(QStringLiteral("helpButton"));
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(help->toolTip(), QStringLiteral("Open Help"));
        QTest::mouseClick(help, Qt::LeftButton);
        // Stays null for no guide window as well as for several, and both are reported after the
        // dialog has closed.
        if (GuideWindows().size() == 1) guide = GuideWindows().front();
        dialog.CancelButton().click();
      },
      &seen);
  QTest::mouseClick(&Window().ImagingButton(), Qt::LeftButton);
  ASSERT_TRUE(seen);
  ASSERT_FALSE(guide.isNull()) << "no guide window, or more than one";
  EXPECT_EQ(ShownPage(*guide), QStringLiteral("imaging.html"));
  EXPECT_TRUE(guide->isVisible());
}

}  // namespace
}  // namespace qm
