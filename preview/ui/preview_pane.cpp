/*
 * Shows the focused file in a stack of pages behind four tabs, building its content on a worker
 * thread. ShowPreview and Refresh decide whether a build is due, Start hands it to the pool, and
 * Finish takes the result back on the pane's own thread and passes it to Show, which fills the
 * pages and picks tab and page. The generation number ties a result to the state it was asked in:
 * Reset, or StopBuilding during a build, raises it, and Finish drops results with an older one.
 * Media is held as a pending copy until the Image tab is shown, and only then goes to the player.
 */
#include "preview/ui/preview_pane.h"

#include <QClipboard>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTableWidget>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/ui/picture_decoder.h"
#include "preview/ui/cluster_map_widget.h"
#include "preview/ui/media_player.h"
#include "preview/ui/media_view.h"
#include "preview/ui/picture_view.h"

namespace qm {
namespace {

constexpr int kCollatingDelayMs = 300;

// Kinds whose content goes into the table. Show fills the table and ShowTabPage brings it up by
// this same test, so a kind added here gets both.
bool IsGridKind(PreviewKind kind) {
  return kind == PreviewKind::CsvGrid || kind == PreviewKind::SpreadsheetGrid || kind == PreviewKind::ZipListing ||
         kind == PreviewKind::CabListing;
}

// Kinds whose Image tab shows the text pane.
bool IsTextKind(PreviewKind kind) {
  return kind == PreviewKind::PlainText || kind == PreviewKind::WordDocument || kind == PreviewKind::WordTemplate ||
         kind == PreviewKind::RichText || kind == PreviewKind::Pdf;
}

QString TabModeTip(bool manual) {
  return manual ? QObject::tr("Auto select preview type") : QObject::tr("Manually select preview type");
}

// Minutes are not split into hours: 125000 ms gives 2:05 and 3725000 ms gives 62:05. A negative
// time counts as 0.
QString PlayTime(qint64 ms) {
  const qint64 seconds = std::max<qint64>(ms, 0) / 1000;
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// What a click on a missing decoder's drawing offers: the question and the
// command it copies. The program itself downloads and installs nothing.
struct InstallOffer {
  QString question;
  QString command;
};

// Empty when there is nothing to install, which includes a picture format that stays unreadable
// although the formats package is there.
std::optional<InstallOffer> InstallOfferFor(PreviewKind kind) {
  if (kind == PreviewKind::MediaCodecMissing) {
    const QString command = QStringLiteral(
        "sudo apt-get install gstreamer1.0-libav gstreamer1.0-plugins-good gstreamer1.0-plugins-bad "
        "gstreamer1.0-plugins-ugly");
    return InstallOffer{QObject::tr("You have chosen to install the decoders that play audio and video file "
                                    "previews. They come in Debian packages; click OK to copy the command that "
                                    "installs them:\n\n%1\n\nOnce the packages are installed, start the program "
                                    "again to play audio and video file previews.")
                            .arg(command),
                        command};
  }
  if (kind == PreviewKind::PictureDecoderMissing && !ImageFormatsPackageInstalled()) {
    const QString command = QStringLiteral("sudo apt-get install qt6-image-formats-plugins");
    return InstallOffer{QObject::tr("You have chosen to install the picture decoders. They come in a Debian "
                                    "package; click OK to copy the command that installs it:\n\n%1\n\nOnce the "
                                    "package is installed, start the program again to enable graphic previews.")
                            .arg(command),
                        command};
  }
  return std::nullopt;
}

QPlainTextEdit* MakeTextPane() {
  auto* pane = new QPlainTextEdit;
  pane->setReadOnly(true);
  pane->setUndoRedoEnabled(false);
  return pane;
}

}  // namespace

// The result of one build, filled on the worker thread and then handed over whole to Finish. The
// picture is a QImage because that type may be made outside the GUI thread.
struct PreviewPane::Built {
  quint64 generation = 0;
  qint64 store_index = -1;
  PreviewContent content;
  QImage picture;
  bool reader_missing = false;
  std::optional<MediaTempFile> media;
  bool audio_only = false;
};

PreviewPane::PreviewPane(QWidget* parent) : QWidget(parent), pool_(std::make_unique<QThreadPool>()) {
  // One thread, so builds run one after another and two of them never use builder_ at the same
  // time.
  pool_->setMaxThreadCount(1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* top = new QHBoxLayout;
  tabs_ = new QTabBar;
  // The tab's index is cast to PreviewTab and back, so this order must match the enum's values.
  for (const QString& name : {tr("Image"), tr("Text"), tr("Hex"), tr("Map")}) tabs_->addTab(name);
  tabs_->setDrawBase(false);
  tab_mode_ = new QToolButton;
  tab_mode_->setCheckable(true);
  tab_mode_->setText(tr("Auto"));
  tab_mode_->setToolTip(TabModeTip(false));
  top->addWidget(tabs_, 1);
  top->addWidget(tab_mode_);
  layout->addLayout(top);
  note_ = new QLabel;
  note_->setWordWrap(true);
  note_->hide();
  layout->addWidget(note_);

  pages_ = new QStackedWidget;
  picture_ = new PictureView;
  grid_ = new QTableWidget;
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
  text_ = MakeTextPane();
  hex_ = MakeTextPane();
  hex_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // Each byte is a tab and two digits: the stops make even columns of them.
  hex_->setTabStopDistance(hex_->fontMetrics().horizontalAdvance(QStringLiteral("000")));
  map_ = new ClusterMapWidget;
  media_view_ = new MediaView;
  player_ = new MediaPlayer(*media_view_, this);
  for (QWidget* page : {static_cast<QWidget*>(picture_), static_cast<QWidget*>(grid_), static_cast<QWidget*>(text_),
                        static_cast<QWidget*>(hex_), static_cast<QWidget*>(map_), static_cast<QWidget*>(media_view_)})
    pages_->addWidget(page);
  layout->addWidget(pages_, 1);
  // The bar connects to player_ and reads its state, so the player has to exist by now.
  layout->addWidget(MakeMediaBar());
  connect(picture_, &PictureView::explanationClicked, this, &PreviewPane::OfferInstall);

  // Listens for clicks rather than index changes, so the setCurrentIndex calls in SelectTab and
  // ChooseTab do not come back here. A click beside the tabs reports -1.
  connect(tabs_, &QTabBar::tabBarClicked, this, [this](int tab) {
    if (tab >= 0) SelectTab(static_cast<PreviewTab>(tab));
  });
  connect(tab_mode_, &QToolButton::toggled, this, &PreviewPane::SetManualTabs);
  // Comes last because ShowTabPage uses the pages, the player and the media bar.
  SelectTab(PreviewTab::Map);
}

// The worker's task uses this object and its builder, so it must end first. The player is closed
// while its view and the buttons its signals update still exist.
PreviewPane::~PreviewPane() {
  StopBuilding();
  player_->CloseMediaPreview();
}

QWidget* PreviewPane::MakeMediaBar() {
  media_bar_ = new QWidget;
  auto* row = new QHBoxLayout(media_bar_);
  row->setContentsMargins(0, 2, 0, 2);
  play_ = new QPushButton;
  stop_button_ = new QPushButton(style()->standardIcon(QStyle::SP_MediaStop), tr("Stop"));
  media_time_ = new QLabel;
  row->addWidget(play_);
  row->addWidget(stop_button_);
  row->addWidget(media_time_, 1);
  media_bar_->hide();
  // With the player closed, Play can only start a copy that is still pending; without one
  // StartMedia does nothing.
  connect(play_, &QPushButton::clicked, this, [this] {
    if (player_->IsOpen())
      player_->TogglePause();
    else
      StartMedia();
  });
  connect(stop_button_, &QPushButton::clicked, player_, &MediaPlayer::StopMedia);
  connect(player_, &MediaPlayer::stateChanged, this, &PreviewPane::ShowMediaState);
  connect(player_, &MediaPlayer::failed, this, &PreviewPane::MediaFailed);
  connect(player_, &MediaPlayer::positionChanged, this, [this](qint64 position, qint64 duration) {
    media_time_->setText(QStringLiteral("%1 / %2").arg(PlayTime(position), PlayTime(duration)));
  });
  // The player signals only changes of state, so the buttons get their first texts from this call.
  ShowMediaState();
  return media_bar_;
}

void PreviewPane::ShowMediaState() {
  const MediaState state = player_->State();
  const bool playing = state == MediaState::Playing;
  play_->setText(playing ? tr("Pause") : tr("Play"));
  play_->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
  stop_button_->setEnabled(playing || state == MediaState::Paused);
  if (state == MediaState::Closed) media_time_->clear();
}

// An empty folder turns media playing off: Start then makes no copy, and the Image tab has nothing
// to play.
void PreviewPane::SetMediaFolder(std::filesystem::path folder) {
  media_folder_ = std::move(folder);
  if (!media_folder_.empty()) RemoveStaleMediaFiles(media_folder_);
}

// Uses up the pending copy: it moves to the player, so a second call does nothing until another
// build brings one.
void PreviewPane::StartMedia() {
  if (!pending_media_) return;
  MediaTempFile file = std::move(*pending_media_);
  pending_media_.reset();
  player_->PlayMedia(std::move(file), pending_audio_only_);
}

// Changing the kind first takes the Image tab off the video page, since ShowTabPage shows that
// page only for Media.
void PreviewPane::MediaFailed(PreviewKind codec_state) {
  state_.kind = codec_state;
  picture_->SetExplanation(codec_state, false);
  ShowTabPage();
}

// The order matters: ShowTabPage would start a copy still pending, and would keep the video page
// while the kind is Media. So the copy goes first, then the kind changes and the page switches,
// and the player closes last.
void PreviewPane::CloseMediaPreview() {
  pending_media_.reset();
  if (!player_->IsOpen()) return;
  state_.kind = PreviewKind::MediaClosing;
  picture_->SetExplanation(state_.kind, false);
  ShowTabPage();
  player_->CloseMediaPreview();
}

void PreviewPane::OfferInstall(PreviewKind kind) {
  const std::optional<InstallOffer> offer = InstallOfferFor(kind);
  if (!offer) return;
  // Cancel is the default button, so pressing Enter leaves the clipboard as it was.
  if (QMessageBox::question(this, tr("Confirm"), offer->question, QMessageBox::Ok | QMessageBox::Cancel,
                            QMessageBox::Cancel) == QMessageBox::Ok)
    QGuiApplication::clipboard()->setText(offer->command);
}

void PreviewPane::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  player_->RewindMedia();
}

void PreviewPane::SetManualTabs(bool manual) {
  state_.manual_tabs = manual;
  tab_mode_->setText(manual ? tr("Manual") : tr("Auto"));
  tab_mode_->setToolTip(TabModeTip(manual));
}

// While the pane is hidden only the focus is noted. shown_file_ keeps its old value, so a later
// Refresh with that file sees the difference and builds it.
void PreviewPane::ShowPreview(qint64 store_index) {
  if (state_.busy || store_index == state_.focused_file) return;
  state_.focused_file = store_index;
  if (isHidden()) return;
  Refresh(store_index);
}

void PreviewPane::Refresh(qint64 focused_file) {
  if (state_.busy || isHidden()) return;
  // A suspended file is tried again even though it is the one shown, because a request may be
  // available by now.
  if (focused_file == shown_file_ && !suspended_) return;
  state_.focused_file = focused_file;
  shown_file_ = focused_file;
  CloseMediaPreview();
  // A negative index means that no file is focused.
  if (focused_file < 0) {
    if (state_.kind != PreviewKind::Nothing) Reset();
    return;
  }
  std::optional<PreviewRequest> request = make_request ? make_request(focused_file) : std::nullopt;
  if (!request) {
    // Repeated calls during a suspension draw the notice and emit the signal once, not each time.
    if (!suspended_ || state_.kind != PreviewKind::Suspended) {
      suspended_ = true;
      Show(PreviewBuilder::Suspended(), {});
      emit previewShown(focused_file);
    }
    return;
  }
  suspended_ = false;
  Start(focused_file, std::move(*request));
}

// Does not wait for a running build: the raised generation makes Finish ignore its result, and a
// new build queues behind it in the pool. The media is closed before the kind is set, because
// closing may set the kind to MediaClosing.
void PreviewPane::Reset() {
  ++generation_;
  CloseMediaPreview();
  state_.busy = false;
  state_.kind = PreviewKind::Nothing;
  state_.focused_file = -1;
  shown_file_ = -1;
  state_.truncated = false;
  suspended_ = false;
  built_count_ = 0;
  picture_->SetPicture({});
  text_->clear();
  hex_->clear();
  hex_text_.clear();
  // Both the pane and the stored text are empty, so opening the Hex tab has nothing to fill in.
  hex_filled_ = true;
  grid_->clear();
  note_->hide();
  if (!state_.manual_tabs) SelectTab(PreviewTab::Map);
}

// Blocks until the pool is idle. The task posts its result without waiting for this thread, so the
// wait cannot lock up. The flag is cleared afterwards, or the next build would find itself
// stopped.
void PreviewPane::StopBuilding() {
  stop_ = true;
  pool_->waitForDone();
  stop_ = false;
  // What was being built is not shown; the file is built again when asked for.
  if (state_.busy) {
    // The finished task may already have queued its result; the new generation makes Finish drop
    // it. Forgetting shown_file_ lets Refresh build the same file again.
    ++generation_;
    state_.busy = false;
    shown_file_ = -1;
  }
}

// Everything that depends on widgets is read here, before the task starts, because widgets may be
// used only on the GUI thread.
void PreviewPane::Start(qint64 store_index, PreviewRequest request) {
  state_.busy = true;
  request.stop = &stop_;
  request.pane_width = pages_->width();
  const QScreen* shown_on = screen();
  // The largest size a picture can need, in device pixels: the screen, or the pages where they are
  // larger. A 1920x1080 screen at a ratio of 1.5 gives 2880x1620.
  const QSize bound = (shown_on ? shown_on->size() : QSize(1920, 1080)).expandedTo(pages_->size()) *
                      devicePixelRatioF();
  // A build that ends within 300 ms shows no message. The check also keeps quiet when another file
  // has the focus by then.
  QTimer::singleShot(kCollatingDelayMs, this, [this, store_index] {
    if (state_.busy && state_.focused_file == store_index) {
      note_->setText(tr("Collating Data..."));
      note_->show();
    }
  });
  // The folder and the generation are copied into the task, since both members may change on the
  // pane's thread while it runs.
  pool_->start([this, store_index, request = std::move(request), bound, generation = generation_,
                media_folder = media_folder_] {
    auto built = std::make_shared<Built>();
    built->store_index = store_index;
    built->generation = generation;
    built->content = builder_.Build(request);
    // After a stop the result is thrown away, so the decoding, and below it the media copy, are
    // skipped.
    if (built->content.kind == PreviewKind::Picture && !stop_) {
      const QByteArray format = QFileInfo(QString::fromStdString(request.name)).suffix().toLower().toLatin1();
      built->picture = DecodePicture(built->content.data, static_cast<std::uint64_t>(std::int64_t{request.record.size}),
                                     format, bound);
      built->reader_missing = built->picture.isNull() && !PictureReaderInstalled(format);
    }
    if (built->content.kind == PreviewKind::Media && !media_folder.empty() && !stop_) {
      const std::string extension = QFileInfo(QString::fromStdString(request.name)).suffix().toStdString();
      built->media = MediaTempFile::Create(media_folder, extension, built->content.data);
      built->audio_only = IsAudioOnlyExtension(request.name);
    }
    built->content.data = {};  // the builder's buffer is the next preview's
    // The pane waits for this task before it goes, so it is alive here.
    QMetaObject::invokeMethod(this, [this, built] { Finish(built); }, Qt::QueuedConnection);
  });
}

void PreviewPane::Finish(const std::shared_ptr<Built>& built) {
  // Returns before touching busy, which may already belong to a newer build.
  if (built->generation != generation_) return;
  state_.busy = false;
  PreviewContent& content = built->content;
  if (content.kind == PreviewKind::Picture && built->picture.isNull()) {
    // The decoder refused the data: a format without a reader, or damage.
    content.kind = built->reader_missing ? PreviewKind::PictureDecoderMissing : PreviewKind::NotAvailable;
    content.tab = TabChoice::Image;
  }
  ++built_count_;
  // Must be set before Show, whose ShowTabPage starts the pending copy when the Image tab is open.
  pending_media_ = std::move(built->media);
  pending_audio_only_ = built->audio_only;
  Show(std::move(content), std::move(built->picture));
  emit previewShown(built->store_index);
}

void PreviewPane::Show(PreviewContent content, QImage picture) {
  state_.kind = content.kind;
  state_.truncated = content.truncated;
  // Latin-1 turns each byte into one character, so no byte value is rejected and the length stays
  // the same.
  text_->setPlainText(QString::fromLatin1(content.text.data(), static_cast<qsizetype>(content.text.size())));
  hex_text_ = QString::fromLatin1(content.hex.data(), static_cast<qsizetype>(content.hex.size()));
  // The hex text is only stored here; ShowTabPage puts it into the pane when the Hex tab is next
  // shown, which is at once if that tab is open.
  hex_filled_ = false;
  if (IsGridKind(content.kind))
    FillGrid(content.grid);
  else
    grid_->clear();
  if (content.kind == PreviewKind::Picture)
    picture_->SetPicture(std::move(picture));
  else
    picture_->SetExplanation(content.kind, content.truncated);
  // NotAvailable shows no bytes to count; its drawing was given the truncated flag instead.
  if (content.truncated && content.kind != PreviewKind::NotAvailable) {
    note_->setText(tr("Only the first %L1 bytes of this file are shown.").arg(PreviewBuilder::kMaxDataBytes));
    note_->show();
  } else {
    note_->hide();
  }
  // ChooseTab moves only the tab marker and may leave it alone, while the Image tab's page depends
  // on the new kind, so the page is always chosen afresh.
  ChooseTab(content.tab);
  ShowTabPage();
}

void PreviewPane::FillGrid(const PreviewGrid& grid) {
  // Removes items and headers but keeps the table's size, which the next two calls set.
  grid_->clear();
  grid_->setColumnCount(static_cast<int>(grid.columns.size()));
  grid_->setRowCount(static_cast<int>(grid.rows.size()));
  for (int c = 0; c < static_cast<int>(grid.columns.size()); ++c) {
    const GridColumn& column = grid.columns[static_cast<std::size_t>(c)];
    grid_->setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromStdString(column.header)));
    grid_->setColumnWidth(c, column.width);
    // A width of 0 marks a hidden column. The call is made for the other columns too, to bring
    // back those an earlier grid hid.
    grid_->setColumnHidden(c, column.width == 0);
  }
  for (int r = 0; r < static_cast<int>(grid.rows.size()); ++r) {
    const std::vector<std::string>& row = grid.rows[static_cast<std::size_t>(r)];
    // Rows may differ from the header in length: with 5 columns, a row of 3 leaves two cells blank
    // and a row of 7 loses its last two.
    for (int c = 0; c < static_cast<int>(row.size()) && c < grid_->columnCount(); ++c)
      grid_->setItem(r, c, new QTableWidgetItem(QString::fromStdString(row[static_cast<std::size_t>(c)])));
  }
}

