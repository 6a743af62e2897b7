// Previews built from a real scan: a FAT12 floppy made by mkfs.fat and
// mtools, holding files whose names and contents disagree, read back
// through the engine's file reader as recovery would read them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "disk/medium.h"
#include "preview/preview_builder.h"
#include "preview/preview_texts.h"
#include "scan/carving/carve_samples.h"
#include "session/scan_session.h"
#include "support/compound_file_writer.h"
#include "support/fixtures.h"
#include "support/scripted_front_end.h"
#include "support/temp_dir.h"

namespace qm {
namespace {

// A Word document: a compound file whose WordDocument stream begins with
// the file information block (EC A5) and holds its text 1,024 bytes on.
std::vector<std::uint8_t> WordFile(const std::string& text) {
  // The rest of the stream stays zero, so zeros follow the text. The copy does not check its room:
  // the text may be at most 8192 - 1024 = 7168 bytes long.
  std::vector<std::uint8_t> stream(8192, 0);
  stream[0] = 0xEC;
  stream[1] = 0xA5;
  std::copy(text.begin(), text.end(), stream.begin() + 1024);
  return test::WriteCompoundFile({{"WordDocument", stream}});
}

// The floppy image is made once and shared by the tests; the session that opens and scans it is
// new for each test, so what one test does to its store does not reach the next.
class PreviewBuilderTest : public ::testing::Test {
 protected:
  // A sample that comes out empty, as when its tool is not installed, leaves the image empty, and
  // SetUp then skips the tests instead of failing them.
  static void SetUpTestSuite() {
    test::TempDir made;
    const auto write = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
      return !bytes.empty() && !made.WriteFile(name, bytes).empty();
    };
    const std::vector<std::uint8_t> pdf = test::PdfFile("--compress-streams=y");
    const std::vector<std::uint8_t> jpeg = test::JpegFile("-restart 1");
    const std::vector<std::uint8_t> png = test::PictureFile("40x30", "p.png");
    if (!write("hello.pdf", pdf) || !write("photo.jpg", jpeg) || !write("pic.png", png) ||
        !write("report.doc", WordFile("Minutes of the meeting")) || !write("other.dat", WordFile("Not Word"))) {
      image() = {};
      return;
    }
    // Must come after the check above: an empty vector has no 64 bytes to take off its end. What
    // is lost is the file's tail with its end marker.
    std::vector<std::uint8_t> cut(jpeg.begin(), jpeg.end() - 64);
    write("cut.jpg", cut);
    const std::string dir = made.path().string();
    // Five digits and a newline make 6 bytes a line, so 10,000 lines are exactly the 60,000 bytes
    // that head lets through. NOTES.TXT is copied first, onto an empty disk, so its clusters
    // follow one another; the unreadable-sector test relies on that.
    image() = test::MakeFat12Image(
        "cd '" + dir + "' && seq -w 1 10000 | head -c 60000 > notes.txt && "
        "mcopy -i \"$IMG\" notes.txt ::NOTES.TXT && mcopy -i \"$IMG\" hello.pdf ::HELLO.JPG && "
        "mcopy -i \"$IMG\" report.doc ::REPORT.DOC && mcopy -i \"$IMG\" other.dat ::OTHER.DAT && "
        "mcopy -i \"$IMG\" pic.png ::PIC.DAT && mcopy -i \"$IMG\" photo.jpg ::PHOTO.DAT && "
        "mcopy -i \"$IMG\" cut.jpg ::CUT.DAT");
  }
  static std::vector<std::uint8_t>& image() {
    static std::vector<std::uint8_t> bytes;
    return bytes;
  }

  // A skip or a failed ASSERT here keeps the test's body from running, so the tests can count on a
  // finished scan.
  void SetUp() override {
    if (image().empty()) GTEST_SKIP() << "mkfs.fat, mtools, qpdf, cjpeg and ImageMagick are needed";
    const std::string path = files_.WriteFile("floppy.img", image());
    ASSERT_EQ(session_.OpenForScan(path, ScanSettings{}).outcome, OpenOutcome::Opened);
    JobContext context = session_.Context();
    ASSERT_EQ(session_.ScanJob("floppy").run(context), JobEnd::Completed);
  }

  // Goes through the whole store, so the last record of that name would win. A name that is not
  // found is reported as a failure, but Build still runs, with a default record.
  PreviewContent Preview(const std::string& name) {
    PreviewRequest request;
    for (std::uint32_t i = 0; i < session_.store.Count(); ++i) {
      const FoundFile& record = session_.store.Record(i);
      if (session_.store.Text(record.name) == name) {
        request.record = record;
        request.name = name;
      }
    }
    EXPECT_FALSE(request.name.empty()) << name;
    request.from = *session_.FileData();
    return builder_.Build(request);
  }

