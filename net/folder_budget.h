// mzu_folder_budget: what the directory updater (net/file_updater.h) may keep in its
// destination across attempts and runs, counted from what stands on disk, so no lost
// record, deleted manifest, kill or crash hides a file from it.
// Layer: net (foundation). Threads: it belongs to the updater's run thread.
//
// The rule. The destination holds at most `bound` bytes, each entry counted at the space it
// takes on disk (vesk_space_charge, foundation/files.h: the larger of its blocks and its
// length rounded up to the file system's block, and at least min_entry_bytes): the
// destination itself and every folder, file, link or other entry below it, except the
// player's "custom" folder and the manifest (foundation/update_names.h). The manifest
// counts at the larger of what it takes now and what it will take once saved with every
// record placed so far. The count is taken when an attempt has files to fetch. A file is
// fetched only when the count, with what the file may add, stays within the bound: a
// block for each folder its name still needs, the file at its listed size rounded up to
// the block, max_folder_growth for the folder that takes a new name, and what its record
// adds to the manifest, less what stands at its name now (so a new version of a kept file
// counts only by what it adds). Once it is placed, or has failed, what the folders on its
// way, the file and the manifest really take is counted in place of that reserve. A tree
// that cannot be counted (a folder deeper than max_count_depth, or one that cannot be read)
// lets no file be fetched. Nothing is deleted to make room; only the download in progress
// and the manifest's next version while it is written sit beside the kept files for a
// while.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "foundation/files.h"
#include "net/file_manifest.h"

class mzu_folder_budget {
public:
  // The least an entry counts, and how deep the count walks (names may lie at most 8
  // folders deep; the rest is room for the player's own).
  static constexpr int64_t min_entry_bytes = 4096;
  static constexpr int max_count_depth = 32;

  // The longest manifest a destination within bound can hold: each record's line (at most
  // mzu_file_manifest::max_saved_line and its line feed) is at most a quarter of what the
  // file it names counts at least, and the file and the manifest both count within bound.
  static int64_t largest_manifest(int64_t bound) { return bound / 4; }
  static_assert((mzu_file_manifest::max_saved_line + 1) * 4 <= min_entry_bytes,
                "a record's line is at most a quarter of its file");

  // What stands on the way to a listed name, read before anything is made for it.
  struct place {
    const char* refusal = nullptr;   // why no file can stand at the name, if so
    int refused_by_file_system = 0;  // or the error with which the file system refuses it
    int folders_to_make = 0;
    int64_t replaced = 0;            // the charge of what stands at the name now
    bool adds_entry = false;         // the name adds an entry to a folder there now
  };

  // Counts what the destination open as destination_fd holds now, and the manifest at
  // manifest_path as it stands and as `manifest` will save it, against bound. Anything but
  // counted (or past_bound, where nothing fits) lets no file be fetched.
  vesk_tree_count count(int destination_fd, int64_t bound, const char* manifest_path,
                        const mzu_file_manifest& manifest);
  // What putting a file at name meets, read without making anything: whether anything
  // there keeps a file from standing at that name (a folder at it, something that is no
  // folder where one of its folders belongs, a component longer than the file system
  // takes), the folders still to make, and what stands at the name now.
  place survey(int destination_fd, const char* name) const;
  // Whether the record may be fetched to the place surveyed.
  bool fits(const mzu_file_manifest_entry& record, const place& at,
            const mzu_file_manifest& manifest) const;

  // The charge of the destination and of each folder of name that stands below it now:
  // taken before and after a file's folders may be made, and the difference counted.
  int64_t folders_on_the_way(int destination_fd, const char* name) const;
  void folders_grew(int64_t before, int64_t after) { used += after - before; }
  // The charge of what stands at a file's name just before it is replaced.
  int64_t charge_of(const struct stat& info) const { return charge.of(info); }
  // A file placed (open as file_fd; counted at its listed size should it not be read)
  // where `replaced` stood, and its record in the manifest.
  void placed(int file_fd, int64_t listed_size, int64_t replaced,
              const mzu_file_manifest& manifest);

  bool is_counted() const { return counted; }

private:
  // What the manifest counts while `saved` bytes are to be saved.
  int64_t manifest_charge(int64_t saved) const;

  int64_t bound = 0;
  vesk_space_charge charge;
  bool counted = false;
  int64_t used = 0;
  int64_t manifest_on_disk = 0;  // the manifest's charge when counted
  int64_t manifest_counted = 0;  // what used holds for the manifest now
};
