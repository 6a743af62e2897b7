#pragma once
// Decodes thumbnails of found pictures on worker threads of its own. A job
// carries everything it needs, copied on the GUI thread when it was asked
// for: the file's record (its marks left out, which a recovery may change
// meanwhile) and where its bytes are read from. A worker reads the file's
// own bytes through the engine's file reader, at most kMaxFileBytes, lets
// QImage decode them and scales the result; it never looks at the store.
// The image comes back to the GUI thread by the queued signal decoded().
//
// Waiting jobs are replaced wholesale by every Schedule(): cells scrolled
// away are dropped, and the first job of the newest list is served first.
#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QThreadPool>
#include <cstdint>
#include <memory>
#include <vector>

#include "scan/file_data.h"
#include "scan/found_file.h"

namespace qm {

class ThumbnailLoader : public QObject {
  Q_OBJECT

 public:
  // Larger files are not read; they show their type icon.
  static constexpr std::uint64_t kMaxFileBytes = 8'000'000;

  struct Job {
    std::uint32_t store_index = 0;
    FoundFile record{};    // marks zeroed
    FileDataSource from;   // must stay valid until Stop() has returned
    QSize target;          // the thumbnail's bounds, in device pixels
    QByteArray format;     // a hint from the name's extension; may be empty
  };

  // `threads`: at most this many decode at once.
  explicit ThumbnailLoader(int threads = 2, QObject* parent = nullptr);
  ~ThumbnailLoader() override;

  // The record as a job may carry it: every field but the marks.
  static FoundFile CopyWithoutMarks(const FoundFile& record);

  // Replaces the waiting jobs by `jobs` (first served first); jobs already
  // running go on. Results are tagged with the current generation.
  void Schedule(std::vector<Job> jobs);
  // Drops every waiting job, stops the running ones and returns when none
  // runs any more; results still on their way are ignored by generation.
  // Call before the files' source can go away.
  void Stop();
  // The generation results are tagged with; Stop() starts a new one.
  quint64 Generation() const;
  // Jobs not finished yet (waiting or running).
  int Outstanding() const;
  // Whether a job for the file waits or runs now.
  bool Outstanding(std::uint32_t store_index) const;
  // How many files were read for decoding since construction.
  std::uint64_t FilesRead() const;

  // Decodes bytes already in memory into a thumbnail within `target`, keeping
  // its aspect ratio; null when they are no picture QImage reads.
  static QImage DecodeThumbnail(const QByteArray& bytes, const QByteArray& format, QSize target);

 signals:
  // A job finished; `image` is null when the bytes did not decode.
  void decoded(quint64 generation, quint32 store_index, const QImage& image);

 private:
  struct Shared;
  void StartWorkers();
  static void Work(const std::shared_ptr<Shared>& shared, ThumbnailLoader* loader);

  std::shared_ptr<Shared> shared_;
  QThreadPool pool_;
  int threads_;
};

}  // namespace qm
