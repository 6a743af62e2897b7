#pragma once
// The user guide: the HTML pages compiled into the program's resources
// (resources/guide), shown in one window for the whole program with a list
// of its pages, Back, Forward and Contents. Any window may open it at the
// page that describes that window.
#include <QIcon>
#include <QMetaObject>
#include <QString>
#include <QWidget>

class QListWidget;
class QPushButton;
class QTextBrowser;
class QUrl;

namespace qm {

// Where the pages are, and the page every other one is listed on.
inline constexpr const char* kUserGuideFolder = "qrc:/quillmend/guide/";
inline constexpr const char* kUserGuideContents = "index.html";

// Opens the guide at `page` (a file name, "scan-types.html", with an anchor
// if wanted, "imaging.html#write"); the contents page when `page` is empty.
// There is one guide window: a later call shows its page in the same window
// and brings it to the front.
void OpenUserGuide(QWidget* parent, const QString& page = QString());

// The "Help" button of a window's button row: opens the guide at `page`.
QPushButton* MakeHelpButton(const QString& page, const QIcon& icon = QIcon());

class UserGuideWindow : public QWidget {
  Q_OBJECT

 public:
  explicit UserGuideWindow(QWidget* parent = nullptr);

  void ShowPage(const QString& page);
  // Makes the window one of `owner`'s windows, where it stays usable while
  // `owner` is modal; it moves on to the window beneath when `owner`, a
  // dialog, is done.
  void MoveUnder(QWidget* owner);

  // The window's parts, for the program's tests.
  QTextBrowser& Browser() { return *browser_; }
  QListWidget& PageList() { return *pages_; }
  QPushButton& BackButton() { return *back_; }
  QPushButton& ForwardButton() { return *forward_; }
  QPushButton& ContentsButton() { return *contents_; }

 private:
  void FillPageList();
  void Follow(const QUrl& link);
  void MarkShownPage(const QUrl& page);

  QTextBrowser* browser_ = nullptr;
  QListWidget* pages_ = nullptr;
  QPushButton* back_ = nullptr;
  QPushButton* forward_ = nullptr;
  QPushButton* contents_ = nullptr;
  QMetaObject::Connection owner_done_;
};

}  // namespace qm
