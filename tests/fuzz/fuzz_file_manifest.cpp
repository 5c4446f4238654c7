// Reads arbitrary bytes as a manifest file and as an exclude list, and parses them line by
// line the way a downloaded list is read: no read outside the text, and every entry that
// the updater could record comes back unchanged from a saved and reloaded manifest.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/logfile.h"
#include "net/file_manifest.h"
#include "foundation/relative_names.h"

namespace {

std::string directory;

void write_file(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) abort();
  if (size && fwrite(data, 1, size, file) != size) abort();
  fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vesk_client_set_debug_logfile_name("/dev/null");
  char pattern[] = "/tmp/fuzz-manifest-XXXXXX";
  if (!mkdtemp(pattern)) abort();
  directory = pattern;
  atexit([] {
    unlink((directory + "/input.lst").c_str());
    unlink((directory + "/saved.lst").c_str());
    rmdir(directory.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input_path = directory + "/input.lst";
  write_file(input_path, data, size);
  {
    mzu_file_manifest loaded;
    int count = loaded.load_file(input_path.c_str());
    if (count > 0 && loaded.get_count() != count) abort();
    mzu_exclude_list excluded;
    if (excluded.load_file(input_path.c_str()) < 0) abort();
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
  std::string saved_path = directory + "/saved.lst";
  if (manifest.save_file(saved_path.c_str()) != 1) abort();
  mzu_file_manifest reloaded;
  if (reloaded.load_file(saved_path.c_str()) != manifest.get_count()) abort();
  for (const mzu_file_manifest_entry* e = manifest.first(); e; e = e->next) {
    const mzu_file_manifest_entry* back = reloaded.find(e->name);
    if (!back || back->size != e->size || strcmp(back->hash, e->hash) != 0) abort();
  }
  return 0;
}
