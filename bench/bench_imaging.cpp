// Drive imaging beside the usual tools, on one image, in one run:
//   raw image       dd bs=128K  vs the imaging job writing a raw image
//   compressed      zlib level 9 on one thread, over the same 128 KiB
//                   blocks in the same framing  vs the imaging job
//                   compressing on one thread per processor
//   expansion       zlib uncompress of our compressed image block by block
//                   vs the expansion job
// Every figure is the best wall time of three runs. The image is read once
// before anything is timed, so every run reads from the page cache; the
// outputs are deleted (and what was written flushed) between runs, so
// every run starts from the same state and the folder holds one output at
// a time.
// Usage: bench_imaging IMAGE WORK_DIR
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/job.h"
#include "common/operation_flags.h"
#include "common/progress.h"
#include "common/silent_front_end.h"
#include "disk/compressed_image.h"
#include "imaging/block_pipeline.h"
#include "imaging/image_expansion.h"
#include "imaging/imaging_job.h"

namespace {

namespace fs = std::filesystem;
using qm::kImageBlockBytes;

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "bench_imaging: %s\n", what.c_str());
  std::exit(1);
}

// The whole file read through once, so that it sits in the page cache.
void ReadThrough(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) Die("cannot open " + path);
  std::vector<char> buffer(1 << 20);
  while (::read(fd, buffer.data(), buffer.size()) > 0) {
  }
  ::close(fd);
}

