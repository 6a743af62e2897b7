#include "preview/preview_builder.h"

#include <algorithm>
#include <cstring>

#include "preview/archive_listing.h"
#include "preview/csv_fields.h"
#include "preview/preview_texts.h"
#include "preview/rtf_text.h"
#include "preview/word_text.h"

namespace qm {
namespace {

// The span borrows the string's memory. A temporary passed here lives until the whole call
// expression has ended, long enough for PlainPaneText to copy from it.
std::span<const std::uint8_t> AsBytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void ShowMessage(PreviewContent& content, PreviewKind kind) {
  content.kind = kind;
  content.text = PaneExplanation(kind, content.truncated);
  content.hex = content.text;
}

}  // namespace

PreviewBuilder::PreviewBuilder() = default;
PreviewBuilder::~PreviewBuilder() = default;

PreviewContent PreviewBuilder::Suspended() {
  PreviewContent content;
  ShowMessage(content, PreviewKind::Suspended);
  content.tab = TabChoice::Image;
  return content;
}

// Clearing length_ first means that a file without a size leaves no bytes of the previous one in
// view.
bool PreviewBuilder::ReadData(const PreviewRequest& request, PreviewContent& content) {
  length_ = 0;
  const std::int64_t size = request.record.size;
  if (size <= 0) return false;
  const std::uint64_t wanted = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), kMaxDataBytes);
  content.truncated = static_cast<std::uint64_t>(size) > kMaxDataBytes;
  // The buffer only grows, and the slack is added to the wanted size so that the zeros written
  // below fit even when every wanted byte arrives.
  if (data_.size() < wanted + kSlack) data_.resize(wanted + kSlack);
  if (!reader_)
    reader_ = std::make_unique<FileReader>(request.from);
  else
    reader_->SetSource(request.from);
  // The callback copies no more than is still wanted: with 100 bytes left and a chunk of 4096, it
  // takes 100 and returns false to end the read. A stop request is looked at once the chunk is
  // copied.
  const FileDataOutcome outcome = reader_->Read(request.record, wanted, [&](std::span<const std::uint8_t> chunk) {
    const std::size_t taken = std::min<std::size_t>(wanted - length_, chunk.size());
    std::memcpy(data_.data() + length_, chunk.data(), taken);
    length_ += taken;
    return length_ < wanted && !(request.stop && request.stop->load());
  });
  // Sectors that could not be read came back as zeros: the data is damaged,
  // and a preview of it would pass zeros off as the file's content.
  if (outcome == FileDataOutcome::NoData || outcome == FileDataOutcome::Unsupported ||
      reader_->Unreadable().count > 0)
    length_ = 0;
  // The reused buffer may still hold an earlier, longer file past length_, so the zeros have to be
  // written again after each read.
  std::fill(data_.begin() + static_cast<std::ptrdiff_t>(length_),
            data_.begin() + static_cast<std::ptrdiff_t>(length_ + kSlack), std::uint8_t{0});
  content.data_length = length_;
  return length_ > 0;
}

PreviewContent PreviewBuilder::Build(const PreviewRequest& request) {
  PreviewContent content;
  content.kind = KindByExtension(request.name);
  if (!ReadData(request, content)) {
    ShowMessage(content, PreviewKind::NotAvailable);
    content.tab = TabChoice::Image;
    return content;
  }
  const std::span<const std::uint8_t> data(data_.data(), length_);
  TabChoice by_signature = TabChoice::Keep;
  content.kind = KindBySignature(content.kind, data, static_cast<std::uint64_t>(std::int64_t{request.record.size}),
                                 by_signature);
  if (content.kind == PreviewKind::Picture || content.kind == PreviewKind::Media) content.data = data;
  content.hex = HexPaneText(data);
  content.text = RawPaneText(data);
  content.tab = DefaultTab(content.kind, true);
  ExtractDocumentText(request, content);
  return content;
}

void PreviewBuilder::ExtractDocumentText(const PreviewRequest& request, PreviewContent& content) {
  const std::span<const std::uint8_t> data(data_.data(), length_);
  const int width = request.pane_width;
  switch (content.kind) {
    case PreviewKind::WordTemplate:
      content.kind = PreviewKind::PlainText;
      content.text = PlainPaneText(AsBytes(WordTemplateText(data)));
      return;
    case PreviewKind::WordDocument: {
      const WordText word = WordDocumentText(data, request.from.bytes_per_sector);
      content.kind = word.kind;
      if (word.kind == PreviewKind::WordProtected) {
        ShowMessage(content, word.kind);
        content.tab = TabChoice::Image;
      } else if (word.kind == PreviewKind::PlainText) {
        content.text = PlainPaneText(AsBytes(word.text));
      }
      return;
    }
    case PreviewKind::Pdf: {
      std::string text;
      content.kind = pdf_.Extract(data, text);
      if (content.kind == PreviewKind::PlainText)
        content.text = PlainPaneText(AsBytes(text));
      else if (content.kind == PreviewKind::PdfWithoutText)
        content.tab = TabChoice::Image;
      return;
    }
    case PreviewKind::SpreadsheetGrid:
      content.kind = spreadsheet_.Read(data, request.from.bytes_per_sector, content.grid);
      if (content.kind == PreviewKind::SpreadsheetProtected)
        ShowMessage(content, content.kind);
      else if (content.kind == PreviewKind::NotAvailable)
        content.tab = TabChoice::Text;
      return;
    case PreviewKind::CsvGrid:
      ReadCsvGrid(data, width, content.grid);
      return;
    case PreviewKind::ZipListing:
    case PreviewKind::CabListing:
      content.kind = content.kind == PreviewKind::ZipListing ? ZipListing(data, width, content.grid)
                                                             : CabListing(data, width, content.grid);
      content.tab = content.kind == PreviewKind::NotAvailable ? TabChoice::Text : TabChoice::Image;
      return;
    case PreviewKind::PlainText:
      content.text = PlainPaneText(data);
      return;
    case PreviewKind::RichText:
      content.text = RtfText(data, kTextPaneChars);
      return;
    default:
      return;
  }
}

}  // namespace qm
