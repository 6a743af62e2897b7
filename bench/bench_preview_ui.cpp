// The preview pane of the main window on a store of a million found files,
// on the offscreen platform: from the focus of a row in the list to the
// preview drawn. Goal: under 300 ms for a 20 MB PDF and a 12-megapixel JPEG.
//
// A FAT32 image made here (mkfs.fat, mtools) holds, in \Documents and
// deleted (a Fast scan lists deleted entries), REPORT.PDF (20 MB: 3,700
// pages of Td/TJ text written by a small Python script, its streams
// Flate-compressed by qpdf, and two 4000 x 3000 JPEG pictures of 6 MB on
// pages of their own), PHOTO.JPG (4000 x 3000, ImageMagick's plasma at
// quality 90) and NOTES.TXT. The window opens and Fast-scans it; the store
// is then grown to a million records through AddFoundFile under the
// window's catalogue lock, with no job running, and the views are refreshed
// as after a scan.
//
// The PDF, the JPEG and the text file are then focused in turn, 20 rounds
// (5 before the store grows, for comparison), with setCurrentIndex on
// their rows: the medians from the focus to the worker's preview reaching
// the GUI thread, to previewShown, and to the end of the next paint of the
// pane (min, median, max), and the longest gap of a 1 ms timer on the GUI
// thread meanwhile. Beside them, without the window: PreviewBuilder::Build
// of each file, the file read, the PDF text extraction, the pane's text and
// hex panes filled, and the picture decode, each alone.
#include <QApplication>
#include <QPushButton>
#include <QByteArray>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "browser/list_texts.h"
#include "browser/ui/result_list_model.h"
#include "browser/ui/thumbnail_loader.h"
#include "common/ui/picture_decoder.h"
#include "preview/media_temp_file.h"
#include "preview/pdf_text.h"
#include "preview/preview_builder.h"
#include "preview/ui/media_player.h"
#include "preview/ui/media_view.h"
#include "preview/ui/preview_pane.h"
#include "scan/file_data.h"
#include "scan/result_store.h"
#include "shell/ui/choosers.h"
#include "shell/ui/main_window.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kRecords = 1'000'000;
constexpr int kRounds = 20;
constexpr double kGoalMs = 300;

