#include "browser/ui/thumbnail_view.h"

#include <QContextMenuEvent>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "browser/list_texts.h"
#include "browser/ui/result_list_model.h"
#include "common/picture_extensions.h"

namespace qm {
namespace {

constexpr int kMargin = 4;
constexpr int kHeaderHeight = 22;  // the check box and name line
constexpr int kCheckPicture = 16;
constexpr int kIconSize = 32;

QColor ToColor(Rgb rgb) { return QColor(rgb.red, rgb.green, rgb.blue); }

// Where the picture goes inside a cell.
QRect PictureArea(const QRect& cell) {
  // For a 100 x 100 cell this leaves 92 x 72 pixels, starting 4 from the left and 24 from the top.
  return QRect(cell.left() + kMargin, cell.top() + kHeaderHeight + 2, cell.width() - 2 * kMargin,
               cell.height() - kHeaderHeight - 2 - kMargin);
}

// The text cut at the end to fit `width`, with "..." where it was cut.
QString ElideWithDots(const QString& text, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(text) <= width) return text;
  static const QString kDots = QStringLiteral("...");
  // A binary search, since measuring every prefix would be slow for long names. The empty prefix
  // is taken to fit without a test, so a width too small for one letter still yields the dots
  // alone.
  int low = 0, high = static_cast<int>(text.size());  // the longest prefix that fits lies in [low, high)
  while (high - low > 1) {
    const int middle = (low + high) / 2;
    if (metrics.horizontalAdvance(text.left(middle) + kDots) <= width)
      low = middle;
    else
      high = middle;
  }
  return text.left(low) + kDots;
}

// The Images group's extensions, and any other format Qt's readers decode.
const QSet<QString>& PictureSuffixes() {
  static const QSet<QString> suffixes = [] {
    QSet<QString> made;
    for (const std::string_view each : kPictureExtensions)
      made.insert(QString::fromLatin1(each.substr(1).data(), static_cast<qsizetype>(each.size() - 1)));
    for (const QByteArray& format : QImageReader::supportedImageFormats())
      made.insert(QString::fromLatin1(format).toLower());
    return made;
  }();
  return suffixes;
}

}  // namespace

ThumbnailView::ThumbnailView(ResultListModel& model, QWidget* parent)
    : QAbstractScrollArea(parent),
      model_(model),
      own_selection_(new QItemSelectionModel(&model, this)),
      loader_(2) {
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Qt no longer clears the viewport before a paint, so paintEvent() has to fill the whole dirty
  // rectangle itself.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setBackgroundRole(QPalette::Base);
  // Installs the view's own selection model; the drawing and focus code uses selection_ without a
  // null test, so this has to come before any of it runs.
  SetSelectionModel(nullptr);

  connect(&loader_, &ThumbnailLoader::decoded, this, &ThumbnailView::Decoded, Qt::QueuedConnection);
  // Stopping before the reset starts a new generation while the old store indexes still hold.
  // Results already queued are then refused by Decoded() and cannot land in the cache that
  // ResultsReset() empties afterwards.
  connect(&model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { loader_.Stop(); });
  connect(&model_, &QAbstractItemModel::modelReset, this, &ThumbnailView::ResultsReset);
  connect(&model_, &QAbstractItemModel::rowsInserted, this, [this] {
    UpdateScrollBars();
    viewport()->update();
  });
  connect(&model_, &QAbstractItemModel::rowsRemoved, this, [this] {
    UpdateScrollBars();
    viewport()->update();
  });
  // A sort needs only a repaint: thumbnails are cached by store index, not by row, so they follow
  // their files to the new cells.
  connect(&model_, &QAbstractItemModel::layoutChanged, viewport(), qOverload<>(&QWidget::update));
  connect(&model_, &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex& top_left, const QModelIndex& bottom_right) {
            // A scan or disk operation starting shows here first (the
            // model's context changed): its source may change hands soon.
            if (model_.Busy()) StopDecoding();
            if (top_left.row() == bottom_right.row())
              UpdateRow(top_left.row());
            else
              viewport()->update();
          });
  UpdateScrollBars();
}

