// Feeds arbitrary bytes to the server-text parser twice: in one chunk and in chunks cut at
// places the input chooses. Both must give the same text, tags, echo changes and bells in
// the same order, every run and tag must stay inside its limits, and the warnings (logged
// to /dev/null) must format safely whatever the bytes are.
// Input: byte 0 picks the link (bit 0) and seeds the cuts; the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/telnet_protocol_parser.h"
#include "tests/fuzz/fuzz_pieces.h"

namespace {

void check(bool ok) {
  if (!ok) abort();
}

class recorder : public telnet_parser_sink {
public:
  std::vector<std::string> seen;  // text runs merged: only they may be cut differently
  bool inside = false;

  void begin_server_output() override {
    check(!inside);
    inside = true;
  }
  void server_output(const char* bytes, int count) override {
    check(inside && count > 0 && count <= telnet_protocol_parser::max_run_length);
    if (!seen.empty() && seen.back()[0] == 'T')
      seen.back().append(bytes, (size_t)count);
    else
      seen.push_back("T" + std::string(bytes, (size_t)count));
  }
  void process_tagged_data(const char* tag, const char* data, int length) override {
    check(inside && length >= 0 && length <= telnet_protocol_parser::max_data_length);
    check(strlen(tag) <= (size_t)telnet_protocol_parser::max_name_length);
    check(data[length] == '\0' && memchr(data, '\r', (size_t)length) == nullptr);
    seen.push_back("G" + std::string(tag) + '\0' + std::string(data, (size_t)length));
  }
  void hide_input() override { seen.push_back("H"); }
  void show_input() override { seen.push_back("S"); }
  void ring_bell() override { seen.push_back("B"); }
  void end_server_output() override {
    check(inside);
    inside = false;
  }
};

void feed(telnet_protocol_parser& parser, bool tagged, const char* bytes, int length) {
  if (tagged)
    parser.process_tagged_rx_text(bytes, length);
  else
    parser.process_rx_text(bytes, length);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  send_fuzz_log_nowhere();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_input input;
  if (!split_fuzz_input(data, size, input) || size > (1u << 20)) return 0;
  const bool tagged = (input.selector & 1) != 0;

  recorder whole;
  telnet_protocol_parser whole_parser(&whole);
  feed(whole_parser, tagged, (const char*)input.stream, (int)input.size);

  recorder cut;
  telnet_protocol_parser cut_parser(&cut);
  feed_in_pieces(input.stream, input.size, fuzz_cutter::seeded(input.selector),
                 [&](const uint8_t* piece, size_t length) {
                   feed(cut_parser, tagged, (const char*)piece, (int)length);
                   return true;
                 });

  check(whole.seen == cut.seen);
  check(whole_parser.state() == cut_parser.state());
  return 0;
}