double Ms(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// Writes a PDF of `pages` pages of text (60 lines of TJ arrays each, words
// from a small vocabulary) with the JPEG files given drawn on pages of
// their own, the first before the text and the second in its middle.
constexpr const char* kPdfWriter = R"PY(
import random, sys
pages = int(sys.argv[1]); out = sys.argv[2]; pictures = sys.argv[3:]
rng = random.Random(7)
words = ("recovery cluster sector volume directory entry record allocation table chain file name size "
         "deleted restored fragment header signature picture document page text stream object the of and "
         "to in is that for with on as by this be are from at or an it which was have not").split()
objs = []
def add(body):
    objs.append(body)
    return len(objs)
catalog = add(None); tree = add(None)
font = add(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
kids = []
def picture_page(path):
    data = open(path, "rb").read()
    image = add(b"<< /Type /XObject /Subtype /Image /Width 4000 /Height 3000 /ColorSpace /DeviceRGB "
                b"/BitsPerComponent 8 /Filter /DCTDecode /Length %d >>\nstream\n" % len(data) + data + b"\nendstream")
    draw = b"q 576 0 0 432 18 300 cm /Im1 Do Q"
    content = add(b"<< /Length %d >>\nstream\n" % len(draw) + draw + b"\nendstream")
    kids.append(add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im1 %d 0 R >> >> "
                    b"/Contents %d 0 R >>" % (tree, image, content)))
for p in range(pages):
    if pictures and p in (0, pages // 2):
        picture_page(pictures.pop(0))
    lines = ["BT /F1 10 Tf 50 780 Td 12 TL"]
    for l in range(60):
        parts = ["(%s) %d" % (" ".join(rng.choice(words) for _ in range(3)), rng.randint(-250, 0)) for _ in range(4)]
        lines.append("[%s] TJ T*" % " ".join(parts))
    lines.append("ET")
    data = "\n".join(lines).encode()
    content = add(b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream")
    kids.append(add(b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 %d 0 R >> >> "
                    b"/Contents %d 0 R >>" % (tree, font, content)))
objs[catalog - 1] = b"<< /Type /Catalog /Pages %d 0 R >>" % tree
objs[tree - 1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(b"%d 0 R" % k for k in kids), len(kids))
pdf = bytearray(b"%PDF-1.4\n")
offsets = []
for number, body in enumerate(objs, 1):
    offsets.append(len(pdf))
    pdf += b"%d 0 obj\n" % number + body + b"\nendobj\n"
xref = len(pdf)
pdf += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
for offset in offsets:
    pdf += b"%010d 00000 n \n" % offset
pdf += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, catalog, xref)
open(out, "wb").write(pdf)
)PY";

// Makes the FAT32 image in `dir`; its path, or empty when a tool is missing.
std::string MakeImage(const QString& dir) {
  const std::string folder = dir.toStdString();
  {
    QFile script(dir + "/write_pdf.py");
    if (!script.open(QIODevice::WriteOnly)) return {};
    script.write(kPdfWriter);
  }
  const std::string command =
      "cd '" + folder + "' && export IMG='" + folder + "/fat32.img' MTOOLS_SKIP_CHECK=1 PATH=\"$PATH:/usr/sbin:/sbin\" && "
      "{ /usr/bin/convert -seed 11 -size 4000x3000 plasma:navy-gold -quality 95 cover.jpg && "
      "/usr/bin/convert -seed 12 -size 4000x3000 plasma:olive-white -quality 95 inside.jpg && "
      "python3 write_pdf.py 3700 plain.pdf cover.jpg inside.jpg && "
      "qpdf --compress-streams=y --object-streams=generate plain.pdf report.pdf && "
      "/usr/bin/convert -seed 5 -size 4000x3000 plasma:fuchsia-teal -quality 90 photo.jpg && "
      "seq -f 'line %g of the notes kept beside the pictures' 1 2000 > notes.txt && "
      "ffmpeg -loglevel error -f lavfi -i testsrc2=size=1280x720:rate=25 -t 13 -c:v mjpeg -q:v 3 video.avi && "
      "mkfs.fat -C -F 32 -n QUILLMEND \"$IMG\" 98304 && mmd -i \"$IMG\" ::/Documents && "
      "mcopy -i \"$IMG\" report.pdf ::/Documents/REPORT.PDF && mcopy -i \"$IMG\" photo.jpg ::/Documents/PHOTO.JPG && "
      "mcopy -i \"$IMG\" notes.txt ::/Documents/NOTES.TXT && mcopy -i \"$IMG\" video.avi ::/Documents/VIDEO.AVI && "
      "mdel -i \"$IMG\" ::/Documents/REPORT.PDF ::/Documents/PHOTO.JPG ::/Documents/NOTES.TXT "
      "::/Documents/VIDEO.AVI; } >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  for (const char* name : {"report.pdf", "photo.jpg", "notes.txt", "video.avi"}) {
    const QFileInfo info(dir + "/" + name);
    std::printf("  %-10s %10lld bytes\n", name, static_cast<long long>(info.size()));
  }
  return folder + "/fat32.img";
}