void Remove(const std::string& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

std::uint64_t SizeOf(const std::string& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  if (error) Die("no output " + path);
  return size;
}

// Best of three wall times in seconds. `prepare` runs untimed before each
// run: it removes the last output, and the flush keeps the write-back of
// one run out of the next one's time.
double BestOf3(const std::function<void()>& prepare, const std::function<void()>& run) {
  double best = 1e300;
  for (int i = 0; i < 3; ++i) {
    prepare();
    ::sync();
    const auto start = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

void RunJob(const qm::Job& job, qm::FrontEnd& front_end, const char* what) {
  qm::OperationFlags flags;
  qm::JobContext context{front_end, flags, nullptr, front_end.Progress()};
  const qm::JobEnd end = job.run(context);
  if (end != qm::JobEnd::Completed) Die(std::string(what) + " did not complete");
}

void CreateImage(const std::string& source, const std::string& out, bool compress) {
  qm::SilentFrontEnd front_end;
  qm::ImagingRequest request;
  request.mode = qm::ImagingMode::Create;
  request.device_path = source;
  request.image_path = out;
  request.compress = compress;
  request.progress_options = qm::kOptionAlwaysHideProgress;
  request.threads = 0;
  RunJob(qm::ImagingJobFor(request, std::make_shared<qm::ImagingSummary>()), front_end, "image creation");
}

void ExpandImage(const std::string& image, const std::string& out) {
  qm::SilentFrontEnd front_end;
  qm::ExpansionRequest request;
  request.image_path = image;
  request.progress_options = qm::kOptionAlwaysHideProgress;
  const auto job = qm::StartDecompression(
      request, front_end, [&](const std::string&) { return std::optional(out); },
      std::make_shared<qm::ExpansionSummary>());
  if (!job) Die("the expansion of " + image + " did not start");
  RunJob(*job, front_end, "expansion");
}

bool ReadFull(int fd, void* data, std::size_t size) {
  auto* at = static_cast<std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t got = ::read(fd, at, size);
    if (got <= 0) return false;
    at += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

void WriteFull(int fd, const void* data, std::size_t size) {
  const auto* at = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t put = ::write(fd, at, size);
    if (put <= 0) Die("write failed");
    at += put;
    size -= static_cast<std::size_t>(put);
  }
}

// Reads up to `size` bytes; fewer only at the end of the file.
std::size_t ReadBlock(int fd, std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, data + done, size - done);
    if (got < 0) Die("read failed");
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

// The image in 128 KiB blocks, each compressed by compress2 at level 9 and
// written as its length (u32, little-endian as on x86) and its bytes.
void Zlib9(const std::string& image, const std::string& out) {
  const int in = ::open(image.c_str(), O_RDONLY);
  const int to = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || to < 0) Die("zlib-9: cannot open its files");
  std::vector<std::uint8_t> block(kImageBlockBytes);
  std::vector<std::uint8_t> packed(4 + compressBound(kImageBlockBytes));
  while (const std::size_t got = ReadBlock(in, block.data(), block.size())) {
    uLongf length = packed.size() - 4;
    if (compress2(packed.data() + 4, &length, block.data(), got, 9) != Z_OK) Die("compress2 failed");
    const auto field = static_cast<std::uint32_t>(length);
    std::memcpy(packed.data(), &field, 4);
    WriteFull(to, packed.data(), 4 + length);
  }
  ::close(in);
  ::close(to);
}

// Our compressed image inflated by zlib's uncompress, block by block.
void ZlibUncompress(const std::string& image, const std::string& out) {
  const int in = ::open(image.c_str(), O_RDONLY);
  const int to = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || to < 0) Die("uncompress: cannot open its files");
  std::uint8_t header[qm::kImageHeaderBytes];
  if (!ReadFull(in, header, sizeof header)) Die("uncompress: no header");
  std::vector<std::uint8_t> packed;
  std::vector<std::uint8_t> block(kImageBlockBytes);
  std::uint32_t length = 0;
  while (ReadFull(in, &length, 4)) {
    packed.resize(length);
    if (!ReadFull(in, packed.data(), length)) Die("uncompress: block cut short");
    uLongf size = block.size();
    if (uncompress(block.data(), &size, packed.data(), length) != Z_OK) Die("uncompress failed");
    WriteFull(to, block.data(), size);
  }
  ::close(in);
  ::close(to);
}

void Cmp(const std::string& a, const std::string& b) {
  if (std::system(("cmp -s " + Quoted(a) + " " + Quoted(b)).c_str()) != 0) Die(b + " differs from " + a);
}

double MBps(std::uint64_t bytes, double seconds) { return static_cast<double>(bytes) / 1e6 / seconds; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s IMAGE WORK_DIR\n", argv[0]);
    return 2;
  }
  const std::string image = argv[1];
  const fs::path work = argv[2];
  fs::create_directories(work);
  const std::string dd_out = work / "dd.bin";
  const std::string raw_out = work / "raw.bin";
  const std::string zlib_out = work / "zlib9.bin";
  const std::string packed_out = work / "compressed.bin";
  const std::string unz_out = work / "unz.bin";
  const std::string expanded_out = work / "expanded.bin";
  const std::uint64_t bytes = SizeOf(image);
  const auto remove = [](const std::string& path) { return [path] { Remove(path); }; };

  ReadThrough(image);
  std::printf("image: %s (%llu bytes)\n", image.c_str(), static_cast<unsigned long long>(bytes));
  std::printf("compression threads: %u\n", qm::BlockPipeline::ThreadsFor(0));

  // Raw images.
  const std::string dd = "dd if=" + Quoted(image) + " of=" + Quoted(dd_out) + " bs=128K status=none";
  const double dd_seconds = BestOf3(remove(dd_out), [&] {
    if (std::system(dd.c_str()) != 0) Die("dd failed");
  });
  Remove(dd_out);
  const double raw_seconds = BestOf3(remove(raw_out), [&] { CreateImage(image, raw_out, false); });
  if (SizeOf(raw_out) != bytes + 4) Die("the raw image is not the source and its trailer");
  Remove(raw_out);
  std::printf("\n== raw image\n");
  std::printf("dd bs=128K:  %8.3f s  %8.1f MB/s\n", dd_seconds, MBps(bytes, dd_seconds));
  std::printf("quillmend:   %8.3f s  %8.1f MB/s\n", raw_seconds, MBps(bytes, raw_seconds));
  std::printf("throughput quillmend/dd: %.2f (goal >= 0.90)\n", dd_seconds / raw_seconds);

  // Compressed images.
  const double zlib_seconds = BestOf3(remove(zlib_out), [&] { Zlib9(image, zlib_out); });
  const std::uint64_t zlib_bytes = SizeOf(zlib_out);
  Remove(zlib_out);
  const double packed_seconds = BestOf3(remove(packed_out), [&] { CreateImage(image, packed_out, true); });
  const std::uint64_t packed_bytes = SizeOf(packed_out);
  std::printf("\n== compressed image\n");
  std::printf("zlib-9, 1 thread: %8.3f s  %8.1f MB/s  %12llu bytes (%.1f %%)\n", zlib_seconds,
              MBps(bytes, zlib_seconds), static_cast<unsigned long long>(zlib_bytes), 100.0 * zlib_bytes / bytes);
  std::printf("quillmend:        %8.3f s  %8.1f MB/s  %12llu bytes (%.1f %%)\n", packed_seconds,
              MBps(bytes, packed_seconds), static_cast<unsigned long long>(packed_bytes),
              100.0 * packed_bytes / bytes);
  std::printf("speed quillmend/zlib-9: %.2fx (goal >= 5x)\n", zlib_seconds / packed_seconds);
  std::printf("size quillmend/zlib-9: %.4f (goal <= 1)\n", static_cast<double>(packed_bytes) / zlib_bytes);

  // Expansion of our compressed image.
  const double unz_seconds = BestOf3(remove(unz_out), [&] { ZlibUncompress(packed_out, unz_out); });
  if (SizeOf(unz_out) != bytes) Die("zlib's expansion is not the image's size");
  Remove(unz_out);
  const double expand_seconds = BestOf3(remove(expanded_out), [&] { ExpandImage(packed_out, expanded_out); });
  Cmp(image, expanded_out);
  Remove(expanded_out);
  Remove(packed_out);
  std::printf("\n== expansion\n");
  std::printf("zlib uncompress, 1 thread: %8.3f s  %8.1f MB/s\n", unz_seconds, MBps(bytes, unz_seconds));
  std::printf("quillmend:                 %8.3f s  %8.1f MB/s\n", expand_seconds, MBps(bytes, expand_seconds));
  std::printf("speed quillmend/zlib: %.2fx (goal >= 2x)\n", unz_seconds / expand_seconds);
  std::printf("expanded image: identical\n");
  return 0;
}
