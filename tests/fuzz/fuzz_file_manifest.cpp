// Reads arbitrary bytes as a manifest file and as an exclude list, and parses them line by
// line the way a downloaded list is read: no read outside the text, every entry that the
// updater could record comes back unchanged from a saved and reloaded manifest, and the
// size the manifest counts for its save is what the save writes.
// Everything stays in memory (the readers and the writer take streams), so no input waits
// on the disk; opening, saving and renaming the files are the unit tests' part.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/logfile.h"
#include "foundation/update_names.h"
#include "net/file_manifest.h"

namespace {

// A read-only stream over the bytes.
FILE* open_bytes(const void* data, size_t size) {
  FILE* file = fmemopen(const_cast<void*>(data), size, "rb");
  if (!file) abort();
  return file;
}

}  // namespace

// An input of a few hundred lines makes and frees thousands of small blocks. With the
// sanitizer's default 256 MB quarantine nearly every block comes from fresh pages, and page
// faults and fills take most of the run; 16 MB still holds what one input frees until many
// inputs later, and nothing is kept from one input to the next. ASAN_OPTIONS overrides it.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vesk_client_set_debug_logfile_name("/dev/null");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    mzu_file_manifest loaded;
    FILE* file = open_bytes(data, size);
    int count = loaded.read_from(file);
    fclose(file);
    if (count > 0 && loaded.get_count() != count) abort();
    mzu_exclude_list excluded;
    file = open_bytes(data, size);
    if (excluded.read_from(file) < 0) abort();
    fclose(file);
  }

  // Line by line as the remote list is split (at line feeds only).
  mzu_file_manifest manifest;
  std::string text(reinterpret_cast<const char*>(data), size);
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.find('\0') != std::string::npos) continue;  // refused by the reader
    mzu_file_manifest_entry* entry = nullptr;
    if (!mzu_file_manifest::parse_line("downloaded data", line.c_str(), &entry)) continue;
    if (!entry) continue;
    // What the updater records: an allowed name, on a line the reader takes back whole.
    if (vesk_update_name_is_allowed(entry->name) && mzu_file_manifest::record_fits_a_line(entry))
      manifest.set(entry->name, entry->hash, entry->size);
    mzu_free_manifest_entry(entry);
  }
  char* saved = nullptr;
  size_t saved_size = 0;
  FILE* out = open_memstream(&saved, &saved_size);
  if (!out || !manifest.write_to(out) || fclose(out) != 0) abort();
  if (int64_t(saved_size) != manifest.saved_size()) abort();
  mzu_file_manifest reloaded;
  FILE* in = open_bytes(saved, saved_size);
  int count = reloaded.read_from(in);
  fclose(in);
  free(saved);
  if (count != manifest.get_count() || reloaded.saved_size() != manifest.saved_size()) abort();
  for (const mzu_file_manifest_entry* e = manifest.first(); e; e = e->next) {
    const mzu_file_manifest_entry* back = reloaded.find(e->name);
    if (!back || back->size != e->size || strcmp(back->hash, e->hash) != 0) abort();
  }
  return 0;
}
