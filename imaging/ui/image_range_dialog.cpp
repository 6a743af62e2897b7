/*
 * Asks whether to image the whole drive or a run of its sectors, and whether to compress. The
 * constructor fills the fields from an earlier choice or from the defaults, then connects them so
 * that changes to the sector boxes lead to FollowEdits, which recomputes the size in the label and
 * the state of the Reset button. Nothing is stored while the user edits: Ok alone reads the fields
 * into choice_, so Choice() means something only after the dialog was accepted.
 */
#include "imaging/ui/image_range_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/front_end.h"
#include "common/text.h"
#include "common/ui/qt_text.h"
#include "common/ui/dialog_buttons.h"
#include "common/ui/sector_range_fields.h"

namespace qm {

QString ImageRangeDialog::SourceLabel(const QString& source_text, std::uint64_t sectors,
                                      std::uint32_t bytes_per_sector) {
  // The drive list's size in brackets gives way to the size of the range.
  const qsizetype bracket = source_text.indexOf(QLatin1Char('('));
  // "Disk 1 (7.45 GB) /dev/sdb" becomes "Disk 1 ", dropping the path along with the size. A text
  // without a bracket gets a space added, so both forms meet the new bracket alike.
  const QString name = bracket >= 0 ? source_text.left(bracket) : source_text + QLatin1Char(' ');
  // The cast comes before the multiplication, so a huge sector count can't overflow an integer.
  const QString size = FromUtf8(FormatSize(static_cast<double>(sectors) * bytes_per_sector));
  return tr("Drive selected for imaging: %1(%2)").arg(name, size);
}

ImageRangeDialog::ImageRangeDialog(const QString& source_text, std::uint32_t bytes_per_sector,
                                   const std::vector<PartitionEntry>& partitions,
                                   const std::optional<ImageRangeChoice>& earlier, FrontEnd& front_end,
                                   QWidget* parent)
    : QDialog(parent), source_text_(source_text), bytes_per_sector_(bytes_per_sector), front_end_(front_end) {
  setWindowTitle(tr("Manual Settings - creating Drive Image"));
  label_ = new QLabel;
  label_->setWordWrap(true);
  whole_ = new QRadioButton(tr("Select the &complete logical or physical drive"));
  part_ = new QRadioButton(tr("Select the &partition sector range to image"));
  range_ = new SectorRangeFields(SectorRangeChoices(partitions), this);
  compress_ = new QCheckBox(tr("Co&mpress Disk Image"));
  const RangeButtons buttons = MakeRangeButtons(this, tr("Reset sector range"), QStringLiteral("imaging.html#range"));
  ok_ = buttons.ok;
  cancel_ = buttons.cancel;
  reset_ = buttons.reset;

  auto* form = new QFormLayout;
  form->addRow(tr("&Start Sector"), &range_->StartBox());
  form->addRow(tr("&Last Sector"), &range_->LastBox());
  form->addRow(tr("&Auto Settings"), &range_->AutoSettingsBox());
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label_);
  layout->addWidget(whole_);
  layout->addWidget(part_);
  layout->addLayout(form);
  layout->addWidget(compress_);
  layout->addLayout(buttons.row);
  // Tab order can only link widgets of one window, so this has to follow the layouts, which give
  // the widgets their parent.
  QWidget* order[] = {whole_, part_, &range_->StartBox(), &range_->LastBox(), &range_->AutoSettingsBox(),
                      compress_, ok_, cancel_, reset_, buttons.help};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  if (earlier && earlier->range) {
    range_->ShowRange(earlier->range->start, earlier->range->last);
    range_->ShowChoice(earlier->partition_choice);
    part_->setChecked(true);
    compress_->setChecked(earlier->compress);
  } else {
    // An earlier whole-drive choice lands here too, as its range is empty; only its compress
    // setting carries over.
    range_->ShowDefaults();
    whole_->setChecked(true);
    compress_->setChecked(earlier && earlier->compress);
    range_->SetEnabled(false);
  }
  // Connected after the fields are filled, so the starting values trigger no handlers; the closing
  // FollowEdits call brings the label and Reset up to date once.
  connect(whole_, &QRadioButton::clicked, this, &ImageRangeDialog::ShowWholeDrive);
  connect(part_, &QRadioButton::clicked, this, [this] { range_->SetEnabled(true); });
  connect(range_, &SectorRangeFields::edited, this, &ImageRangeDialog::FollowEdits);
  for (QLineEdit* box : {&range_->StartBox(), &range_->LastBox()})
    connect(box, &QLineEdit::textChanged, this, &ImageRangeDialog::FollowEdits);
  connect(ok_, &QPushButton::clicked, this, &ImageRangeDialog::Ok);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(reset_, &QPushButton::clicked, this, &ImageRangeDialog::Reset);
  FollowEdits();
}

void ImageRangeDialog::ShowWholeDrive() {
  range_->SetEnabled(false);
  range_->ShowDefaults();
  FollowEdits();
}

void ImageRangeDialog::FollowEdits() {
  // Text that isn't a number reads as 0. Sectors 63 to 2047 count as 1985; a last sector below the
  // start shows size 0 instead of wrapping round.
  const std::uint64_t start = range_->StartBox().text().toULongLong();
  const std::uint64_t last = range_->LastBox().text().toULongLong();
  // The last sector is imaged too.
  label_->setText(SourceLabel(source_text_, last >= start ? last - start + 1 : 0, bytes_per_sector_));
  reset_->setEnabled(!range_->AtDefaults());
}

void ImageRangeDialog::Reset() {
  range_->ShowDefaults();
  // Showing the defaults disables Reset, so the focus moves to OK, where Enter accepts.
  ok_->setDefault(true);
  ok_->setFocus();
  FollowEdits();
}

void ImageRangeDialog::Ok() {
  const std::optional<TypedSectorRange> read = range_->Read();
  // The dialog stays open with the disk's full range filled in, and choice_ is untouched.
  if (!read) {
    front_end_.ShowMessage(
        Message{"Please select a valid start and end sector value.", "Invalid selection", Icon::Warning});
    range_->ShowRange(range_->DiskStart(), range_->DiskLast());
    return;
  }
  choice_.compress = compress_->isChecked();
  choice_.partition_choice = range_->Choice();
  // A typed range covering the disk counts as the whole drive: with a last sector of 999, 0 to 999
  // leaves the range empty, while 0 to 998 is kept, its last sector included.
  const bool whole = whole_->isChecked() || (read->start == 0 && read->last == range_->DiskLast());
  if (whole)
    choice_.range.reset();
  else
    choice_.range = *read;
  accept();
}

}  // namespace qm
