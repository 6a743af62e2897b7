#pragma once
// Where the main window asks the user for a file, a folder or a kind of
// scan, and how it opens a tip or a web page. The program uses the Qt
// dialogs (DialogChoosers); a test answers in their place.
#include <QCoreApplication>
#include <QString>
#include <QUrl>
#include <optional>

#include "session/scan_session.h"

class QWidget;

namespace qm {

class FileScanOptionsDialog;
class TipTable;
struct TipOffer;

class Choosers {
 public:
  virtual ~Choosers() = default;

  // Each file or folder is empty when the user cancelled.
  virtual QString ImageToOpen(QWidget* parent) = 0;
  // The image written onto the drive `target` names.
  virtual QString ImageToWrite(QWidget* parent, const QString& target) = 0;
  // Where a new drive image is saved, given the proposed file name.
  virtual QString NewImageFile(QWidget* parent, const QString& proposed) = 0;
  // Where a compressed image is expanded to, given the proposed file name.
  virtual QString ExpansionFile(QWidget* parent, const QString& proposed) = 0;
  virtual QString RecoveryFolder(QWidget* parent) = 0;
  // The folder a Fast scan is limited to, browsed from the volume's mount point.
  virtual QString ScanFolder(QWidget* parent, const QString& mount_point) = 0;
  virtual QString ExportFile(QWidget* parent) = 0;
  // The kind of scan chosen in File Scan Options (built for the source,
  // with its Filter and Settings buttons wired); none cancels the scan.
  virtual std::optional<ScanType> ScanTypeIn(FileScanOptionsDialog& dialog) = 0;
  // Opens the Tool Tip window for an offer over `owner`; true when the
  // user switched tips off there.
  virtual bool OpenTip(TipTable& tips, const TipOffer& offer, QWidget* owner) = 0;
  // Opens a web page that passed the check for an http or https address.
  virtual void OpenWebPage(const QUrl& url) = 0;
};

// The Qt dialogs, the Tool Tip window and the desktop's browser.
class DialogChoosers : public Choosers {
  Q_DECLARE_TR_FUNCTIONS(DialogChoosers)

 public:
  QString ImageToOpen(QWidget* parent) override;
  QString ImageToWrite(QWidget* parent, const QString& target) override;
  QString NewImageFile(QWidget* parent, const QString& proposed) override;
  QString ExpansionFile(QWidget* parent, const QString& proposed) override;
  QString RecoveryFolder(QWidget* parent) override;
  QString ScanFolder(QWidget* parent, const QString& mount_point) override;
  QString ExportFile(QWidget* parent) override;
  std::optional<ScanType> ScanTypeIn(FileScanOptionsDialog& dialog) override;
  bool OpenTip(TipTable& tips, const TipOffer& offer, QWidget* owner) override;
  void OpenWebPage(const QUrl& url) override;
};

}  // namespace qm
