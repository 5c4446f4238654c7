// The tag router: hands each server tag to the receiver that registered for its name.
// Receivers register by exact name ("login", "map", ...) or by a numbered prefix ("bf"
// for "bf1", "bf2", ...; "b" for "b1", ...). Names compare exactly, case included; a
// numbered tag is the prefix followed by text that reads as a number above 0 (as strtol
// reads it). Exact names are tried first, then the prefixes, longest first. Registering
// a name or prefix again replaces its receiver, so a placeholder gives way to the real
// receiver when that is built; a tag that two panels follow (the end of a fight) takes a
// further receiver with add_also. The session routes every tag here; each panel
// registers its own where it is built, so a tag reaches its panel without passing
// through the window. Standard library only, so both the session and the panels (and
// their models, for the tests without a display) can reach it.
// Layer: display model (no toolkit). GUI thread only.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

class tag_router {
public:
  // The tag's data (NUL-terminated, "" for a bare tag) and its length.
  using receiver = std::function<void(const char* data, int length)>;
  // The whole tag name and its number, then its data and length.
  using numbered_receiver =
      std::function<void(const char* tag, long number, const char* data, int length)>;

  void add(const std::string& name, receiver r);
  // Another receiver for the name, called after those it already has (alone when none).
  void add_also(const std::string& name, receiver r);
  void add_numbered(const std::string& prefix, numbered_receiver r);

  // Hands the tag to its receiver; false when no receiver takes it (a null tag included).
  // A null data reads as "".
  bool route(const char* tag, const char* data, int length) const;

private:
  struct numbered {
    std::string prefix;
    numbered_receiver r;
  };
  std::map<std::string, receiver, std::less<>> named;
  std::vector<numbered> prefixed;  // longest prefix first
};