ThumbnailView::~ThumbnailView() { loader_.Stop(); }

void ThumbnailView::SetDataSource(DataSourceFn source) {
  // Running jobs still read from the old source, so they must end before it is replaced. The
  // repaint below then asks the new source for what is missing; thumbnails already decoded stay.
  loader_.Stop();
  data_source_ = std::move(source);
  viewport()->update();
}

void ThumbnailView::SetSelectionModel(QItemSelectionModel* selection) {
  if (selection_ != nullptr) disconnect(selection_, nullptr, this, nullptr);
  selection_ = selection != nullptr ? selection : own_selection_;
  connect(selection_, &QItemSelectionModel::selectionChanged, viewport(), qOverload<>(&QWidget::update));
  // Only the two cells concerned are repainted. An invalid index has row -1, which UpdateRow()
  // ignores, and -1 is also sent as the file when nothing is focused; 64 bits leave room for it
  // beside every 32-bit store index.
  connect(selection_, &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current, const QModelIndex& previous) {
            UpdateRow(previous.row());
            UpdateRow(current.row());
            emit focusedFileChanged(current.isValid() ? qint64{model_.StoreIndex(current.row())} : -1);
          });
  viewport()->update();
}

void ThumbnailView::StopDecoding() { loader_.Stop(); }

void ThumbnailView::ResultsReset() {
  // Store indexes may name other files now.
  cache_.Clear();
  UpdateScrollBars();
  viewport()->update();
}

// --- Layout ------------------------------------------------------------------

ThumbnailView::Layout ThumbnailView::CurrentLayout() const {
  // A viewport 450 wide holds 4 cells and spreads the remaining 50 over 5 gaps of 10. One narrower
  // than a cell still gets one column with no gap, so per_row is safe to divide by.
  Layout layout;
  const int width = viewport()->width();
  layout.per_row = std::max(1, width / kCellSize);
  layout.gap = std::max(0, (width - layout.per_row * kCellSize) / (layout.per_row + 1));
  return layout;
}

int ThumbnailView::CellsPerRow() const { return CurrentLayout().per_row; }

QRect ThumbnailView::CellRect(int row) const {
  const Layout layout = CurrentLayout();
  const int column = row % layout.per_row;
  const int line = row / layout.per_row;
  return QRect(layout.gap + column * (kCellSize + layout.gap),
               kRowGap + line * layout.row_height - verticalScrollBar()->value(), kCellSize, kCellSize);
}

int ThumbnailView::RowAt(const QPoint& position) const {
  const Layout layout = CurrentLayout();
  const int y = position.y() + verticalScrollBar()->value() - kRowGap;
  // Tested before dividing, because integer division rounds towards zero and would put a point
  // just above or left of the grid into its first line or column.
  if (y < 0 || position.x() < layout.gap) return -1;
  const int line = y / layout.row_height;
  const int column = (position.x() - layout.gap) / (kCellSize + layout.gap);
  // The remainders reject the space between cells: with gaps of 10, x = 115 gives (115 - 10) % 110
  // = 105, past the cell's 100 pixels. The column test catches pixels left over at the right edge
  // by the rounding of the gap.
  if (column >= layout.per_row || y % layout.row_height >= kCellSize ||
      (position.x() - layout.gap) % (kCellSize + layout.gap) >= kCellSize)
    return -1;
  const qint64 row = qint64{line} * layout.per_row + column;
  return row < model_.rowCount() ? static_cast<int>(row) : -1;
}

void ThumbnailView::UpdateScrollBars() {
  const Layout layout = CurrentLayout();
  // Rounded up so a partly filled last line counts: 9 files at 4 to a row make 3 lines, 6 + 3 *
  // 106 = 324 pixels high, and a viewport of 300 can scroll by 24. The sum is done in 64 bits and
  // clamped because the scroll bar takes an int.
  const qint64 lines = (qint64{model_.rowCount()} + layout.per_row - 1) / layout.per_row;
  const qint64 height = kRowGap + lines * layout.row_height;
  QScrollBar* bar = verticalScrollBar();
  bar->setRange(0, static_cast<int>(std::clamp<qint64>(height - viewport()->height(), 0, INT_MAX)));
  bar->setPageStep(std::max(1, viewport()->height()));
  bar->setSingleStep(layout.row_height / 3);
}

