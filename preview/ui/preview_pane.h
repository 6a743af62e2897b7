#pragma once
// The preview pane beside the result list: the focused file's picture,
// text, hex dump, document text, spreadsheet grid or archive listing, and
// the cluster map, on four tabs. Previews are built on a worker thread of
// the pane's own; while one is being built a new request is ignored, and
// the window's housekeeping asks again for the file focused meanwhile.
#include <QImage>
#include <QWidget>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "preview/media_temp_file.h"
#include "preview/preview_builder.h"
#include "preview/preview_kind.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTableWidget;
class QThreadPool;
class QToolButton;

namespace qm {

class ClusterMapWidget;
class MediaPlayer;
class MediaView;
class PictureView;

// What the pane shows and how it got there.
struct PreviewState {
  PreviewKind kind = PreviewKind::Nothing;
  bool truncated = false;
  // The store index of the file shown (or asked for); -1 for none.
  qint64 focused_file = -1;
  bool busy = false;
  // Manual: the tab the user chose stays whatever is previewed.
  bool manual_tabs = false;
  PreviewTab tab = PreviewTab::Map;
};

class PreviewPane : public QWidget {
  Q_OBJECT

 public:
  explicit PreviewPane(QWidget* parent = nullptr);
  ~PreviewPane() override;

  // The request for a store index: the record's copy, its name and where
  // its data lies. Nothing when previews are suspended (a scan is running or
  // has not settled where the files lie).
  std::function<std::optional<PreviewRequest>(qint64 store_index)> make_request;

  // Previews the file at `store_index` unless a preview is being built or
  // that file is already shown.
  void ShowPreview(qint64 store_index);
  // Shows nothing (no file focused): the Map tab in automatic mode.
  void Reset();
  // Lets the preview being built finish unseen and waits for it: the files'
  // source may go away after this.
  void StopBuilding();
  // The preview is older than the focus, or was suspended: build it again.
  void Refresh(qint64 focused_file);
  // Where sound and video files are copied for the player (the program's
  // private folder). Copies that a program which ended without cleaning up
  // left there are deleted. Without a folder, nothing is played.
  void SetMediaFolder(std::filesystem::path folder);
  // Stops the sound or video playing and deletes its copy.
  void CloseMediaPreview();

  const PreviewState& State() const { return state_; }
  QTabBar& Tabs() { return *tabs_; }
  QToolButton& TabModeButton() { return *tab_mode_; }
  QPlainTextEdit& TextPane() { return *text_; }
  QPlainTextEdit& HexPane() { return *hex_; }
  QTableWidget& Grid() { return *grid_; }
  ClusterMapWidget& Map() { return *map_; }
  // The page the pane shows now.
  QWidget* ShownPage() const;
  // The line above the pages (truncation, collating).
  QLabel& Note() { return *note_; }
  // Previews built since the pane was made.
  int BuiltCount() const { return built_count_; }
  MediaPlayer& Player() { return *player_; }
  MediaView& Media() { return *media_view_; }
  QPushButton& PlayButton() { return *play_; }
  QPushButton& StopButton() { return *stop_button_; }
  QLabel& MediaTime() { return *media_time_; }

 signals:
  // A preview has been drawn (or its message shown).
  void previewShown(qint64 store_index);

 private:
  struct Built;
  void Start(qint64 store_index, PreviewRequest request);
  void Finish(const std::shared_ptr<Built>& built);
  void Show(PreviewContent content, QImage picture);
  void FillGrid(const PreviewGrid& grid);
  void ChooseTab(TabChoice choice);
  void SelectTab(PreviewTab tab);
  void ShowTabPage();
  void SetManualTabs(bool manual);
  QWidget* MakeMediaBar();
  void StartMedia();
  void MediaFailed(PreviewKind codec_state);
  void ShowMediaState();
  void OfferInstall(PreviewKind kind);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  PreviewState state_;
  PreviewBuilder builder_;
  std::unique_ptr<QThreadPool> pool_;
  std::atomic<bool> stop_{false};
  // The last preview was the suspended message.
  bool suspended_ = false;
  // The file whose preview is shown or being built.
  qint64 shown_file_ = -1;
  // Builds started before the last reset or stop are not shown.
  quint64 generation_ = 0;
  // The hex pane's text, put into the pane when its tab is shown: laying out
  // its 96,000 characters takes the GUI thread longer than the rest of a
  // preview together.
  QString hex_text_;
  bool hex_filled_ = true;
  int built_count_ = 0;
  QTabBar* tabs_ = nullptr;
  QToolButton* tab_mode_ = nullptr;
  QLabel* note_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  PictureView* picture_ = nullptr;
  QTableWidget* grid_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
  QPlainTextEdit* hex_ = nullptr;
  ClusterMapWidget* map_ = nullptr;
  std::filesystem::path media_folder_;
  MediaView* media_view_ = nullptr;
  MediaPlayer* player_ = nullptr;
  QWidget* media_bar_ = nullptr;
  QPushButton* play_ = nullptr;
  QPushButton* stop_button_ = nullptr;
  QLabel* media_time_ = nullptr;
  // The copy of the media file previewed, until it is played.
  std::optional<MediaTempFile> pending_media_;
  bool pending_audio_only_ = false;
};

}  // namespace qm
