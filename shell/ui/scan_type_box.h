#pragma once
// The small list beside the Scan button where the user picks the kind of
// scan: Fast, Advanced or Complete. Each entry's tooltip says what that scan
// does, and the box's own tooltip follows the chosen entry. It keeps its
// choice for as long as the window lives.
#include <QComboBox>

#include "scan/scan_settings.h"

namespace qm {

class ScanTypeBox : public QComboBox {
  Q_OBJECT

 public:
  explicit ScanTypeBox(QWidget* parent = nullptr);

  // The scan the chosen entry stands for.
  ScanType Type() const;

 private:
  void FollowChoice();
};

}  // namespace qm
