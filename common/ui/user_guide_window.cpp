/*
 * Shows the guide's pages in a single shared window with a page list beside a text browser.
 * OpenUserGuide creates or reuses that window, hangs it under the caller's window and loads a
 * page. The list, the Contents button and links inside the guide set the browser's source, while
 * Back and Forward walk its history. The browser's sourceChanged signal then brings the list into
 * step through MarkShownPage.
 */
#include "common/ui/user_guide_window.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

#include "common/ui/web_address.h"

namespace qm {
namespace {

// The window deletes itself on close and also goes with its parent; QPointer then turns null, and
// the next OpenUserGuide makes a new one.
QPointer<UserGuideWindow>& TheGuide() {
  static QPointer<UserGuideWindow> guide;
  return guide;
}

QUrl PageUrl(const QString& page) {
  // The parts are joined as they are, so the folder constant must end in a slash.
  return QUrl(QString::fromLatin1(kUserGuideFolder) +
              (page.isEmpty() ? QString::fromLatin1(kUserGuideContents) : page));
}

// Expects a resolved URL: a link that climbs out of the folder with ".." then has a path that no
// longer starts with the folder's.
bool InGuide(const QUrl& url) {
  const QUrl folder(QString::fromLatin1(kUserGuideFolder));
  return url.scheme() == folder.scheme() && url.path().startsWith(folder.path());
}

}  // namespace

void OpenUserGuide(QWidget* parent, const QString& page) {
  QPointer<UserGuideWindow>& guide = TheGuide();
  if (!guide) guide = new UserGuideWindow;
  // Must come before show(), because a change of parent hides a window.
  guide->MoveUnder(parent);
  guide->ShowPage(page);
  // Clears just the minimized bit, so a maximized guide stays maximized.
  guide->setWindowState(guide->windowState() & ~Qt::WindowMinimized);
  guide->show();
  guide->raise();
  guide->activateWindow();
}

QPushButton* MakeHelpButton(const QString& page, const QIcon& icon) {
  auto* button = new QPushButton(icon, QObject::tr("&Help"));
  button->setObjectName(QStringLiteral("helpButton"));
  button->setToolTip(QObject::tr("Open Help"));
  // In a dialog, push buttons are auto-default, and Enter could otherwise open the help.
  button->setAutoDefault(false);
  // The window is looked up at the click, since the button has no parent yet when it is made.
  QObject::connect(button, &QPushButton::clicked, button, [button, page] { OpenUserGuide(button->window(), page); });
  return button;
}

UserGuideWindow::UserGuideWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(tr("Quillmend User Guide"));
  setAttribute(Qt::WA_DeleteOnClose);
  back_ = new QPushButton(style()->standardIcon(QStyle::SP_ArrowBack), tr("&Back"));
  forward_ = new QPushButton(style()->standardIcon(QStyle::SP_ArrowForward), tr("&Forward"));
  contents_ = new QPushButton(tr("&Contents"));
  back_->setToolTip(tr("The page shown before"));
  forward_->setToolTip(tr("The page shown after"));
  contents_->setToolTip(tr("The list of the guide's pages"));
  back_->setEnabled(false);
  forward_->setEnabled(false);
  browser_ = new QTextBrowser;
  // Links are followed here, inside the guide only (see Follow).
  browser_->setOpenLinks(false);
  pages_ = new QListWidget;
  // Runs before the list's signal is connected below, so filling the list cannot load a page.
  FillPageList();

  auto* buttons = new QHBoxLayout;
  for (QPushButton* button : {back_, forward_, contents_}) buttons->addWidget(button);
  buttons->addStretch();
  auto* split = new QSplitter(Qt::Horizontal);
  split->setChildrenCollapsible(false);
  split->addWidget(pages_);
  split->addWidget(browser_);
  split->setStretchFactor(1, 1);
  // Sizes are multiples of the font's width and height, so the layout grows with the font.
  const int em = fontMetrics().horizontalAdvance(QLatin1Char('m'));
  split->setSizes({em * 16, em * 50});
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(split, 1);
  resize(em * 70, fontMetrics().height() * 40);