// Synthetic found files: names over a few dozen extensions, about 2,000
// folders, sizes up to a few gigabytes, starts inside the scanned volume.
void GrowStore(qm::ResultStore& store, std::uint64_t volume_sectors) {
  static const char* words[] = {"report", "holiday", "invoice", "IMG_", "letter", "budget", "notes", "setup"};
  static const char* extensions[] = {"jpg", "jpg", "png", "gif", "doc", "docx", "pdf", "txt", "rtf", "xls",
                                     "mp3", "wav", "avi", "mp4", "exe", "dll", "ini", "dat", "tmp", "log",
                                     "zip", "cab", "htm", "xml", "csv", ""};
  constexpr std::size_t kExtensions = sizeof extensions / sizeof extensions[0];
  std::vector<std::string> folders;
  for (int user = 0; user < 5; ++user)
    for (int top = 0; top < 8; ++top)
      for (int sub = 0; sub < 50; ++sub)
        folders.push_back("\\Users\\user" + std::to_string(user) + "\\Folder" + std::to_string(top) + "\\Sub " +
                          std::to_string(sub));
  std::mt19937_64 random(2025);
  std::string name;
  store.Reserve(kRecords + 2 * qm::ResultStore::kGrowthStep);
  while (store.Count() < kRecords) {
    name = words[random() % 8];
    name += std::to_string(random() % 100'000);
    if (const char* extension = extensions[random() % kExtensions]; *extension != '\0') {
      name += '.';
      name += extension;
    }
    qm::FoundFileInput input;
    input.name = name;
    input.path = folders[random() % folders.size()];
    input.size = static_cast<std::int64_t>(random() % (1ull << (random() % 32)));
    input.start = 100 + random() % (volume_sectors - 200);
    input.condition = static_cast<std::uint8_t>(random() % 4);
    store.AddFoundFile(input);
  }
}

struct Stats {
  double min = 0, median = 0, max = 0;
};

Stats Summarise(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  return {values.front(), values[values.size() / 2], values.back()};
}

// The request the window makes for a file (its record without marks, its
// name, the scanned source).
qm::PreviewRequest RequestFor(qm::Session& session, std::uint32_t index) {
  qm::PreviewRequest request;
  const qm::FoundFile& record = session.scan.store.Record(index);
  request.record = qm::ThumbnailLoader::CopyWithoutMarks(record);
  request.name = session.scan.store.Text(record.name);
  request.from = *session.scan.FileData();
  return request;
}

template <typename Work>
Stats TimeAlone(int runs, Work work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto begin = Clock::now();
    work();
    times.push_back(Ms(Clock::now() - begin));
  }
  return Summarise(times);
}

void PrintAlone(const char* what, const Stats& stats) {
  std::printf("  %-46s min %7.1f  median %7.1f  max %7.1f ms\n", what, stats.min, stats.median, stats.max);
}

