#pragma once
// The Image tab's page while a sound or video file plays: the video's
// current frame fitted into the page, or, for sound alone, a drawing in its
// place.
#include <QImage>
#include <QWidget>

class QVideoFrame;
class QVideoSink;

namespace qm {

class MediaView : public QWidget {
  Q_OBJECT

 public:
  explicit MediaView(QWidget* parent = nullptr);

  // Where the player delivers the video's frames.
  QVideoSink* Sink() const { return sink_; }
  // Sound without pictures: the drawing is shown instead of frames.
  void SetAudioOnly(bool audio_only);
  bool AudioOnly() const { return audio_only_; }
  // Forgets the last frame (the player closed).
  void Clear();
  const QImage& Frame() const { return frame_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void TakeFrame(const QVideoFrame& frame);

  QVideoSink* sink_ = nullptr;
  QImage frame_;
  bool audio_only_ = false;
};

// Where a video of `video` pixels is drawn in a page of `page` pixels: as
// large as fits inside a 2-pixel margin, keeping its shape, centred. Empty
// when either side of the video is 0.
QRect VideoRect(QSize video, QSize page);

}  // namespace qm
