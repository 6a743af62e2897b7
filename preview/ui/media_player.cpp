#include "preview/ui/media_player.h"

#include <QAudioOutput>
#include <QMediaFormat>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <QVideoSink>

#include "preview/ui/media_view.h"

namespace qm {

MediaPlayer::MediaPlayer(MediaView& view, QObject* parent) : QObject(parent), view_(view) {}

MediaPlayer::~MediaPlayer() {
  disconnect();  // whoever listens may be half gone
  CloseMediaPreview();
}

bool MediaPlayer::DecodersInstalled() {
  // Windows Media video is decoded only by the FFmpeg-based decoders, which
  // come with those of nearly every other format.
  static const bool installed =
      QMediaFormat().supportedVideoCodecs(QMediaFormat::Decode).contains(QMediaFormat::VideoCodec::WMV);
  return installed;
}

void MediaPlayer::PlayMedia(MediaTempFile file, bool audio_only) {
  CloseMediaPreview();
  file_.emplace(std::move(file));
  audio_only_ = audio_only;
  view_.Clear();
  view_.SetAudioOnly(audio_only);
  // A new player for each file, so that nothing the one before still
  // reports can reach this file's.
  player_ = new QMediaPlayer(this);
  player_->setAudioOutput(new QAudioOutput(player_));
  auto* sink = new QVideoSink(player_);
  connect(sink, &QVideoSink::videoFrameChanged, &view_, &MediaView::ShowFrame);
  player_->setVideoOutput(sink);
  connect(player_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error) {
    if (error != QMediaPlayer::NoError) Fail();
  });
  connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
    if (status == QMediaPlayer::InvalidMedia)
      Fail();
    else if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia)
      MediaLoaded();
    else if (status == QMediaPlayer::EndOfMedia)
      MediaEnded();
  });
  connect(player_, &QMediaPlayer::positionChanged, this,
          [this](qint64 position) { emit positionChanged(position, Duration()); });
  player_->setSource(QUrl::fromLocalFile(QString::fromStdString(file_->Path().string())));
  player_->play();
  SetState(MediaState::Playing);
}

void MediaPlayer::MediaLoaded() {
  if (!audio_only_ && player_->hasAudio() && !player_->hasVideo()) {
    audio_only_ = true;
    view_.SetAudioOnly(true);
  }
}

void MediaPlayer::MediaEnded() {
  // At the end the file waits at its start, as after Stop, so that Play
  // plays it again.
  if (state_ != MediaState::Playing) return;
  ToStart();
  SetState(MediaState::Stopped);
}

void MediaPlayer::Fail() {
  if (!IsOpen()) return;
  CloseMediaPreview();
  emit failed(DecodersInstalled() ? PreviewKind::MediaUnplayable : PreviewKind::MediaCodecMissing);
}

void MediaPlayer::TogglePause() {
  if (!IsOpen()) return;
  if (state_ == MediaState::Playing) {
    player_->pause();
    SetState(MediaState::Paused);
  } else {
    player_->play();
    SetState(MediaState::Playing);
  }
}

// The framework's video output hands each frame to this thread and waits
// for it, up to 300 ms, while a stop or a teardown waits for the output: so
// a playing video is only ever paused and sought from here, which return at
// once, and torn down after the event loop has run.
void MediaPlayer::ToStart() {
  player_->setPosition(0);
  player_->pause();
}

void MediaPlayer::StopMedia() {
  if (!IsOpen() || (state_ != MediaState::Playing && state_ != MediaState::Paused)) return;
  ToStart();
  SetState(MediaState::Stopped);
}

void MediaPlayer::RewindMedia() {
  if (!IsOpen() || state_ != MediaState::Stopped) return;
  ToStart();
  view_.update();
}

void MediaPlayer::CloseMediaPreview() {
  if (!IsOpen()) return;
  QMediaPlayer* retiring = player_;
  player_ = nullptr;
  retiring->disconnect(this);
  if (QObject* sink = retiring->videoSink()) sink->disconnect(&view_);
  retiring->pause();
  // This may also run inside one of the player's own signals.
  QTimer::singleShot(0, retiring, &QObject::deleteLater);
  view_.Clear();
  file_.reset();  // deletes the copy; the retiring player's open file goes with it
  audio_only_ = false;
  SetState(MediaState::Closed);
}

qint64 MediaPlayer::Position() const { return player_ ? player_->position() : 0; }
qint64 MediaPlayer::Duration() const { return player_ ? player_->duration() : 0; }

void MediaPlayer::SetState(MediaState state) {
  if (state_ == state) return;
  state_ = state;
  emit stateChanged(state);
}

}  // namespace qm