void ThumbnailView::ScrollToRow(int row) {
  if (row < 0 || row >= model_.rowCount()) return;
  // The rectangle is relative to the viewport, so it gives the distance to scroll directly. A cell
  // already wholly in view moves nothing; otherwise the scroll is the least that shows it plus one
  // row gap. The 1 added below is there because QRect::bottom() is the last pixel inside.
  const QRect cell = CellRect(row);
  QScrollBar* bar = verticalScrollBar();
  if (cell.top() < 0)
    bar->setValue(bar->value() + cell.top() - kRowGap);
  else if (cell.bottom() >= viewport()->height())
    bar->setValue(bar->value() + cell.bottom() - viewport()->height() + 1 + kRowGap);
}

void ThumbnailView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The width decides the cells per row and so the number of lines, which makes the old scroll
  // range wrong after a resize.
  UpdateScrollBars();
}

// Repaints everything instead of shifting pixels; that paint is also what requests the pictures
// scrolled into view.
void ThumbnailView::scrollContentsBy(int, int) { viewport()->update(); }

QSize ThumbnailView::ThumbnailTarget() const {
  // The picture area of 92 x 72 is cut to 60 x 60 logical pixels; at a device ratio of 1.5 the
  // loader is asked for 90 x 90, so the picture stays sharp.
  const QSize area =
      PictureArea(QRect(0, 0, kCellSize, kCellSize)).size().boundedTo(QSize(kThumbnailSize, kThumbnailSize));
  const qreal ratio = viewport()->devicePixelRatioF();
  return QSize(qRound(area.width() * ratio), qRound(area.height() * ratio));
}

// --- State -------------------------------------------------------------------

int ThumbnailView::FocusedRow() const {
  const QModelIndex current = selection_->currentIndex();
  return current.isValid() ? current.row() : -1;
}

qint64 ThumbnailView::FocusedFile() const {
  const int row = FocusedRow();
  return row >= 0 && row < model_.rowCount() ? qint64{model_.StoreIndex(row)} : -1;
}

bool ThumbnailView::PictureExtension(const QString& file_name) {
  const QString suffix = QFileInfo(file_name).suffix().toLower();
  return !suffix.isEmpty() && PictureSuffixes().contains(suffix);
}

ThumbnailView::CellPicture ThumbnailView::PictureOf(int row) {
  if (row < 0 || row >= model_.rowCount()) return CellPicture::TypeIcon;
  const FoundFile& record = model_.RecordAt(row);
  const std::int64_t size = record.size;
  // Excluding zero and negative sizes first keeps a negative one from turning into a huge unsigned
  // number. A file of exactly kMaxFileBytes is still read.
  if (size <= 0 || static_cast<std::uint64_t>(size) > ThumbnailLoader::kMaxFileBytes ||
      !PictureExtension(model_.index(row, kNameColumn).data().toString()))
    return CellPicture::TypeIcon;
  // Two kinds of null matter here: no entry means not decoded yet, while an entry holding a null
  // image records a failed decode. The latter keeps RequestVisible() from asking for the same
  // broken file at every paint.
  const QImage* image = cache_.Find(model_.StoreIndex(row));
  if (image == nullptr) return CellPicture::Loading;
  return image->isNull() ? CellPicture::Undecodable : CellPicture::Thumbnail;
}

// --- Drawing -----------------------------------------------------------------

void ThumbnailView::UpdateRow(int row) {
  if (row < 0 || row >= model_.rowCount()) return;
  const QRect cell = CellRect(row);
  if (cell.intersects(viewport()->rect())) viewport()->update(cell);
}

