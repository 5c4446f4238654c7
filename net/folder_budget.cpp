/*
 * Keeps the running count behind the folder budget. count must come first: it sets the bound and
 * used, and until it succeeds fits refuses every record. survey reads what stands on a name's way
 * without making anything, and fits weighs that reserve against used. folders_grew and placed then
 * add what was really made.
 */
#include "net/folder_budget.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "foundation/relative_names.h"
#include "foundation/update_names.h"

vesk_tree_count mzu_folder_budget::count(int destination_fd, int64_t most,
                                         const char* manifest_path,
                                         const mzu_file_manifest& manifest) {
  bound = most;
  charge = vesk_space_charge::for_folder(destination_fd, min_entry_bytes);
  const vesk_tree_count result =
      vesk_count_tree(destination_fd, bound, charge, max_count_depth,
                      vesk_update_entry_is_left_out, &used);
  struct stat info;
  manifest_on_disk = manifest_path && lstat(manifest_path, &info) == 0 && S_ISREG(info.st_mode)
                         ? charge.of(info)
                         : 0;
  manifest_counted = manifest_charge(manifest.saved_size());
  used += manifest_counted;
  // At the bound nothing fits: the rest need not be read.
  counted = result == vesk_tree_count::counted || result == vesk_tree_count::past_bound;
  return result;
}

int64_t mzu_folder_budget::manifest_charge(int64_t saved) const {
  const int64_t saved_charge = charge.of_length(saved);
  // The larger of the two, so the manifest is never undercounted: if it takes 8192 bytes on disk
  // now and its next save fits one 4096-byte block, it still counts 8192.
  return saved_charge > manifest_on_disk ? saved_charge : manifest_on_disk;
}

mzu_folder_budget::place mzu_folder_budget::survey(int destination_fd, const char* name) const {
  place at;
  vesk_name_walk walk(destination_fd, name);
  bool missing = false;  // a folder of the name is not there yet
  while (walk.component()) {
    if (!missing) {
      struct stat info;
      if (fstatat(walk.folder(), walk.component(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        // Another error, such as a missing permission, returns the place with no refusal and
        // nothing counted, and the file's own attempt fails on it.
        if (errno != ENOENT) return at;  // not the name's fault: the file fails on its own
        missing = true;
        at.adds_entry = true;
      } else if (walk.at_leaf()) {
        if (S_ISDIR(info.st_mode))
          at.refusal = "a folder stands at its name";
        else
          at.replaced = charge.of(info);
        return at;
      } else if (!S_ISDIR(info.st_mode)) {
        at.refusal = "something that is no folder stands where its folder belongs";
        return at;
      }
    }
    if (walk.at_leaf()) return at;
    // For a/b/c where only a stands: a is entered; b is missing, counts one folder to make and is
    // passed over; c, the leaf, ends the walk with folders_to_make 1 and adds_entry set.
    if (missing) {
      ++at.folders_to_make;
      walk.pass();
    } else if (!walk.enter(false)) {
      break;
    }
  }
  // Only an error the file system gives for the name itself refuses it; other errors leave the
  // file to fail on its own.
  if (vesk_error_is_the_names(walk.error())) at.refused_by_file_system = walk.error();
  return at;
}

bool mzu_folder_budget::fits(const mzu_file_manifest_entry& record, const place& at,
                             const mzu_file_manifest& manifest) const {
  if (!counted) return false;
  const mzu_file_manifest_entry* old = manifest.find(record.name);
  const int64_t record_growth =
      mzu_file_manifest::line_size(record.hash, record.size, record.name) -
      (old ? mzu_file_manifest::line_size(old->hash, old->size, old->name) : 0);
  const int64_t folder_block = charge.of_length(1);
  const int64_t max_folder_growth = 2 * folder_block;  // as when a folder takes its index
  // With 4096-byte blocks, a 10000-byte file whose folder b must be made under a folder that
  // stands adds 4096 + 12288 + 8192, plus the manifest's growth, less what stood at its name.
  const int64_t added = at.folders_to_make * folder_block + charge.of_length(record.size) +
                        (at.adds_entry ? max_folder_growth : 0) +
                        manifest_charge(manifest.saved_size() + record_growth) -
                        manifest_counted - at.replaced;
  return used + added <= bound;
}

int64_t mzu_folder_budget::folders_on_the_way(int destination_fd, const char* name) const {
  vesk_name_walk walk(destination_fd, name);
  int64_t folders = 0;
  while (walk.folder() >= 0) {
    struct stat info;
    if (fstat(walk.folder(), &info) == 0) folders += charge.of(info);
    if (!walk.enter(false)) break;
  }
  return folders;
}

void mzu_folder_budget::placed(int file_fd, int64_t listed_size, int64_t replaced,
                               const mzu_file_manifest& manifest) {
  struct stat info;
  // The file's real charge takes the place of the reserve fits assumed; if fstat fails, the listed
  // size is counted instead.
  const int64_t file = fstat(file_fd, &info) == 0 ? charge.of(info) : charge.of_length(listed_size);
  used += file - replaced;
  const int64_t now = manifest_charge(manifest.saved_size());
  used += now - manifest_counted;
  manifest_counted = now;
}
