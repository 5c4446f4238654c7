// Feeds arbitrary bytes to the configuration loader as a character file or as the system
// file, in a configuration directory of its own. A character record that loads is written
// again and read back: the writer must never write what the reader refuses.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "client/config.h"
#include "client/config_files.h"
#include "foundation/config_dir.h"
#include "foundation/xml.h"
#include "tests/fuzz/fuzz_pieces.h"

namespace {

std::string home_directory;
std::string directory;

void remove_home() { std::filesystem::remove_all(home_directory); }

void write_input(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) abort();
  if (size && fwrite(data, 1, size, file) != size) abort();
  fclose(file);
}

void check_round_trip(const single_config& record) {
  char* text = nullptr;
  size_t length = 0;
  FILE* out = open_memstream(&text, &length);
  {
    vesk_xml_file_writer writer(out);
    if (!record.write_xml(writer)) abort();
  }
  fclose(out);
  FILE* in = fmemopen(text, length, "r");
  {
    vesk_xml_file_reader reader(in);
    char tag[100];
    if (!reader.read_tag(tag, sizeof tag) || strcmp(tag, "single_config") != 0) abort();
    single_config again;
    if (!again.read_xml(reader) || again.name != record.name) abort();
  }
  fclose(in);
  free(text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  send_fuzz_log_nowhere();  // the loader logs every fault it meets; keep the run quiet
  char home[] = "/tmp/fuzz_config_loader-XXXXXX";
  if (!mkdtemp(home)) abort();
  home_directory = home;
  atexit(remove_home);
  setenv("HOME", home, 1);
  if (!vesk_client_set_up_config_directory("Quendris")) abort();
  directory = vesk_client_get_config_directory();
  std::string characters = directory + "/char_configs";
  if (!vesk_client_check_config_directory(characters.c_str())) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1) {
    // The system file; records inside it join the list under their own names.
    write_input(directory + "/quendris.cfg", data + 1, size - 1);
    OConfig::load_system_config_file();
  } else {
    write_input(directory + "/char_configs/Fuzz.cfg", data + 1, size - 1);
    if (single_config* record = OConfig::get_or_load("Fuzz")) check_round_trip(*record);
  }
  return 0;
}