void ThumbnailView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QRect dirty = event->rect();
  painter.fillRect(dirty, palette().color(QPalette::Base));
  const int rows = model_.rowCount();
  if (rows > 0) {
    const Layout layout = CurrentLayout();
    const int scroll = verticalScrollBar()->value();
    // Only lines touching the dirty rectangle are visited. Scrolled by 200 with rows 0 to 299
    // dirty, these are lines (200 - 6) / 106 = 1 to (499 - 6) / 106 = 4.
    const int first_line = std::max(0, (dirty.top() + scroll - kRowGap) / layout.row_height);
    const int last_line = (dirty.bottom() + scroll - kRowGap) / layout.row_height;
    for (qint64 line = first_line; line <= last_line; ++line) {
      for (int column = 0; column < layout.per_row; ++column) {
        const qint64 row = line * layout.per_row + column;
        if (row >= rows) break;
        const QRect cell = CellRect(static_cast<int>(row));
        if (cell.intersects(dirty)) DrawCell(painter, static_cast<int>(row), cell);
      }
    }
  }
  painter.end();
  // Covers the whole viewport even when one cell was dirty: Schedule() replaces the waiting jobs,
  // so a request for the dirty cells alone would drop the others in view.
  RequestVisible();
}

void ThumbnailView::DrawCell(QPainter& painter, int row, const QRect& cell) {
  const QModelIndex name_index = model_.index(row, kNameColumn);
  const bool highlighted = selection_->isRowSelected(row, QModelIndex());
  // Without a current index the row is -1, which matches no cell.
  const bool focused = selection_->currentIndex().row() == row;
  painter.fillRect(cell, highlighted ? ToColor(RowColourRgb(RowColour::Highlighted)) : QColor(Qt::white));
  painter.setPen(QColor(150, 150, 160));
  painter.setBrush(Qt::NoBrush);
  // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle's size, so it
  // is shrunk by one to stay inside the cell.
  painter.drawRect(cell.adjusted(0, 0, -1, -1));
  if (focused) {
    // A double frame inside the cell's own.
    painter.setPen(QColor(40, 60, 140));
    painter.drawRect(cell.adjusted(2, 2, -3, -3));
    painter.drawRect(cell.adjusted(4, 4, -5, -5));
  }

  const QPixmap check = model_.index(row, kCheckColumn).data(Qt::DecorationRole).value<QPixmap>();
  const QRect check_rect(cell.left() + 5, cell.top() + 5, kCheckPicture, kCheckPicture);
  if (!check.isNull()) painter.drawPixmap(check_rect, check);

  const QString name = name_index.data(Qt::DisplayRole).toString();
  const QRect name_rect(cell.left() + kCheckAreaSize, cell.top() + 3, cell.width() - kCheckAreaSize - 6,
                        kHeaderHeight - 2);
  painter.setPen(Qt::black);
  painter.drawText(name_rect, Qt::AlignLeft | Qt::AlignVCenter,
                   ElideWithDots(name, painter.fontMetrics(), name_rect.width()));

  const QRect area = PictureArea(cell).adjusted(2, 2, -2, -2);
  switch (PictureOf(row)) {
    case CellPicture::Thumbnail: {
      // The pointer needs no test, as PictureOf() has just found a non-null image under this
      // index.
      const QImage& image = *cache_.Find(model_.StoreIndex(row));
      const qreal ratio = viewport()->devicePixelRatioF();
      // The image is in device pixels, the painter in logical ones: 90 pixels at a ratio of 1.5
      // show as 60. It is shrunk only when larger than the area, as a thumbnail made for a higher
      // ratio can be, and never enlarged.
      const QSizeF shown = QSizeF(image.size()) / ratio;
      const QSizeF fitted = shown.scaled(QSizeF(area.size()), Qt::KeepAspectRatio);
      const QSizeF size = shown.width() > area.width() || shown.height() > area.height() ? fitted : shown;
      const QRectF target(area.left() + (area.width() - size.width()) / 2,
                          area.top() + (area.height() - size.height()) / 2, size.width(), size.height());
      painter.drawImage(target, image);
      break;
    }
    case CellPicture::Loading:
      painter.setPen(QColor(90, 90, 90));
      painter.drawText(area, Qt::AlignCenter, tr("Loading..."));
      break;
    case CellPicture::TypeIcon:
    case CellPicture::Undecodable: {
      const QIcon icon = name_index.data(Qt::DecorationRole).value<QIcon>();
      const QRect icon_rect(area.center().x() - kIconSize / 2, area.center().y() - kIconSize / 2, kIconSize,
                            kIconSize);
      icon.paint(&painter, icon_rect);
      break;
    }
  }
}

