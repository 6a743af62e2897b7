/*
 * Shows one of two tables of choices as radio buttons and ends with the result of the one taken. A
 * button's id in the group is its row in the table, and both Chosen and the Next handler use it to
 * find the entry again. Next stays disabled until Chosen allows a choice. Next and Back both
 * finish through End, while Cancel leaves result_ at its initial value.
 */
#include "shell/ui/scenario_dialog.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <array>

#include "common/ui/user_guide_window.h"
#include "shell/ui/icons.h"

namespace qm {
namespace {

// Several rows may share a result: Corrupt Drive and Other both give kCorruptDrive, so the caller
// cannot tell them apart.
constexpr std::array<ScenarioChoice, 5> kDataLoss{{
    {QT_TRANSLATE_NOOP("ScenarioDialog", "&Deleted Files"), QT_TRANSLATE_NOOP("ScenarioDialog", "Recover recently deleted files."), kDeletedFiles},
    {QT_TRANSLATE_NOOP("ScenarioDialog", "&Formatted a Drive"), QT_TRANSLATE_NOOP("ScenarioDialog", "Recover files from a reformatted drive."), kFormattedDrive},
    {QT_TRANSLATE_NOOP("ScenarioDialog", "Deleted a &Partition"), QT_TRANSLATE_NOOP("ScenarioDialog", "Recover files from a deleted partition."), kDeletedPartition},
    {QT_TRANSLATE_NOOP("ScenarioDialog", "&Corrupt Drive"), QT_TRANSLATE_NOOP("ScenarioDialog", "Recover files from a corrupt drive."), kCorruptDrive},
    {QT_TRANSLATE_NOOP("ScenarioDialog", "&Other"), "", kCorruptDrive},
}};

// These results overlap with the data-loss ones: 1 is kCreateImage here and kDeletedFiles above. A
// result means something only together with the kind the dialog was opened with.
constexpr std::array<ScenarioChoice, 4> kDriveImage{{
    {QT_TRANSLATE_NOOP("ScenarioDialog", "&Create an Image File"), QT_TRANSLATE_NOOP("ScenarioDialog", "Create an image file to scan, store, or write to another drive."), kCreateImage},
    {QT_TRANSLATE_NOOP("ScenarioDialog", "&Restore an Image File"), QT_TRANSLATE_NOOP("ScenarioDialog", "Restore a previously created drive image to another drive."), kWriteImage},
    {QT_TRANSLATE_NOOP("ScenarioDialog", "&Scan an Image File"), QT_TRANSLATE_NOOP("ScenarioDialog", "Open and scan a previously created image file."), kScanImage},
    {QT_TRANSLATE_NOOP("ScenarioDialog", "S&ecure a Drive"), QT_TRANSLATE_NOOP("ScenarioDialog", "Create an image file to secure a drive that is vulnerable to data loss."), kCreateImage},
}};

}  // namespace

// The span points into a table that lives as long as the program, so callers may keep it.
std::span<const ScenarioChoice> ScenarioDialog::Choices(ScenarioKind kind) {
  if (kind == ScenarioKind::DriveImage) return kDriveImage;
  return kDataLoss;
}

ScenarioDialog::ScenarioDialog(ScenarioKind kind, bool partition_refused, QWidget* parent)
    : QDialog(parent), kind_(kind), partition_refused_(partition_refused) {
  setWindowTitle(tr("Quillmend Wizard"));
  const bool data_loss = kind == ScenarioKind::DataLoss;
  heading_ = new QLabel(data_loss ? tr("Select the data loss scenario") : tr("Select the drive image scenario"));
  QFont bold = heading_->font();
  bold.setBold(true);
  heading_->setFont(bold);
  auto* lead = new QLabel(data_loss ? tr("Quillmend will automatically select the most appropriate scan type.")
                                    : tr("Quillmend will automatically select the most appropriate imaging option."));
  lead->setWordWrap(true);

  group_ = new QButtonGroup(this);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(fontMetrics().horizontalAdvance(QLatin1Char('x')) * 3);
  const std::span<const ScenarioChoice> choices = Choices(kind);
  for (std::size_t i = 0; i < choices.size(); ++i) {
    auto* button = new QRadioButton(tr(choices[i].button));
    auto* explanation = new QLabel(tr(choices[i].explanation));
    explanation->setBuddy(button);
    // The id has to be the row index, because it is used later to index Choices(kind_).
    group_->addButton(button, static_cast<int>(i));
    grid->addWidget(button, static_cast<int>(i), 0);
    grid->addWidget(explanation, static_cast<int>(i), 1);
    choices_.push_back(button);
  }
  grid->setColumnStretch(1, 1);

  help_ = MakeHelpButton(data_loss ? QStringLiteral("wizard.html#situations") : QStringLiteral("wizard.html#image-scenarios"),
                         MakeIcon(IconName::Help));
  back_ = new QPushButton(tr("< &Back"));
  back_->setToolTip(tr("Previous Step"));
  // The drive image step has no way back, so the button exists but is hidden.
  back_->setVisible(data_loss);
  next_ = new QPushButton(tr("&Next >"));
  next_->setToolTip(tr("Next Step"));
  next_->setEnabled(false);
  next_->setDefault(true);
  cancel_ = new QPushButton(tr("Cancel"));
  cancel_->setToolTip(tr("Cancel Wizard"));
  // Keeps Enter for Next even when one of these buttons has the focus.
  for (QPushButton* button : {help_, back_, cancel_}) button->setAutoDefault(false);

  connect(group_, &QButtonGroup::idClicked, this, &ScenarioDialog::Chosen);
  // Back accepts the dialog as well, so the caller has to look at Result() to tell it from a
  // choice taken.
  connect(back_, &QPushButton::clicked, this, [this] { End(kScenarioBack); });
  connect(next_, &QPushButton::clicked, this, [this] {
    const int index = group_->checkedId();
    // checkedId() is -1 while nothing is checked, which must not become an index.
    if (index >= 0) End(Choices(kind_)[static_cast<std::size_t>(index)].result);
  });
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(help_);
  buttons->addStretch();
  buttons->addWidget(back_);
  buttons->addWidget(next_);
  buttons->addWidget(cancel_);
  // The widgets above were made without a parent; installing this layout on the dialog makes the
  // dialog their owner.
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading_);
  layout->addWidget(lead);
  layout->addSpacing(fontMetrics().lineSpacing() / 2);
  layout->addLayout(grid);
  layout->addStretch(1);
  layout->addLayout(buttons);
  // Focus alone chooses nothing, so Next remains disabled. Both tables have entries, so front() is
  // valid.
  choices_.front()->setFocus();
}

// Runs on each click in the group and decides afresh whether Next may be used. With
// partition_refused_ set, row 2 of the data-loss table gives kDeletedPartition and disables Next;
// a click on row 0 afterwards enables it again.
void ScenarioDialog::Chosen(int index) {
  const bool refused = kind_ == ScenarioKind::DataLoss && partition_refused_ &&
                       Choices(kind_)[static_cast<std::size_t>(index)].result == kDeletedPartition;
  // Done before the message opens, so Next is already off when the user returns from it. The
  // refused button itself stays checked.
  next_->setEnabled(!refused);
  if (refused) {
    QMessageBox::information(this, tr("Information"),
                             tr("A logical drive has been selected. To scan for deleted partition files a "
                                "physical disk should be selected."));
  }
}

void ScenarioDialog::End(int result) {
  // Stored before accept(), which ends the dialog and lets the caller read Result().
  result_ = result;
  accept();
}

}  // namespace qm
