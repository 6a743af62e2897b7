/*
 * Hands out the addresses the build defined as macros: one update server description and one
 * support page string.
 */
#include "shell/web_addresses.h"

namespace qm {

UpdateServer BuiltInUpdateServer() {
  UpdateServer server;
  server.host = QUILLMEND_UPDATE_HOST;
  server.port = QUILLMEND_UPDATE_PORT;
  server.page = QUILLMEND_UPDATE_PAGE;
  server.product_updates_page = QUILLMEND_PRODUCT_UPDATES_PAGE;
  return server;
}

std::string SupportPage() { return QUILLMEND_SUPPORT_PAGE; }

}  // namespace qm
