#include "client/server_tags.h"

#include <cstdlib>
#include <cstring>

namespace {

struct tag_name {
  const char* name;
  server_tag tag;
};

// Looked up in this order; the first equal name wins.
const tag_name tag_names[] = {
    {"login", server_tag::login},       {"map", server_tag::map},
    {"walkfail", server_tag::walkfail}, {"dirs", server_tag::dirs},
    {"areaname", server_tag::areaname}, {"combat", server_tag::combat},
    {"ncombat", server_tag::ncombat},   {"uuid", server_tag::uuid},
    {"enemyhp", server_tag::enemyhp},   {"group", server_tag::group},
    {"xpp", server_tag::xpp},           {"event", server_tag::event},
    {"hp", server_tag::hp},             {"sound", server_tag::sound},
    {"bclear", server_tag::bclear},     {"window_create", server_tag::window_create},
    {"append", server_tag::append},     {"unappend", server_tag::unappend},
    {"chdiv", server_tag::chdiv},       {"chudiv", server_tag::chudiv},
    {"divert", server_tag::divert},     {"undivert", server_tag::undivert},
    {"config", server_tag::config},     {"skystate", server_tag::skystate},
    {"icons", server_tag::icons},
};

}  // namespace

server_tag lookup_server_tag(const char* name, long* number) {
  if (!name) return server_tag::unknown;
  for (const tag_name& entry : tag_names) {
    if (strcmp(name, entry.name) == 0) return entry.tag;
  }
  if (name[0] != 'b') return server_tag::unknown;
  if (name[1] == 'f') {
    long n = strtol(name + 2, nullptr, 10);
    if (n > 0) {
      if (number) *number = n;
      return server_tag::fkey_button;
    }
  }
  long n = strtol(name + 1, nullptr, 10);
  if (n > 0) {
    if (number) *number = n;
    return server_tag::hint_button;
  }
  return server_tag::unknown;
}

bool parse_exits_code(const char* word, int* code) {
  if (!word || !word[0] || !word[1]) return false;
  // Five bits per letter; other bytes are clamped into that range rather than shifted
  // into the sign bit.
  *code = (((word[0] - 65) & 31) << 5) | ((word[1] - 65) & 31);
  return true;
}