// In manual mode the user's tab stays, whatever the content asks for.
void PreviewPane::ChooseTab(TabChoice choice) {
  if (state_.manual_tabs || choice == TabChoice::Keep) return;
  state_.tab = choice == TabChoice::Image ? PreviewTab::Image : PreviewTab::Text;
  tabs_->setCurrentIndex(static_cast<int>(state_.tab));
}

void PreviewPane::SelectTab(PreviewTab tab) {
  state_.tab = tab;
  tabs_->setCurrentIndex(static_cast<int>(tab));
  ShowTabPage();
}

void PreviewPane::ShowTabPage() {
  // Hidden first, so that only the media branch below brings the bar back.
  media_bar_->hide();
  switch (state_.tab) {
    case PreviewTab::Image:
      if (state_.kind == PreviewKind::Media && (player_->IsOpen() || pending_media_)) {
        pages_->setCurrentWidget(media_view_);
        media_bar_->show();
        // Playing begins only once the Image tab is shown. Leaving the tab does not pause, and
        // coming back finds the player open and lets it be.
        if (!player_->IsOpen()) StartMedia();
        return;
      }
      if (IsGridKind(state_.kind))
        pages_->setCurrentWidget(grid_);
      else if (IsTextKind(state_.kind))
        pages_->setCurrentWidget(text_);
      else
        pages_->setCurrentWidget(picture_);
      break;
    case PreviewTab::Text:
      pages_->setCurrentWidget(text_);
      break;
    case PreviewTab::Hex:
      if (!hex_filled_) {
        hex_->setPlainText(hex_text_);
        hex_filled_ = true;
      }
      pages_->setCurrentWidget(hex_);
      break;
    case PreviewTab::Map:
      pages_->setCurrentWidget(map_);
      break;
  }
}

QWidget* PreviewPane::ShownPage() const { return pages_->currentWidget(); }

}  // namespace qm
