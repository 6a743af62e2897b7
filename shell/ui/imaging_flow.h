#pragma once
// The main window's Imaging button: the Drive Image window and its flows,
// creating an image of a drive, opening an image to scan, writing an image
// onto a drive and taking the image off the drive list.
#include <QObject>
#include <optional>

#include "imaging/imaging_job.h"
#include "session/operation_state.h"
#include "shell/ui/desktop_session.h"

class QPushButton;
class QString;

namespace qm {

class Choosers;
class FlowHost;
class ScanFlow;
struct DriveEntry;
struct ImageRangeChoice;

class ImagingFlow : public QObject {
  Q_OBJECT

 public:
  ImagingFlow(Session& session, OperationState& state, FlowHost& host, Choosers& choosers, ScanFlow& scan);

  QPushButton& ImagingButton() { return *imaging_button_; }

  // `preset` presses that button of the Drive Image window as it opens.
  enum class Preset { None, Create, Write, Open };
  void Imaging(Preset preset = Preset::None);

 private:
  // The Drive Image window's flows; true when the window is to close.
  bool CreateImage(std::optional<ImageRangeChoice>& earlier);
  bool WriteImage();
  ImagingRequest RequestFor(ImagingMode mode, const DriveEntry& drive, const QString& image) const;
  void RemoveImage();

  Session& session_;
  ScanSession& scan_;
  OperationState& state_;
  FlowHost& host_;
  Choosers& choosers_;
  ScanFlow& scan_flow_;
  QPushButton* imaging_button_ = nullptr;
};

}  // namespace qm
