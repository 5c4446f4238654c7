// The rule for file names that arrive from outside (a web server's file list, a game
// server's sound tag) and are turned into paths below a directory the program owns, and
// the one way such a path is opened. The directory updater (net/file_updater.h) and the
// soundpack apply it to every such name.
// Layer: foundation (libc, POSIX). No state; safe from any thread.
//
// A name is relative to its directory and must stay inside it:
// - it is not empty and does not start with "/";
// - it holds no backslash and no control character (0x01 to 0x1f, 0x7f); a NUL would cut
//   the name short, so text holding one is refused where it is read;
// - "/" separates its components, and none of them is empty, "." or "..".
// A name the updater may write must also not start with the component "tmp" (its
// download area), "custom" (the player's own sounds) or one of its own files
// "update_manifest.lst", "update_exclude.lst" and "download.lck" (the file itself or a
// folder in its place), and may lie at
// most vesk_update_name_max_folders folders deep, so a list of names cannot make folders
// without end (each line could otherwise nest some 490 deep).
//
// Passing the rule is not enough on its own: a symbolic link planted in the tree could
// still lead out of it. So every component below the directory is opened relative to the
// directory's descriptor without following links (vesk_open_parent_directory), and files
// are created and renamed relative to the descriptor that walk ends in.
#pragma once

#include <sys/stat.h>

// True when name follows the shape rule above; otherwise *reason (when given) names the
// broken rule in a few words ("an empty component", "a control character", ...).
bool vesk_relative_name_is_safe(const char* name, const char** reason = nullptr);
constexpr int vesk_update_name_max_folders = 8;

// The shape rule plus the updater's reserved names and its depth.
bool vesk_update_name_is_allowed(const char* name, const char** reason = nullptr);
// The entries directly in the updater's directory that are not the web host's to fill and
// do not count toward what the updater may keep there, from their name and lstat
// information: the download area "tmp", the player's "custom", and the lock
// "download.lck" and the manifest "update_manifest.lst" while each is a regular file
// (anything else standing at those names counts like any other entry).
bool vesk_update_entry_is_left_out(const char* name, const struct stat& info);

// Walks the directories of a checked name below the directory open as base_fd, opening each
// with O_NOFOLLOW (and creating it with mode 0700 first when create is set). Returns the
// descriptor of the directory that holds the last component, which the caller closes,
// and points *leaf at that component inside name; -1 (errno set) when a component is
// missing, not a directory, a symbolic link, or cannot be made. A name without "/" gives
// a duplicate of base_fd.
int vesk_open_parent_directory(int base_fd, const char* name, bool create, const char** leaf);