// --- Decoding ----------------------------------------------------------------

void ThumbnailView::RequestVisible() {
  const int rows = model_.rowCount();
  if (rows == 0 || !data_source_) return;
  // Checked before the source is asked for, since it may be changing hands during an operation.
  // Cells not decoded yet go on showing "Loading...".
  if (model_.Busy()) {
    StopDecoding();
    return;
  }
  const std::optional<FileDataSource> from = data_source_();
  if (!from) return;
  const Layout layout = CurrentLayout();
  const int scroll = verticalScrollBar()->value();
  const int first_line = std::max(0, (scroll - kRowGap) / layout.row_height);
  const int last_line = (scroll + viewport()->height() - kRowGap) / layout.row_height;
  // The cells in view first, top to bottom, then the rows just below and above.
  std::vector<std::pair<int, int>> spans = {{first_line, last_line}, {last_line + 1, last_line + 1}};
  if (first_line > 0) spans.push_back({first_line - 1, first_line - 1});
  const QSize target = ThumbnailTarget();
  std::vector<ThumbnailLoader::Job> jobs;
  std::size_t wanted = 0;
  for (const auto& [from_line, to_line] : spans) {
    for (qint64 line = from_line; line <= to_line; ++line) {
      for (int column = 0; column < layout.per_row; ++column) {
        const qint64 row = line * layout.per_row + column;
        if (row >= rows) break;
        const CellPicture picture = PictureOf(static_cast<int>(row));
        if (picture == CellPicture::TypeIcon) continue;
        // The pictures wanted at once stay within the cache's bound, or the
        // thumbnails just decoded would push out those in view.
        if (++wanted > cache_.MaxEntries()) break;
        if (picture != CellPicture::Loading) continue;
        ThumbnailLoader::Job job;
        job.store_index = model_.StoreIndex(static_cast<int>(row));
        // Copied here on the GUI thread, so the worker needs neither the model nor the store.
        job.record = ThumbnailLoader::CopyWithoutMarks(model_.RecordAt(static_cast<int>(row)));
        job.from = *from;
        job.target = target;
        job.format = QFileInfo(model_.index(static_cast<int>(row), kNameColumn).data().toString())
                         .suffix()
                         .toLower()
                         .toLatin1();
        jobs.push_back(std::move(job));
      }
    }
  }
  // Sent even when empty, which drops waiting jobs for cells no longer wanted.
  loader_.Schedule(std::move(jobs));
}

void ThumbnailView::Decoded(quint64 generation, quint32 store_index, const QImage& image) {
  // Stop() may have run while this result waited in the event queue; its index could by now name
  // another file.
  if (generation != loader_.Generation()) return;
  cache_.Insert(store_index, image);
  // The row is looked up now because a sort may have moved the file since it was requested.
  UpdateRow(model_.RowOf(store_index));
}

// --- Interaction -------------------------------------------------------------

void ThumbnailView::FocusRow(int row, bool only_highlight) {
  if (row < 0 || row >= model_.rowCount()) return;
  const QModelIndex index = model_.index(row, 0);
  // ClearAndSelect makes the row the only highlighted one; NoUpdate moves the focus and leaves the
  // highlights alone. Either way focusedFileChanged() follows through currentChanged, and only if
  // the current index really changes.
  if (only_highlight)
    selection_->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  else
    selection_->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
  ScrollToRow(row);
}

void ThumbnailView::ToggleCheck(int row) {
  if (row < 0 || row >= model_.rowCount()) return;
  const bool checked = !model_.RowChecked(row);
  // The local row serves as a list of one, valid just for the duration of the call.
  model_.SetChecks(std::span(&row, 1), checked);
  emit checkToggled(qint64{model_.StoreIndex(row)}, checked);
}

