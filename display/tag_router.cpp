/*
 * Holds two tables. Exact names live in an ordered map with transparent comparison, so a tag given
 * as a C string is found without building a std::string. Prefixes live in a vector kept longest
 * first. route tries the map, then each prefix in order.
 */
#include "display/tag_router.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

void tag_router::add(const std::string& name, receiver r) { named[name] = std::move(r); }

void tag_router::add_also(const std::string& name, receiver r) {
  auto found = named.find(name);
  if (found == named.end()) {
    named.emplace(name, std::move(r));
    return;
  }
  // The old receiver is moved into a new one that calls it and then the added one, so any number
  // of add_also calls run in the order they were registered.
  found->second = [first = std::move(found->second), then = std::move(r)](const char* data,
                                                                          int length) {
    first(data, length);
    then(data, length);
  };
}

void tag_router::add_numbered(const std::string& prefix, numbered_receiver r) {
  for (numbered& entry : prefixed) {
    if (entry.prefix == prefix) {
      entry.r = std::move(r);
      return;
    }
  }
  auto place = prefixed.begin();
  while (place != prefixed.end() && place->prefix.size() >= prefix.size()) ++place;
  prefixed.insert(place, numbered{prefix, std::move(r)});
}

bool tag_router::route(const char* tag, const char* data, int length) const {
  if (!tag) return false;
  if (!data) data = "";
  const auto found = named.find(std::string_view(tag));
  if (found != named.end()) {
    found->second(data, length);
    return true;
  }
  for (const numbered& entry : prefixed) {
    if (strncmp(tag, entry.prefix.c_str(), entry.prefix.size()) != 0) continue;
    // For the tag "bf12" with prefix "bf", this reads 12. For "bfx" it reads 0, so the search goes
    // on to the shorter prefixes.
    const long number = strtol(tag + entry.prefix.size(), nullptr, 10);
    if (number > 0) {
      entry.r(tag, number, data, length);
      return true;
    }
  }
  return false;
}
