#pragma once
// The result list's thumbnail layout: the files of a ResultListModel, in its
// row order, as cells of 100 x 100 logical pixels, as many to a row as the
// width holds, the width left over spread evenly around them. A cell shows
// a frame (a second, double one inside for the focused file), the file's
// check-box picture at its top left with the name beside it, and below them
// the picture itself scaled to fit, "Loading..." until it is decoded, or the
// type icon for files that are no pictures (by extension), are larger than
// ThumbnailLoader::kMaxFileBytes or do not decode.
//
// The view follows the model: rows a scan adds appear as cells, a reset
// (new results, a rewrite phase of the store, a filter change) forgets the
// decoded thumbnails, a sort moves the cells. Only the cells in view and a
// row either side are decoded, on the loader's threads; nothing is decoded
// while the model says a scan or disk operation runs (the files' source may
// change hands then), and what was running stops first.
//
// Highlighting and focus live in a QItemSelectionModel over the model, the
// view's own or one shared with the report layout (SetSelectionModel), so
// both layouts show the same highlighted files.
//
// Mouse and keys: a click in the top-left 25 x 25 pixels of a cell (its
// check box) inverts that file's check and makes it the only highlighted
// file; a click elsewhere highlights and focuses the file (Ctrl adds it or
// takes it away); arrows, Home, End, Page Up and Page Down move the focus;
// Space inverts the focused file's check; a right click (or the menu key)
// asks for the file menu.
#include <QAbstractScrollArea>
#include <QItemSelectionModel>
#include <QPointer>
#include <QSet>
#include <functional>
#include <optional>

#include "browser/ui/thumbnail_cache.h"
#include "browser/ui/thumbnail_loader.h"
#include "scan/file_data.h"


namespace qm {

class ResultListModel;

class ThumbnailView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  static constexpr int kCellSize = 100;      // logical pixels, square
  static constexpr int kThumbnailSize = 60;  // a picture fits in this square (logical pixels)
  static constexpr int kCheckAreaSize = 25;  // the check box's square at a cell's top left
  static constexpr int kRowGap = 6;          // between rows of cells

  // Where the results' files are read from now, asked on the GUI thread each
  // time decoding is requested; nothing while they cannot be read.
  using DataSourceFn = std::function<std::optional<FileDataSource>()>;

  explicit ThumbnailView(ResultListModel& model, QWidget* parent = nullptr);
  ~ThumbnailView() override;

  ResultListModel& Model() { return model_; }
  void SetDataSource(DataSourceFn source);
  // Highlight and focus from now on; the view's own model when null. The
  // caller keeps ownership of a shared one (it must outlive the view or be
  // replaced first).
  void SetSelectionModel(QItemSelectionModel* selection);
  QItemSelectionModel* SelectionModel() const { return selection_; }

  // Drops waiting decodes and returns once none runs: call before the
  // results' source is closed or replaced. Decoding resumes by itself on the
  // next paint.
  void StopDecoding();

  // --- Layout (viewport coordinates) -----------------------------------------
  int CellsPerRow() const;
  // The cell of a model row, where it is drawn now.
  QRect CellRect(int row) const;
  // The row of the cell under the point, or -1.
  int RowAt(const QPoint& position) const;
  void ScrollToRow(int row);

  // --- State -----------------------------------------------------------------
  int FocusedRow() const;
  // The focused file's store index, or -1.
  qint64 FocusedFile() const;
  enum class CellPicture {
    TypeIcon,   // no picture by its extension, empty or too large: never read
    Loading,    // a picture not decoded yet
    Thumbnail,  // decoded
    Undecodable,  // read, but QImage could not make a picture of it: type icon
  };
  CellPicture PictureOf(int row);
  // Whether the file's extension names a picture format.
  static bool PictureExtension(const QString& file_name);

  ThumbnailCache& Cache() { return cache_; }
  ThumbnailLoader& Loader() { return loader_; }

 signals:
  // The focused file changed: its store index, or -1.
  void focusedFileChanged(qint64 store_index);
  // A click on a cell's check box or Space changed the file's check. The
  // model's checksChanged() has been sent as well.
  void checkToggled(qint64 store_index, bool checked);
  // A right click (or the menu key) on a file: the global position for a
  // menu, and the focused file's store index (-1 for a click beside every cell).
  void fileMenuRequested(const QPoint& global_position, qint64 store_index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  struct Layout {
    int per_row = 1;
    int gap = 0;  // left of the first cell and between cells
    int row_height = kCellSize + kRowGap;
  };
  Layout CurrentLayout() const;
  void UpdateScrollBars();
  void DrawCell(QPainter& painter, int row, const QRect& cell);
  // Asks the loader for the cells in view and a row either side.
  void RequestVisible();
  void Decoded(quint64 generation, quint32 store_index, const QImage& image);
  void UpdateRow(int row);
  void ResultsReset();
  void FocusRow(int row, bool only_highlight);
  void ToggleCheck(int row);
  QSize ThumbnailTarget() const;  // device pixels

  ResultListModel& model_;
  QItemSelectionModel* own_selection_;
  QPointer<QItemSelectionModel> selection_;
  DataSourceFn data_source_;
  ThumbnailCache cache_;
  ThumbnailLoader loader_;
  bool stopped_for_busy_ = false;
};

}  // namespace qm
