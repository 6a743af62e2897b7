#pragma once
// "Quillmend Wizard", the step that asks how the data was lost (and picks the
// scan from the answer), or which imaging task is wanted.
#include <QDialog>
#include <QString>
#include <span>
#include <vector>

class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;

namespace qm {

enum class ScenarioKind { DataLoss, DriveImage };

// The window's outcome: a choice's result, or one of these.
inline constexpr int kScenarioCancelled = 0;
inline constexpr int kScenarioBack = 5;

// Data-loss results, as the scan they lead to reads them.
inline constexpr int kDeletedFiles = 1;
inline constexpr int kFormattedDrive = 2;
inline constexpr int kCorruptDrive = 3;
inline constexpr int kDeletedPartition = 4;
// Drive-image results.
inline constexpr int kCreateImage = 1;
inline constexpr int kWriteImage = 2;
inline constexpr int kScanImage = 3;

struct ScenarioChoice {
  const char* button;
  const char* explanation;  // may be empty
  int result;
};

class ScenarioDialog : public QDialog {
  Q_OBJECT

 public:
  // `partition_refused`: the drive chosen is a volume, whose lost partitions
  // cannot be looked for; "Deleted a Partition" then says so and cannot be taken.
  ScenarioDialog(ScenarioKind kind, bool partition_refused, QWidget* parent = nullptr);

  static std::span<const ScenarioChoice> Choices(ScenarioKind kind);

  // kScenarioCancelled, kScenarioBack or the result of the choice taken.
  int Result() const { return result_; }

  QLabel& Heading() { return *heading_; }
  // The choices' buttons, in the order of Choices().
  const std::vector<QRadioButton*>& ChoiceButtons() const { return choices_; }
  QPushButton& HelpButton() { return *help_; }
  QPushButton& BackButton() { return *back_; }
  QPushButton& NextButton() { return *next_; }
  QPushButton& CancelButton() { return *cancel_; }

 private:
  void Chosen(int index);
  void End(int result);

  ScenarioKind kind_;
  bool partition_refused_;
  int result_ = kScenarioCancelled;
  QLabel* heading_ = nullptr;
  std::vector<QRadioButton*> choices_;
  QButtonGroup* group_ = nullptr;
  QPushButton* help_ = nullptr;
  QPushButton* back_ = nullptr;
  QPushButton* next_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace qm