// The parts of a preview, each timed without the window (5 runs each).
void TimeParts(qm::Session& session, qm::PreviewPane& pane, std::uint32_t pdf, std::uint32_t jpeg,
               std::uint32_t text, std::uint32_t video, QSize pane_bound) {
  std::printf("\nWithout the window (5 runs each):\n");
  qm::PreviewBuilder builder;
  const qm::PreviewRequest pdf_request = RequestFor(session, pdf);
  const qm::PreviewRequest jpeg_request = RequestFor(session, jpeg);
  const qm::PreviewRequest text_request = RequestFor(session, text);
  PrintAlone("Build, REPORT.PDF", TimeAlone(5, [&] { builder.Build(pdf_request); }));
  PrintAlone("Build, PHOTO.JPG", TimeAlone(5, [&] { builder.Build(jpeg_request); }));
  PrintAlone("Build, NOTES.TXT", TimeAlone(5, [&] { builder.Build(text_request); }));
  const qm::PreviewContent video_content = builder.Build(RequestFor(session, video));
  const std::filesystem::path copies = session.state_dir;
  PrintAlone("copy for the player, VIDEO.AVI", TimeAlone(5, [&] {
               qm::MediaTempFile::Create(copies, "avi", video_content.data);
             }));

  // What Show does on the GUI thread with a built preview's texts: the
  // pane's own text and hex panes filled (each then empty again).
  for (const auto& [what, request] : {std::pair{"REPORT.PDF", &pdf_request}, std::pair{"PHOTO.JPG", &jpeg_request},
                                      std::pair{"NOTES.TXT", &text_request}}) {
    const qm::PreviewContent content = builder.Build(*request);
    const QString text_pane = QString::fromLatin1(content.text.data(), static_cast<qsizetype>(content.text.size()));
    const QString hex_pane = QString::fromLatin1(content.hex.data(), static_cast<qsizetype>(content.hex.size()));
    char line[96];
    std::snprintf(line, sizeof line, "text pane set, %s (%lld chars)", what, static_cast<long long>(text_pane.size()));
    PrintAlone(line, TimeAlone(5, [&] {
                 pane.TextPane().setPlainText(text_pane);
                 pane.TextPane().clear();
               }));
    std::snprintf(line, sizeof line, "hex pane set, %s (%lld chars)", what, static_cast<long long>(hex_pane.size()));
    PrintAlone(line, TimeAlone(5, [&] {
                 pane.HexPane().setPlainText(hex_pane);
                 pane.HexPane().clear();
               }));
    if (request == &jpeg_request) {
      // The same digits as lines of 16 bytes: the editor lays out short
      // blocks as they come into view, not one block of 32,000 tabs.
      QString lines = hex_pane;
      for (qsizetype at = 48 * ((lines.size() - 1) / 48); at > 0; at -= 48) lines.insert(at, QLatin1Char('\n'));
      PrintAlone("hex pane set, PHOTO.JPG as lines of 16 bytes", TimeAlone(5, [&] {
                   pane.HexPane().setPlainText(lines);
                   pane.HexPane().clear();
                 }));
    }
  }

  // The read alone: the bytes the builder takes, copied into a buffer.
  std::vector<std::uint8_t> bytes;
  qm::FileDataOutcome outcome = qm::FileDataOutcome::NoData;
  std::uint64_t unreadable = 0;
  auto read = [&](const qm::PreviewRequest& request) {
    qm::FileReader reader(request.from);
    bytes.clear();
    const std::uint64_t wanted =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(std::int64_t{request.record.size}),
                                qm::PreviewBuilder::kMaxDataBytes);
    outcome = reader.Read(request.record, wanted, [&](std::span<const std::uint8_t> chunk) {
      bytes.insert(bytes.end(), chunk.begin(), chunk.end());
      return bytes.size() < wanted;
    });
    unreadable = reader.Unreadable().count;
  };
  PrintAlone("file read alone, REPORT.PDF", TimeAlone(5, [&] { read(pdf_request); }));
  std::printf("  (%zu bytes read, %llu sectors unreadable%s)\n", bytes.size(),
              static_cast<unsigned long long>(unreadable),
              outcome == qm::FileDataOutcome::NoData || outcome == qm::FileDataOutcome::Unsupported ? ", no data" : "");
  std::vector<std::uint8_t> pdf_bytes = bytes;
  pdf_bytes.resize(pdf_bytes.size() + qm::PreviewBuilder::kSlack, 0);
  const std::span<const std::uint8_t> pdf_data(pdf_bytes.data(), pdf_bytes.size() - qm::PreviewBuilder::kSlack);
  qm::PdfTextExtractor extractor;
  std::string extracted;
  PrintAlone("PDF text extraction alone", TimeAlone(5, [&] {
               extracted.clear();
               extractor.Extract(pdf_data, extracted);
             }));
  std::printf("  (%zu bytes of text extracted from %zu bytes)\n", extracted.size(), pdf_data.size());
  PrintAlone("file read alone, PHOTO.JPG", TimeAlone(5, [&] { read(jpeg_request); }));
  const std::vector<std::uint8_t> jpeg_bytes = bytes;
  const auto file_size = static_cast<std::uint64_t>(std::int64_t{jpeg_request.record.size});
  for (const QSize bound : {pane_bound, QSize(1920, 1080), QSize(3840, 2160)}) {
    QImage decoded;
    const Stats stats =
        TimeAlone(5, [&] { decoded = qm::DecodePicture(jpeg_bytes, file_size, QByteArray("jpg"), bound); });
    char what[96];
    std::snprintf(what, sizeof what, "decode alone, bound %dx%d -> %dx%d", bound.width(), bound.height(),
                  decoded.width(), decoded.height());
    PrintAlone(what, stats);
  }
}

// Notes the paints of the preview pane and its children, and the arrival
// of a built preview from the worker.
class PanePaints : public QObject {
 public:
  explicit PanePaints(QWidget& pane) : pane_(pane) {}
  bool painted = false;
  // When the worker's finished preview reached the pane (a queued call).
  std::optional<Clock::time_point> arrived;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MetaCall && watched == &pane_ && !arrived) arrived = Clock::now();
    if (event->type() == QEvent::Paint && watched->isWidgetType()) {
      auto* widget = static_cast<QWidget*>(watched);
      if (widget == &pane_ || pane_.isAncestorOf(widget)) painted = true;
    }
    return false;
  }

 private:
  QWidget& pane_;
};

