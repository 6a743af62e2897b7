#pragma once
// The only addresses the program hands to the desktop's browser: http and
// https pages of a named host. Anything else (file:, javascript:, a bare
// scheme) is never opened.
#include <QUrl>

namespace qm {

inline bool IsWebAddress(const QUrl& url) {
  return url.isValid() && !url.host().isEmpty() &&
         (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

}  // namespace qm