  connect(browser_, &QTextBrowser::anchorClicked, this, &UserGuideWindow::Follow);
  connect(browser_, &QTextBrowser::backwardAvailable, back_, &QWidget::setEnabled);
  connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QWidget::setEnabled);
  connect(browser_, &QTextBrowser::sourceChanged, this, &UserGuideWindow::MarkShownPage);
  connect(back_, &QPushButton::clicked, browser_, &QTextBrowser::backward);
  connect(forward_, &QPushButton::clicked, browser_, &QTextBrowser::forward);
  connect(contents_, &QPushButton::clicked, this, [this] { ShowPage(QString()); });
  connect(pages_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
    // The item is null when the list loses its current row; the page shown then stays.
    if (item != nullptr) ShowPage(item->data(Qt::UserRole).toString());
  });
}

void UserGuideWindow::ShowPage(const QString& page) { browser_->setSource(PageUrl(page)); }

void UserGuideWindow::MoveUnder(QWidget* owner) {
  QWidget* window = owner != nullptr ? owner->window() : nullptr;
  // Nothing to do when Help is pressed in the guide itself or the owner is unchanged, a null owner
  // included.
  if (window == this || parentWidget() == window) return;
  // A modal window leaves only its own windows usable.
  const bool shown = isVisible();
  // Taken before setParent, which hides the window and may move it.
  const QRect frame = geometry();
  setParent(window, Qt::Window);
  if (shown) {
    setGeometry(frame);
    show();
  }
  // The former owner's finish must no longer move the guide.
  disconnect(owner_done_);
  // When the dialog finishes, the guide moves to its parent's window; if that is a dialog too, the
  // same step is set up again, so nested dialogs are climbed one by one.
  if (auto* dialog = qobject_cast<QDialog*>(window)) {
    // The guide outlives the dialog that opened it.
    owner_done_ = connect(dialog, &QDialog::finished, this, [this, dialog] { MoveUnder(dialog->parentWidget()); });
  }
}

// The contents page first, then the pages it links to, in its order.
void UserGuideWindow::FillPageList() {
  // QFile reads built-in resources under a path that starts with a colon, so the URL's scheme is
  // left out.
  QFile file(QLatin1Char(':') + PageUrl(QString()).path());
  // Without the contents page the list stays empty, but the browser still works.
  if (!file.open(QIODevice::ReadOnly)) return;
  QTextDocument contents;
  contents.setHtml(QString::fromUtf8(file.readAll()));
  auto* first = new QListWidgetItem(contents.metaInformation(QTextDocument::DocumentTitle), pages_);
  first->setData(Qt::UserRole, QString::fromLatin1(kUserGuideContents));
  QStringList listed{QString::fromLatin1(kUserGuideContents)};
  for (QTextBlock block = contents.begin(); block.isValid(); block = block.next()) {
    for (auto part = block.begin(); !part.atEnd(); ++part) {
      const QString page = part.fragment().charFormat().anchorHref();
      // Skips plain text, links to a place within a page, links with a scheme, and repeats. A link
      // whose words are split by formatting comes as several fragments; the first one names the
      // row.
      if (page.isEmpty() || page.contains(QLatin1Char('#')) || page.contains(QLatin1Char(':')) ||
          listed.contains(page))
        continue;
      listed << page;
      auto* item = new QListWidgetItem(part.fragment().text().trimmed(), pages_);
      item->setData(Qt::UserRole, page);
    }
  }
}

void UserGuideWindow::Follow(const QUrl& link) {
  // Links are relative to the page shown, so they are resolved before the test. A target that is
  // neither in the guide nor a web address is ignored.
  const QUrl target = browser_->source().resolved(link);
  if (InGuide(target)) {
    browser_->setSource(target);
  } else if (IsWebAddress(target)) {
    QDesktopServices::openUrl(target);
  }
}

// The list follows the page shown, whichever way it was reached.
void UserGuideWindow::MarkShownPage(const QUrl& page) {
  const QString shown = page.fileName();
  // Without the block, setCurrentRow would call ShowPage with the bare page name, and a link to a
  // place within a page would lose that place.
  const QSignalBlocker quiet(pages_);
  for (int row = 0; row < pages_->count(); ++row) {
    if (pages_->item(row)->data(Qt::UserRole).toString() == shown) {
      pages_->setCurrentRow(row);
      return;
    }
  }
  pages_->clearSelection();
}

}  // namespace qm