const char* KindName(qm::PreviewKind kind) {
  switch (kind) {
    case qm::PreviewKind::Picture: return "picture";
    case qm::PreviewKind::PlainText: return "text";
    case qm::PreviewKind::Pdf: return "PDF";
    case qm::PreviewKind::PdfWithoutText: return "PDF without text";
    case qm::PreviewKind::Suspended: return "suspended";
    case qm::PreviewKind::NotAvailable: return "not available";
    default: return "other";
  }
}

struct FocusTarget {
  FocusTarget(const char* what, std::int64_t index) : name(what), file(index) {}
  const char* name;
  std::int64_t file;
  std::vector<double> focus_call, built, shown, drawn;
  double longest_gap = 0;
  qm::PreviewKind kind = qm::PreviewKind::Nothing;
};

// Focuses each target's row in turn, `rounds` times, and notes the time of
// the focus call itself, to previewShown and to the end of the next paint
// of the pane, and the GUI thread's longest gap (a 1 ms timer) meanwhile.
bool FocusRounds(qm::MainWindow& window, std::vector<FocusTarget>& targets, int rounds) {
  qm::PreviewPane& pane = window.Preview();
  QTableView& list = window.List();
  qm::ResultListModel& model = window.Model();
  PanePaints paints(pane);
  qApp->installEventFilter(&paints);
  qint64 shown_file = -1;
  const QMetaObject::Connection shown_connection = QObject::connect(
      &pane, &qm::PreviewPane::previewShown, [&shown_file](qint64 file) { shown_file = file; });
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  ticker.setInterval(1);
  Clock::time_point last_tick = Clock::now();
  double longest_gap = 0;
  bool watching = false;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const auto now = Clock::now();
    if (watching) longest_gap = std::max(longest_gap, Ms(now - last_tick));
    last_tick = now;
  });
  ticker.start();
  bool ok = true;
  for (int round = 0; round < rounds && ok; ++round) {
    for (FocusTarget& target : targets) {
      const QModelIndex cell = model.index(model.RowOf(static_cast<std::uint32_t>(target.file)), qm::kNameColumn);
      list.scrollTo(cell);
      QApplication::processEvents();
      shown_file = -1;
      paints.arrived.reset();
      longest_gap = 0;
      last_tick = Clock::now();
      watching = true;
      const auto begin = Clock::now();
      list.setCurrentIndex(cell);
      const auto called = Clock::now();
      while (shown_file != target.file && Clock::now() - begin < std::chrono::seconds(30))
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
      const auto shown = Clock::now();
      paints.painted = false;
      while (!paints.painted && Clock::now() - shown < std::chrono::seconds(5))
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
      const auto drawn = Clock::now();
      watching = false;
      if (shown_file != target.file) {
        std::printf("%s: no preview within 30 s\n", target.name);
        ok = false;
        break;
      }
      target.focus_call.push_back(Ms(called - begin));
      target.built.push_back(paints.arrived ? Ms(*paints.arrived - begin) : 0);
      target.shown.push_back(Ms(shown - begin));
      target.drawn.push_back(Ms(drawn - begin));
      target.longest_gap = std::max(target.longest_gap, longest_gap);
      target.kind = pane.State().kind;
    }
  }
  ticker.stop();
  QObject::disconnect(shown_connection);
  qApp->removeEventFilter(&paints);
  return ok;
}

