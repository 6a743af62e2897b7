#pragma once
// The desktop's save dialog as the program uses it: one file, a default
// suffix, and no overwrite question of its own (the program asks that
// itself, in its own words, once the file is chosen).
#include <QString>

class QWidget;

namespace qm {

// The file chosen, or empty when cancelled. `proposed` is the name offered.
QString AskSaveFileName(QWidget* parent, const QString& title, const QString& filter, const QString& suffix,
                        const QString& proposed = {});

}  // namespace qm
