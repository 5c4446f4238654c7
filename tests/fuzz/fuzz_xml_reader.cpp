// Feeds arbitrary bytes to the XML reader the way the configuration loader uses it: the
// header line through fget_line, then nested elements read as texts, numbers, CDATA or
// skipped, chosen by the first letter of each tag.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "foundation/log.h"
#include "foundation/record_file.h"
#include "foundation/xml.h"

namespace {

void walk(vesk_xml_reader& reader, int level) {
  char tag[100];
  while (reader.read_tag(tag, sizeof tag)) {
    switch (tag[0]) {
      case 't': {
        char text[64];
        reader.read_data(text, sizeof text);
        break;
      }
      case 'n': {
        int value = 0;
        reader.read_data(&value);
        break;
      }
      case 'c': {
        unsigned char bytes[40];
        reader.read_cdata(bytes, sizeof bytes);
        break;
      }
      case 's':
        reader.skip_data();
        break;
      default:
        if (level < 40) walk(reader, level + 1);
        else reader.skip_data();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vesk_log_disable();  // the reader logs every fault it meets; keep the run quiet
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<char> copy(data, data + size);
  FILE* file = fmemopen(copy.data(), copy.size(), "r");
  if (!file) return 0;
  char line[200];
  if (fget_line(file, line, sizeof line) > 0) vesk_xml_reader::check_xml_header_string(line);
  {
    vesk_xml_file_reader reader(file);
    // Top-level elements until the source ends; a stray closing tag does not end it.
    for (int round = 0; round < 1000 && !feof(file); ++round) walk(reader, 0);
  }
  fclose(file);

  std::vector<char> text(data, data + size);
  text.push_back('\0');
  vesk_xml_reader::compact_string(text.data());
  return 0;
}