// Focuses the video `rounds` times, with the text file between, and prints
// the medians from the focus to the preview shown, to the player playing
// and to the first frame, and of the focus that closes the player.
bool MediaRounds(qm::MainWindow& window, std::int64_t video, std::int64_t text, int rounds) {
  qm::PreviewPane& pane = window.Preview();
  QTableView& list = window.List();
  qm::ResultListModel& model = window.Model();
  auto focus = [&](std::int64_t file) {
    const QModelIndex cell = model.index(model.RowOf(static_cast<std::uint32_t>(file)), qm::kNameColumn);
    list.scrollTo(cell);
    QApplication::processEvents();
    list.setCurrentIndex(cell);
  };
  auto wait_for = [](auto done) {
    const auto begin = Clock::now();
    while (!done() && Clock::now() - begin < std::chrono::seconds(30))
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return done();
  };
  std::vector<double> shown, playing, frame, closing;
  for (int round = 0; round < rounds; ++round) {
    const auto begin = Clock::now();
    focus(video);
    if (!wait_for([&] { return !pane.State().busy && pane.State().focused_file == video; })) return false;
    shown.push_back(Ms(Clock::now() - begin));
    if (!wait_for([&] { return pane.Player().State() == qm::MediaState::Playing; })) return false;
    playing.push_back(Ms(Clock::now() - begin));
    if (!wait_for([&] { return !pane.Media().Frame().isNull(); })) {
      std::printf("VIDEO.AVI: no frame within 30 s\n");
      return false;
    }
    frame.push_back(Ms(Clock::now() - begin));
    const auto close_begin = Clock::now();
    focus(text);
    closing.push_back(Ms(Clock::now() - close_begin));
    if (!wait_for([&] { return !pane.State().busy && pane.State().focused_file == text; })) return false;
  }
  std::printf("\nVIDEO.AVI, %d rounds: medians from the focus: preview shown %.1f ms, playing %.1f ms, "
              "first frame %.1f ms; the next focus closing the player %.1f ms\n",
              rounds, Summarise(shown).median, Summarise(playing).median, Summarise(frame).median,
              Summarise(closing).median);
  return true;
}

// Median times from the focus: the focus call's return, the worker's
// preview arriving on the GUI thread, previewShown, the pane drawn (with
// its min and max), and the longest GUI gap.
void PrintRounds(const std::vector<FocusTarget>& targets) {
  std::printf("  %-11s %-8s %7s %7s %7s  %-22s %s\n", "file", "kind", "focus", "built", "shown",
              "drawn min/median/max", "longest GUI gap");
  for (const FocusTarget& target : targets) {
    const Stats drawn = Summarise(target.drawn);
    std::printf("  %-11s %-8s %7.1f %7.1f %7.1f  %6.1f %6.1f %6.1f    %6.1f ms%s\n", target.name, KindName(target.kind),
                Summarise(target.focus_call).median, Summarise(target.built).median, Summarise(target.shown).median,
                drawn.min, drawn.median, drawn.max, target.longest_gap, drawn.median > kGoalMs ? "  over the goal" : "");
  }
}

// The image to scan, Fast, and no tips to close.
class BenchChoosers : public qm::DialogChoosers {
 public:
  QString image;
  QString ImageToOpen(QWidget*) override { return image; }
  std::optional<qm::ScanType> ScanTypeIn(qm::FileScanOptionsDialog&) override { return qm::ScanType::Fast; }
  bool OpenTip(qm::TipTable&, const qm::TipOffer&, QWidget*) override { return false; }
};

}  // namespace

