#pragma once
// The main window's choosers as window tests answer them: each answer the
// test sets stands in for its dialog, and one left empty opens the real
// dialog. Tips are declined unless the test sets `tip`.
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include "session/tips.h"
#include "shell/ui/choosers.h"
#include "shell/ui/file_scan_options_dialog.h"

namespace qm::test {

class TestChoosers : public DialogChoosers {
 public:
  std::function<QString()> image;
  std::function<QString(const QString& proposed)> image_file;
  std::function<QString(const QString& proposed)> expansion_file;
  std::function<QString()> folder;
  std::function<QString(const QString& mount_point)> scan_folder;
  std::function<QString()> export_file;
  // The kind of scan File Scan Options would choose; none: the dialog asks.
  std::optional<ScanType> scan_type;
  // True when the user switched tips off in the tip's window.
  std::function<bool(const TipOffer&)> tip = [](const TipOffer&) { return false; };
  std::function<void(const QUrl&)> web_page;

  QString ImageToOpen(QWidget* parent) override { return image ? image() : DialogChoosers::ImageToOpen(parent); }
  QString NewImageFile(QWidget* parent, const QString& proposed) override {
    return image_file ? image_file(proposed) : DialogChoosers::NewImageFile(parent, proposed);
  }
  QString ExpansionFile(QWidget* parent, const QString& proposed) override {
    return expansion_file ? expansion_file(proposed) : DialogChoosers::ExpansionFile(parent, proposed);
  }
  QString RecoveryFolder(QWidget* parent) override { return folder ? folder() : DialogChoosers::RecoveryFolder(parent); }
  QString ScanFolder(QWidget* parent, const QString& mount_point) override {
    return scan_folder ? scan_folder(mount_point) : DialogChoosers::ScanFolder(parent, mount_point);
  }
  QString ExportFile(QWidget* parent) override { return export_file ? export_file() : DialogChoosers::ExportFile(parent); }
  std::optional<ScanType> ScanTypeIn(FileScanOptionsDialog& dialog) override {
    return scan_type ? scan_type : DialogChoosers::ScanTypeIn(dialog);
  }
  bool OpenTip(TipTable& tips, const TipOffer& offer, QWidget* owner) override {
    return tip ? tip(offer) : DialogChoosers::OpenTip(tips, offer, owner);
  }
  void OpenWebPage(const QUrl& url) override {
    if (web_page)
      web_page(url);
    else
      DialogChoosers::OpenWebPage(url);
  }
};

}  // namespace qm::test
