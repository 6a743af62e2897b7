#pragma once
// Builds the preview of one found file: reads the first bytes of its data
// through the engine's file reader (the bytes a recovery would write),
// chooses the kind of preview from its name and then from its data, and
// fills the text and hex panes, the grid or the extracted text. The picture
// itself is decoded by the window that shows it. Runs on a worker; one
// builder serves one preview at a time and keeps its buffers for the next.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "preview/pdf_text.h"
#include "preview/preview_grid.h"
#include "preview/preview_kind.h"
#include "preview/spreadsheet_cells.h"
#include "scan/file_data.h"
#include "scan/found_file.h"

namespace qm {

struct PreviewRequest {
  FoundFile record{};  // a copy: the store may change while the preview is built
  std::string name;    // the file's name
  FileDataSource from;
  int pane_width = 400;  // the grids' column widths follow it
  // Set by another thread to give up reading: the source is about to go.
  const std::atomic<bool>* stop = nullptr;
};

struct PreviewContent {
  PreviewKind kind = PreviewKind::Nothing;
  // What the preview asks of the tab in automatic mode.
  TabChoice tab = TabChoice::Keep;
  // The file was longer than the bytes read.
  bool truncated = false;
  std::string text;  // the text pane
  std::string hex;   // the hex pane
  PreviewGrid grid;  // kinds with a grid
  // The bytes read, for the picture decoder or the media player (set for
  // those kinds); valid until the next Build.
  std::span<const std::uint8_t> data;
  std::uint64_t data_length = 0;
};

class PreviewBuilder {
 public:
  // The most of a file a preview reads.
  static constexpr std::uint64_t kMaxDataBytes = 21'504'000;
  // Zeros kept behind the data read.
  static constexpr std::size_t kSlack = 64 * 1024;

  PreviewBuilder();
  ~PreviewBuilder();
  PreviewBuilder(const PreviewBuilder&) = delete;
  PreviewBuilder& operator=(const PreviewBuilder&) = delete;

  // The preview of the request's file; the text panes' texts for a kind
  // that shows a message are set too.
  PreviewContent Build(const PreviewRequest& request);

  // The content of a preview that was suspended while a scan has not
  // settled where the files' data lies.
  static PreviewContent Suspended();

 private:
  // Reads at most kMaxDataBytes; false when nothing could be read.
  bool ReadData(const PreviewRequest& request, PreviewContent& content);
  void ExtractDocumentText(const PreviewRequest& request, PreviewContent& content);

  std::vector<std::uint8_t> data_;
  std::size_t length_ = 0;
  std::unique_ptr<FileReader> reader_;
  PdfTextExtractor pdf_;
  SpreadsheetReader spreadsheet_;
};

}  // namespace qm