// Usage: bench_preview_ui [IMAGE]: an image made by an earlier run (kept
// with QUILLMEND_KEEP_IMAGE=1) saves the minute of making one.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir files, state, config;
  std::string image = argc > 1 ? argv[1] : "";
  if (image.empty()) {
    files.setAutoRemove(qEnvironmentVariableIsEmpty("QUILLMEND_KEEP_IMAGE"));
    std::printf("Making the FAT32 image (96 MB) in %s:\n", qPrintable(files.path()));
    const auto made = Clock::now();
    image = MakeImage(files.path());
    if (image.empty()) {
      std::printf("could not make the image: mkfs.fat, mtools, qpdf, ImageMagick, python3 and ffmpeg are needed\n");
      return 1;
    }
    std::printf("  made in %.1f s\n", Ms(Clock::now() - made) / 1000);
  }

  qm::Session session(state.path().toStdString(), config.path().toStdString());
  session.front_end.answer_questions = [](const qm::Question& question) {
    return qm::Answer{qm::SafeReply(question.buttons), {}};
  };
  session.front_end.see_messages = [](const qm::Message&) {};
  BenchChoosers choosers;
  choosers.image = QString::fromStdString(image);
  qm::MainWindow window(session, &choosers);
  window.resize(1400, 900);
  window.show();
  QApplication::processEvents();

  window.OpenImageButton().click();
  bool ended = false;
  QObject::connect(&window, &qm::MainWindow::operationEnded, [&ended] { ended = true; });
  window.ScanButton().click();
  const auto scan_begin = Clock::now();
  while (!ended && Clock::now() - scan_begin < std::chrono::minutes(2))
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  if (!ended) {
    std::printf("the scan did not end\n");
    return 1;
  }
  QApplication::processEvents();
  qm::ResultStore& store = session.scan.store;
  std::int64_t pdf = -1, jpeg = -1, text = -1, video = -1;
  for (std::uint32_t i = 0; i < store.Count(); ++i) {
    // A deleted entry's first character is gone.
    const std::string name = store.Text(store.Record(i).name);
    if (name.ends_with("EPORT.PDF")) pdf = i;
    if (name.ends_with("HOTO.JPG")) jpeg = i;
    if (name.ends_with("OTES.TXT")) text = i;
    if (name.ends_with("IDEO.AVI")) video = i;
  }
  std::printf("Fast scan: %u files in %.0f ms\n", store.Count(), Ms(Clock::now() - scan_begin));
  if (pdf < 0 || jpeg < 0 || text < 0 || video < 0) {
    std::printf("the scan did not find REPORT.PDF, PHOTO.JPG, NOTES.TXT and VIDEO.AVI\n");
    return 1;
  }

  std::vector<FocusTarget> small_targets = {{"REPORT.PDF", pdf}, {"PHOTO.JPG", jpeg}, {"NOTES.TXT", text}};
  if (!FocusRounds(window, small_targets, 5)) return 1;
  const std::uint32_t scanned = store.Count();

  // A million records: added on the GUI thread with no job running, under
  // the catalogue lock the window's trees read under, then the views catch
  // up as at a scan's end (the list refresh, the housekeeping's tree sync).
  const auto grow_begin = Clock::now();
  {
    std::lock_guard hold(window.Results().CataloguesLock());
    GrowStore(store, session.scan.VolumeSectors());
  }
  const double grow_ms = Ms(Clock::now() - grow_begin);
  const auto refresh_begin = Clock::now();
  window.Model().Refresh();
  window.Results().RefreshListScope();
  const double refresh_ms = Ms(Clock::now() - refresh_begin);
  const auto settle = Clock::now();
  while (Clock::now() - settle < std::chrono::milliseconds(1000)) QApplication::processEvents(QEventLoop::AllEvents, 50);
  std::printf("Store grown to %u records in %.0f ms; list refresh %.0f ms; the list shows %d rows\n", store.Count(),
              grow_ms, refresh_ms, window.Model().rowCount());

  qm::PreviewPane& pane = window.Preview();
  const QScreen* screen = pane.screen();
  const QSize pane_bound =
      (screen ? screen->size() : QSize(1920, 1080)).expandedTo(pane.ShownPage()->size()) * pane.devicePixelRatioF();
  std::printf("Pane %dx%d, screen %dx%d: pictures are decoded within %dx%d\n", pane.width(), pane.height(),
              screen ? screen->size().width() : 0, screen ? screen->size().height() : 0, pane_bound.width(),
              pane_bound.height());

  std::vector<FocusTarget> targets = {{"REPORT.PDF", pdf}, {"PHOTO.JPG", jpeg}, {"NOTES.TXT", text}};
  if (!FocusRounds(window, targets, kRounds)) return 1;
  std::printf("\nFocus to preview, %d rounds over a store of %u records (goal: under %.0f ms):\n", kRounds,
              store.Count(), kGoalMs);
  PrintRounds(targets);
  std::printf("\nThe same over the scan's %u records alone, for comparison, 5 rounds:\n", scanned);
  PrintRounds(small_targets);

  if (!MediaRounds(window, video, text, 10)) return 1;

  TimeParts(session, pane, static_cast<std::uint32_t>(pdf), static_cast<std::uint32_t>(jpeg),
            static_cast<std::uint32_t>(text), static_cast<std::uint32_t>(video), pane_bound);
  return 0;
}
