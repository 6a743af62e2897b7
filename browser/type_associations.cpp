/*
 * Finds an extension's friendly name and icon by asking the MIME database about a made-up file
 * name such as "x.doc", and keeps each answer, a missing one included, under the folded extension.
 */
#include "browser/type_associations.h"

#include <QMimeDatabase>
#include <QMimeType>
#include <QString>

#include "common/text.h"

namespace qm {

std::optional<TypeAssociation> MimeTypeAssociations::Lookup(std::string_view extension) {
  const std::string key = FoldText(extension);
  std::lock_guard lock(mutex_);
  // The empty entry goes in before the query, so an unknown type is not asked for again; the lock,
  // held until return, keeps other threads from reading it unfilled.
  const auto [entry, added] = cache_.try_emplace(key);
  if (!added) return entry->second;
  static const QMimeDatabase database;
  const QList<QMimeType> types =
      database.mimeTypesForFileName(QStringLiteral("x") + QString::fromUtf8(key.data(), key.size()));
  if (!types.isEmpty() && !types.front().comment().isEmpty()) {
    entry->second = TypeAssociation{types.front().comment().toStdString(),
                                    types.front().iconName().toStdString()};
  }
  return entry->second;
}

}  // namespace qm
