#include "preview/ui/media_player.h"

#include <QAudioOutput>
#include <QMediaFormat>
#include <QMediaPlayer>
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
  player_->setVideoOutput(view_.Sink());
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
  player_->setPosition(0);
  player_->pause();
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

void MediaPlayer::StopMedia() {
  if (!IsOpen() || (state_ != MediaState::Playing && state_ != MediaState::Paused)) return;
  player_->stop();
  player_->setPosition(0);
  player_->pause();
  SetState(MediaState::Stopped);
}

void MediaPlayer::RewindMedia() {
  if (!IsOpen() || state_ != MediaState::Stopped) return;
  player_->stop();
  player_->setPosition(0);
  player_->pause();
  view_.update();
}

void MediaPlayer::CloseMediaPreview() {
  if (!IsOpen()) return;
  player_->disconnect(this);
  player_->stop();
  player_->setVideoOutput(nullptr);
  player_->setSource(QUrl());  // lets go of the file
  // Later: this may run inside one of the player's own signals.
  player_->deleteLater();
  player_ = nullptr;
  view_.Clear();
  file_.reset();  // deletes the copy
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