  test::TempDir state_;
  test::TempDir files_;
  test::ScriptedFrontEnd front_end_;
  // Must stay below front_end_ and state_: members are built in the order they are declared, and
  // this one takes both. It is also destroyed before them.
  ScanSession session_{front_end_, state_.path()};
  PreviewBuilder builder_;
};

TEST_F(PreviewBuilderTest, TextPanesKeepToTheirLimits) {
  const PreviewContent text = Preview("NOTES.TXT");
  EXPECT_EQ(text.kind, PreviewKind::PlainText);
  EXPECT_EQ(text.tab, TabChoice::Text);
  // The length is the whole file's, although the panes hold less of it.
  EXPECT_EQ(text.data_length, 60000u);
  ASSERT_EQ(text.text.size(), kTextPaneChars);
  EXPECT_EQ(text.text.substr(0, 12), "00001\n00002\n");
  // A tab and two digits for each of the first 32,000 bytes.
  ASSERT_EQ(text.hex.size(), 3 * kHexPaneBytes);
  // The file begins with the character 0, which is byte 0x30.
  EXPECT_EQ(text.hex.substr(0, 9), "\t30\t30\t30");
  // Stays false although the hex pane covers 32,000 of the 60,000 bytes: the panes' own limits do
  // not count as truncation.
  EXPECT_FALSE(text.truncated);
}

TEST_F(PreviewBuilderTest, TheDataDecidesWhereItsNameMisleads) {
  const PreviewContent pdf = Preview("HELLO.JPG");
  // The kind reported is that of the extracted text, not Pdf.
  EXPECT_EQ(pdf.kind, PreviewKind::PlainText);
  EXPECT_NE(pdf.text.find("Hello"), std::string::npos) << pdf.text;

  const PreviewContent word = Preview("REPORT.DOC");
  EXPECT_EQ(word.kind, PreviewKind::PlainText);
  // Exact equality also shows that none of the zeros after the text come along.
  EXPECT_EQ(word.text, "Minutes of the meeting");
  // The same compound file under another name is no Word document.
  const PreviewContent other = Preview("OTHER.DAT");
  EXPECT_EQ(other.kind, PreviewKind::None);
  EXPECT_EQ(other.tab, TabChoice::Text);
  // Raw bytes are shown instead, as many as the file has or the limit allows, whichever is less.
  EXPECT_EQ(other.text.size(), std::min<std::size_t>(other.data_length, kRawTextBytes));

  const PreviewContent png = Preview("PIC.DAT");
  EXPECT_EQ(png.kind, PreviewKind::Picture);
  EXPECT_EQ(png.data.size(), png.data_length);
  EXPECT_EQ(Preview("PHOTO.DAT").kind, PreviewKind::Picture);
  const PreviewContent cut = Preview("CUT.DAT");
  EXPECT_EQ(cut.kind, PreviewKind::NotAvailable);
  // A picture that fails its check hands over no bytes, so there is nothing to try decoding.
  EXPECT_TRUE(cut.data.empty());
}

TEST_F(PreviewBuilderTest, AFileWithoutDataSaysSoInBothPanes) {
  PreviewRequest request;
  request.record = session_.store.Record(0);
  // Changes the request's copy, not the record in the store. With size 0 the name's .TXT no longer
  // matters.
  request.record.size = 0;
  request.name = "EMPTY.TXT";
  request.from = *session_.FileData();
  const PreviewContent empty = builder_.Build(request);
  EXPECT_EQ(empty.kind, PreviewKind::NotAvailable);
  EXPECT_EQ(empty.tab, TabChoice::Image);
  EXPECT_EQ(empty.text, "\r\n\r\nPreview Not Available\r\nFile data may be corrupted.");
  EXPECT_EQ(empty.hex, empty.text);
}

// A sector of the file that cannot be read: the preview says the data may be
// damaged instead of showing zeros as the file's content.
TEST_F(PreviewBuilderTest, AnUnreadableSectorMakesThePreviewUnavailable) {
  const std::string start = "00001\n00002\n";
  const auto found = std::search(image().begin(), image().end(), start.begin(), start.end());
  ASSERT_NE(found, image().end());
  // The search gives the file's first byte, which lies at a sector's start; 8192 is 16 sectors of
  // 512, so the failing range is exactly one sector, inside the part the panes would show.
  const std::uint64_t offset = static_cast<std::uint64_t>(found - image().begin()) + 8192;
  test::TempDir state;
  // The opener ignores path and access mode and serves the shared image from memory, so the name
  // given to OpenForScan below need not exist. The separate state directory keeps this session
  // apart from the fixture's.
  ScanSession failing(front_end_, state.path(), [offset](const std::string&, Access) {
    auto medium = std::make_unique<MemoryMedium>(image());
    medium->FailReads(offset, 512, EIO);
    return OpenedMedium{std::move(medium), 0};
  });
  ASSERT_EQ(failing.OpenForScan("floppy.img", ScanSettings{}).outcome, OpenOutcome::Opened);
  JobContext context = failing.Context();
  // The scan still completes, because the bad sector holds file content and not the FAT or the
  // directory.
  ASSERT_EQ(failing.ScanJob("floppy").run(context), JobEnd::Completed);
  PreviewRequest request;
  for (std::uint32_t i = 0; i < failing.store.Count(); ++i)
    if (std::string(failing.store.Text(failing.store.Record(i).name)) == "NOTES.TXT")
      request.record = failing.store.Record(i);
  request.name = "NOTES.TXT";
  request.from = *failing.FileData();
  // The fixture's own builder is used on purpose: the last check needs one that has just met a
  // read error.
  const PreviewContent damaged = builder_.Build(request);
  EXPECT_EQ(damaged.kind, PreviewKind::NotAvailable);
  EXPECT_EQ(damaged.text, "\r\n\r\nPreview Not Available\r\nFile data may be corrupted.");
  // The builder goes on with the next file as before.
  EXPECT_EQ(Preview("NOTES.TXT").kind, PreviewKind::PlainText);
}

}  // namespace
}  // namespace qm
