#include "client/game_host.h"

#include <cstdlib>

namespace {

const char* host_from_environment(const char* name, const char* builtin) {
  const char* value = getenv(name);
  return value && *value ? value : builtin;
}

}  // namespace

const char* game_server_host() {
  return host_from_environment("QUENDRIS_SERVER_HOST", game_server_builtin_host);
}

const char* game_web_host() {
  return host_from_environment("QUENDRIS_WEB_HOST", game_web_builtin_host);
}
