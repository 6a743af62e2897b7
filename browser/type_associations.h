#pragma once
// What the desktop knows about a file type: its friendly name and icon, from
// the shared MIME database (the type's comment and icon name). Each
// extension is looked up once per run.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qm {

struct TypeAssociation {
  std::string friendly_name;
  std::string icon_name;
};

class TypeAssociations {
 public:
  virtual ~TypeAssociations() = default;
  // `extension` includes its dot, e.g. ".doc"; nothing for an unknown type.
  virtual std::optional<TypeAssociation> Lookup(std::string_view extension) = 0;
};

class MimeTypeAssociations : public TypeAssociations {
 public:
  std::optional<TypeAssociation> Lookup(std::string_view extension) override;

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::optional<TypeAssociation>> cache_;
};

}  // namespace qm
