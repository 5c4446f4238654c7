/*
 * Resolves the game and web hosts and ports, and an environment variable can override each
 * built-in value. An unset or empty variable gives the default, and a port must be a decimal
 * number from 1 to 65535, otherwise the error is logged and the default is used.
 */
#include "client/game_host.h"

#include <cstdlib>

#include "foundation/log.h"

namespace {

const char* host_from_environment(const char* name, const char* builtin) {
  const char* value = getenv(name);
  return value && *value ? value : builtin;
}

int port_from_environment(const char* function, const char* name, int default_port) {
  const char* value = getenv(name);
  if (!value || !*value) return default_port;
  char* end = nullptr;
  const long port = strtol(value, &end, 10);
  // A non-empty *end rejects trailing text, so "80x" stops at 'x' and fails, while "0" and "-5"
  // fail the range check.
  if (*end || port < 1 || port > 65535) {
    // "%.20s" limits the logged value to twenty characters.
    vesk_log_at_level(1, "Error in %s(), %s '%.20s' is no port number; using %d.\n", function,
                      name, value, default_port);
    return default_port;
  }
  return int(port);
}

}  // namespace

const char* game_server_host() {
  return host_from_environment("QUENDRIS_SERVER_HOST", game_server_builtin_host);
}

const char* game_web_host() {
  return host_from_environment("QUENDRIS_WEB_HOST", game_web_builtin_host);
}

int game_server_port() {
  return port_from_environment("game_server_port", "QUENDRIS_SERVER_PORT",
                               game_server_default_port);
}

int game_web_port() {
  return port_from_environment("game_web_port", "QUENDRIS_WEB_PORT", game_web_default_port);
}
