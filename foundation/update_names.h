// The names the soundpack's updater keeps for itself in the folder it fills, spelled here
// once, and what they mean for the names a web host's list may bring. The directory
// updater (net/file_updater.h), the soundpack updater thread (client/soundpack_updater.h)
// and the soundpack's lookup (sound/soundpack.h) all take them from here: they sit in
// foundation because the sound layer, which cannot see net, needs them too.
// Layer: foundation (libc, POSIX). No state; safe from any thread.
//
// A name the updater may write must pass the shape rule (foundation/relative_names.h),
// must not start with the component vesk_update_temp_folder (its download area) or
// vesk_update_custom_folder (the player's own sounds), must not be one of its own files
// (vesk_update_manifest_file, vesk_update_exclude_file, vesk_update_lock_file) nor lie
// inside a folder of such a name, and may lie at most vesk_update_name_max_folders folders
// deep, so a list of names cannot make folders without end (each line could otherwise nest
// some 490 deep).
#pragma once

#include <sys/stat.h>

// The download area, its temporary files' leaf (below it), and the player's own sounds.
constexpr char vesk_update_temp_folder[] = "tmp";
constexpr char vesk_update_temp_leaf[] = "update.tmp";
constexpr char vesk_update_custom_folder[] = "custom";
// The local manifest, the player's exclude list and the lock of an attempt.
constexpr char vesk_update_manifest_file[] = "update_manifest.lst";
constexpr char vesk_update_exclude_file[] = "update_exclude.lst";
constexpr char vesk_update_lock_file[] = "download.lck";

constexpr int vesk_update_name_max_folders = 8;

// True when name passes the rule above; otherwise *reason (when given) names the broken
// rule in a few words ("a reserved directory", "more than 8 folders deep", ...).
bool vesk_update_name_is_allowed(const char* name, const char** reason = nullptr);
// The entries directly in the updater's folder that do not count toward what it may keep
// there as other entries do, from their name and lstat information: the player's
// "custom", and the manifest while it is a regular file (the updater counts it on its own,
// at the size it is saved at; net/folder_budget.h). Anything else standing at the
// manifest's name counts like any other entry.
bool vesk_update_entry_is_left_out(const char* name, const struct stat& info);
