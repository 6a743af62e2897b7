#pragma once
// Plays a sound or video file's data in the preview pane. The data is a copy
// in the program's private folder; the media framework opens it by name and
// decodes it with whatever decoders the system has. One player per program:
// opening a file closes the one before.
#include <QObject>
#include <cstdint>
#include <optional>

#include "preview/media_temp_file.h"
#include "preview/preview_kind.h"

class QMediaPlayer;

namespace qm {

class MediaView;

// The numbers are the player's state codes.
enum class MediaState : std::uint8_t { Stopped = 0, Paused = 1, Playing = 2, Closed = 3 };

class MediaPlayer : public QObject {
  Q_OBJECT

 public:
  explicit MediaPlayer(MediaView& view, QObject* parent = nullptr);
  ~MediaPlayer() override;

  // Closes what is open, then opens `file` and plays it. `audio_only` is
  // true when the file's name already says it holds sound alone.
  void PlayMedia(MediaTempFile file, bool audio_only);
  // Playing pauses where it is; paused or stopped plays on.
  void TogglePause();
  // Back to the start, paused there; nothing unless playing or paused.
  void StopMedia();
  // Shows the first frame again after the page changed size while stopped.
  void RewindMedia();
  // Stops, lets go of the file and deletes its copy.
  void CloseMediaPreview();

  bool IsOpen() const { return player_ != nullptr; }
  MediaState State() const { return state_; }
  bool AudioOnly() const { return audio_only_; }
  // The copy being played; nothing while closed.
  const MediaTempFile* File() const { return file_ ? &*file_ : nullptr; }
  // Where playback is and how long the file plays, in milliseconds.
  qint64 Position() const;
  qint64 Duration() const;

  // True when the decoders most audio and video need are installed, which
  // tells a file no decoder takes from a file that is damaged.
  static bool DecodersInstalled();

 signals:
  void stateChanged(qm::MediaState state);
  // The file could not be played: `codec_state` is MediaUnplayable or
  // MediaCodecMissing. The player is closed by then.
  void failed(qm::PreviewKind codec_state);
  void positionChanged(qint64 position_ms, qint64 duration_ms);

 private:
  void SetState(MediaState state);
  void ToStart();
  void Fail();
  void MediaLoaded();
  void MediaEnded();

  MediaView& view_;
  // Made for each file and owned by this object; the audio output is the
  // player's child.
  QMediaPlayer* player_ = nullptr;
  std::optional<MediaTempFile> file_;
  MediaState state_ = MediaState::Closed;
  bool audio_only_ = false;
};

}  // namespace qm
