// The rule for file names that arrive from outside (a web server's file list, a game
// server's sound tag) and are turned into paths below a directory the program owns, and
// the one way such a path is walked and opened. The directory updater
// (net/file_updater.h) and the soundpack apply it to every such name; the updater's own
// names and its further rule are in foundation/update_names.h.
// Layer: foundation (libc, POSIX). No state; safe from any thread.
//
// A name is relative to its directory and must stay inside it:
// - it is not empty and does not start with "/";
// - it holds no backslash and no control character (0x01 to 0x1f, 0x7f); a NUL would cut
//   the name short, so text holding one is refused where it is read;
// - "/" separates its components, and none of them is empty, "." or "..".
//
// Passing the rule is not enough on its own: a symbolic link planted in the tree could
// still lead out of it. So every component below the directory is taken relative to the
// directory's descriptor without following links (vesk_name_walk), and files are created
// and renamed relative to the descriptor that walk ends in.
#pragma once

#include <limits.h>

#include <cstddef>

// True when name follows the shape rule above; otherwise *reason (when given) names the
// broken rule in a few words ("an empty component", "a control character", ...).
bool vesk_relative_name_is_safe(const char* name, const char** reason = nullptr);

// Whether an error from making or opening a name says the name itself is wrong (too long,
// invalid, an illegal byte sequence) rather than anything about its place (permissions, a
// full disk or inode table, a quota, too many open files).
bool vesk_error_is_the_names(int error);

// One walk of a checked name's components below a directory, one at a time, never
// following a link: what opens a name's folder (vesk_open_parent_directory) and what looks
// at a name's place before anything is made (the directory updater's survey and its count
// of the folders on a name's way). Every component, the last one too, is held to the
// longest name the file system of the folder that holds it takes (at most NAME_MAX).
class vesk_name_walk {
public:
  // Starts in the directory open as base_fd, which it duplicates (the walk owns its
  // descriptors; the destructor closes them). It reads name as it goes: name must outlive
  // it.
  vesk_name_walk(int base_fd, const char* name);
  ~vesk_name_walk();
  vesk_name_walk(const vesk_name_walk&) = delete;
  vesk_name_walk& operator=(const vesk_name_walk&) = delete;

  // The folder reached so far, -1 when even the start failed.
  int folder() const { return folder_fd; }
  // The component at hand, NUL-terminated; null when there is none to take (see error).
  const char* component() const { return ok ? part : nullptr; }
  // Where the component at hand starts in the name.
  const char* position() const { return start; }
  // The component at hand is the name's last.
  bool at_leaf() const { return ok && !next; }
  // Steps into the component at hand as a folder, making it first (mode 0700) when make
  // is set and it is missing; false when it is the leaf, missing, no folder, a link, or
  // cannot be made or opened, or when the next component is too long: the walk then stays
  // in the folder it reached and error() says why.
  bool enter(bool make);
  // Steps past the component at hand without opening it (a folder not there yet), holding
  // the next one to the file system of the folder reached; false as for enter.
  bool pass();
  // The errno of the step that ended the walk (ENAMETOOLONG for a component too long),
  // 0 while it goes on.
  int error() const { return failure; }
  // Hands the folder reached to the caller, who closes it; -1 when there is none.
  int release_folder();

private:
  bool take(const char* from);
  bool stop(int error);

  int folder_fd = -1;
  const char* start = nullptr;  // the component at hand, in the name
  const char* next = nullptr;   // the rest after it; null at the leaf
  char part[NAME_MAX + 1] = {};
  bool ok = false;
  int failure = 0;
};

// Walks the folders of a checked name below the directory open as base_fd (vesk_name_walk;
// making each with mode 0700 first when create is set). Returns the descriptor of the
// directory that holds the last component, which the caller closes, and points *leaf at
// that component inside name; -1 (errno set) when a component is too long, missing, not a
// directory, a symbolic link, or cannot be made. A name without "/" gives a duplicate of
// base_fd.
int vesk_open_parent_directory(int base_fd, const char* name, bool create, const char** leaf);
