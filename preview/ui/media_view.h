#pragma once
// The Image tab's page while a sound or video file plays: the video's
// current frame fitted into the page, or, for sound alone, a drawing in its
// place.
#include <QImage>
#include <QVideoFrame>
#include <QWidget>

namespace qm {

class MediaView : public QWidget {
  Q_OBJECT

 public:
  explicit MediaView(QWidget* parent = nullptr);

  // Takes the video's latest frame.
  void ShowFrame(const QVideoFrame& frame);
  // Sound without pictures: the drawing is shown instead of frames.
  void SetAudioOnly(bool audio_only);
  bool AudioOnly() const { return audio_only_; }
  // Forgets the last frame (the player closed).
  void Clear();
  // The latest frame as a picture; null before the first.
  const QImage& Frame() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Frames are turned into pictures only when painted: a page out of sight,
  // or frames coming faster than the screen is drawn, cost no conversion.
  QVideoFrame latest_;
  mutable QImage frame_;
  mutable bool converted_ = true;
  bool audio_only_ = false;
};

// Where a video of `video` pixels is drawn in a page of `page` pixels: as
// large as fits inside a 2-pixel margin, keeping its shape, centred. Empty
// when either side of the video is 0.
QRect VideoRect(QSize video, QSize page);

}  // namespace qm
