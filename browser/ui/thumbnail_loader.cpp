#include "browser/ui/thumbnail_loader.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <deque>
#include <mutex>

#include "common/ui/picture_decoder.h"

namespace qm {

struct ThumbnailLoader::Shared {
  mutable std::mutex mutex;
  std::deque<Job> waiting;               // under mutex
  std::vector<std::uint32_t> running;    // under mutex
  int workers = 0;                       // under mutex: loops started and not yet ended
  std::atomic<quint64> generation{1};
  std::atomic<std::uint64_t> files_read{0};
};

ThumbnailLoader::ThumbnailLoader(int threads, QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>()), threads_(std::max(threads, 1)) {
  pool_.setMaxThreadCount(threads_);
  // Idle workers keep their thread a while: scrolling asks again soon.
  pool_.setExpiryTimeout(10'000);
}

ThumbnailLoader::~ThumbnailLoader() { Stop(); }

FoundFile ThumbnailLoader::CopyWithoutMarks(const FoundFile& record) {
  // The marks lie together, from `checked` up to `index`; a recovery worker
  // stores them while the GUI thread copies the rest.
  FoundFile copy{};
  constexpr std::size_t kMarksBegin = offsetof(FoundFile, checked);
  constexpr std::size_t kMarksEnd = offsetof(FoundFile, index);
  const auto* from = reinterpret_cast<const unsigned char*>(&record);
  auto* to = reinterpret_cast<unsigned char*>(&copy);
  std::memcpy(to, from, kMarksBegin);
  std::memcpy(to + kMarksEnd, from + kMarksEnd, sizeof(FoundFile) - kMarksEnd);
  return copy;
}

void ThumbnailLoader::Schedule(std::vector<Job> jobs) {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->waiting.clear();
    for (Job& job : jobs) {
      if (std::find(shared_->running.begin(), shared_->running.end(), job.store_index) !=
          shared_->running.end())
        continue;
      shared_->waiting.push_back(std::move(job));
    }
  }
  StartWorkers();
}

void ThumbnailLoader::StartWorkers() {
  std::lock_guard lock(shared_->mutex);
  while (shared_->workers < threads_ &&
         static_cast<std::size_t>(shared_->workers) < shared_->waiting.size() + shared_->running.size()) {
    ++shared_->workers;
    pool_.start([shared = shared_, this] { Work(shared, this); });
  }
}

void ThumbnailLoader::Stop() {
  {
    std::lock_guard lock(shared_->mutex);
    shared_->waiting.clear();
    shared_->generation.fetch_add(1);
  }
  pool_.waitForDone();
}

quint64 ThumbnailLoader::Generation() const { return shared_->generation.load(); }

int ThumbnailLoader::Outstanding() const {
  std::lock_guard lock(shared_->mutex);
  return static_cast<int>(shared_->waiting.size() + shared_->running.size());
}

bool ThumbnailLoader::Outstanding(std::uint32_t store_index) const {
  std::lock_guard lock(shared_->mutex);
  const auto same = [&](const Job& job) { return job.store_index == store_index; };
  return std::find(shared_->running.begin(), shared_->running.end(), store_index) !=
             shared_->running.end() ||
         std::any_of(shared_->waiting.begin(), shared_->waiting.end(), same);
}

std::uint64_t ThumbnailLoader::FilesRead() const { return shared_->files_read.load(); }

void ThumbnailLoader::Work(const std::shared_ptr<Shared>& shared, ThumbnailLoader* loader) {
  std::unique_ptr<FileReader> reader;  // its buffers serve every job of this loop
  QByteArray bytes;
  for (;;) {
    Job job;
    quint64 generation = 0;
    {
      std::lock_guard lock(shared->mutex);
      if (shared->waiting.empty()) {
        --shared->workers;
        return;
      }
      job = std::move(shared->waiting.front());
      shared->waiting.pop_front();
      shared->running.push_back(job.store_index);
      generation = shared->generation.load();
    }
    if (!reader)
      reader = std::make_unique<FileReader>(job.from);
    else
      reader->SetSource(job.from);
    bytes.clear();
    // A Stop() makes the sink give up, so the read ends within a chunk.
    const FileDataOutcome outcome =
        reader->Read(job.record, kMaxFileBytes, [&](std::span<const std::uint8_t> part) {
          bytes.append(reinterpret_cast<const char*>(part.data()), static_cast<qsizetype>(part.size()));
          return shared->generation.load() == generation;
        });
    shared->files_read.fetch_add(1);
    QImage image;
    if (outcome == FileDataOutcome::Delivered && shared->generation.load() == generation)
      image = DecodeThumbnail(bytes, job.format, job.target);
    {
      std::lock_guard lock(shared->mutex);
      shared->running.erase(std::find(shared->running.begin(), shared->running.end(), job.store_index));
    }
    // Queued to the loader's (the GUI) thread. The loader waits for this loop
    // before it goes, so it is alive here.
    if (outcome != FileDataOutcome::Stopped) emit loader->decoded(generation, job.store_index, image);
  }
}

QImage ThumbnailLoader::DecodeThumbnail(const QByteArray& bytes, const QByteArray& format, QSize target) {
  // The loader reads whole files only (larger ones show their type icon).
  const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                           static_cast<std::size_t>(bytes.size()));
  return DecodePicture(data, data.size(), format, target);
}

}  // namespace qm