void ThumbnailView::mousePressEvent(QMouseEvent* event) {
  const QPoint position = event->position().toPoint();
  const int row = RowAt(position);
  if (event->button() == Qt::RightButton) {
    // A right click on a highlighted cell keeps a highlight of several files whole. On another
    // cell that cell first becomes the only one, so FocusedFile() below names it.
    if (row >= 0 && !selection_->isRowSelected(row, QModelIndex())) FocusRow(row, true);
    emit fileMenuRequested(event->globalPosition().toPoint(), row >= 0 ? FocusedFile() : -1);
    event->accept();
    return;
  }
  if (event->button() != Qt::LeftButton || row < 0) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  const QPoint inside = position - CellRect(row).topLeft();
  // Tested before the Ctrl key, so a click on the check box acts the same with or without it.
  if (inside.x() < kCheckAreaSize && inside.y() < kCheckAreaSize) {
    ToggleCheck(row);
    FocusRow(row, true);
  } else if (event->modifiers() & Qt::ControlModifier) {
    // Toggle may take the highlight away, yet the focus moves to the clicked cell all the same.
    selection_->setCurrentIndex(model_.index(row, 0),
                                QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
  } else {
    FocusRow(row, true);
  }
  event->accept();
}

// Presses do the work; releases only end the click.
void ThumbnailView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void ThumbnailView::keyPressEvent(QKeyEvent* event) {
  const int rows = model_.rowCount();
  if (rows == 0) {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  const int per_row = CellsPerRow();
  // Whole lines only, and at least one, so the Page keys still move in a very low viewport: 300
  // pixels give 300 / 106 = 2 lines.
  const int lines_per_page = std::max(1, viewport()->height() / CurrentLayout().row_height);
  const int focused = FocusedRow();
  int next = -1;
  switch (event->key()) {
    case Qt::Key_Left: next = focused < 0 ? 0 : focused - 1; break;
    case Qt::Key_Right: next = focused < 0 ? 0 : focused + 1; break;
    case Qt::Key_Up: next = focused < 0 ? 0 : focused - per_row; break;
    case Qt::Key_Down: next = focused < 0 ? 0 : focused + per_row; break;
    // Without a focus the Page keys count from row 0, while the arrows merely go to row 0.
    case Qt::Key_PageUp: next = std::max(0, focused) - per_row * lines_per_page; break;
    case Qt::Key_PageDown: next = std::max(0, focused) + per_row * lines_per_page; break;
    case Qt::Key_Home: next = 0; break;
    case Qt::Key_End: next = rows - 1; break;
    case Qt::Key_Space:
      if (focused >= 0) ToggleCheck(focused);
      event->accept();
      return;
    default:
      QAbstractScrollArea::keyPressEvent(event);
      return;
  }
  // Up and Down stop at the first and last line; Page keys go to the ends.
  if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down || event->key() == Qt::Key_Left ||
      event->key() == Qt::Key_Right) {
    // A move off either end is dropped, not shortened: with 10 files at 4 to a row, Down from row
    // 7 would reach 11 and stays at 7. Without a focus next is 0, so it is valid here.
    if (next < 0 || next >= rows) next = focused;
  } else {
    next = std::clamp(next, 0, rows - 1);
  }
  FocusRow(next, true);
  event->accept();
}

void ThumbnailView::contextMenuEvent(QContextMenuEvent* event) {
  // Right clicks are answered on the press; the menu key asks here.
  if (event->reason() == QContextMenuEvent::Mouse) {
    event->accept();
    return;
  }
  // With no focused cell the menu is asked for at the viewport's corner, with -1 as the file.
  const int row = FocusedRow();
  const QPoint at = row >= 0 ? CellRect(row).center() : QPoint(0, 0);
  emit fileMenuRequested(viewport()->mapToGlobal(at), FocusedFile());
  event->accept();
}

}  // namespace qm
