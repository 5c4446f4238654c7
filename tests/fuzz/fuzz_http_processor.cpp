// Feeds arbitrary bytes to the HTTP message processor as a response to a GET or a HEAD, or
// as requests in the server role, once whole and once in pieces: no read outside the
// bytes, no body byte beyond a known content length, and the same callbacks, body and
// result however the input is split.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "foundation/logfile.h"
#include "net/http_processor.h"
#include "tests/fuzz/fuzz_pieces.h"

namespace {

using processor = vesk_http_data_processor_oline;

struct trace {
  std::string events;
  std::string body;
  int64_t message_body = 0;  // body bytes of the current message
  int result = 1;
};

int on_received(processor* p, void* user) {
  auto* t = static_cast<trace*>(user);
  t->events += "R" + std::to_string(p->get_status_code());
  t->message_body = 0;
  return 1;
}
int on_complete(processor*, void* user) {
  static_cast<trace*>(user)->events += "C";
  return 1;
}
int on_data(processor* p, void* user, const char* data, int length) {
  auto* t = static_cast<trace*>(user);
  if (length < 1) abort();
  t->body.append(data, size_t(length));
  t->message_body += length;
  if (t->events.empty() || t->events.back() != 'D') t->events += "D";
  // Never more than a known content length (chunked bodies carry their own sizes).
  if (p->get_content_length() >= 0 && !p->transfer_coding[0] &&
      t->message_body > p->get_content_length())
    abort();
  return 1;
}
void on_close(processor*, void* user) { static_cast<trace*>(user)->events += "X"; }

trace run(int role, const uint8_t* data, size_t size, fuzz_cutter cutter) {
  trace t;
  std::unique_ptr<processor> p(new processor);
  p->user = &t;
  p->on_message_received = on_received;
  p->on_message_complete = on_complete;
  p->on_content_data = on_data;
  p->on_close_connection = on_close;
  p->close_requested = role == 0;
  if (role == 1) p->start_http_HEAD("h", "/");
  if (role == 0 || role == 2) p->start_http_GET("h", "/");
  char out[512];
  while (p->get_outgoing_data(out, sizeof out) > 0) {
  }
  // Answers are taken only at the end, so when the connection closes does not depend on
  // how the input was split.
  feed_in_pieces(data, size, cutter, [&](const uint8_t* bytes, size_t n) {
    t.result = p->feed_received_data(reinterpret_cast<const char*>(bytes), int(n));
    return t.result == 1;
  });
  while (p->get_outgoing_data(out, sizeof out) > 0) {
  }
  if (t.result == 1) t.events += p->connection_closed() ? "E" : "";
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vesk_client_set_debug_logfile_name("/dev/null");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_input input;
  if (!split_fuzz_input(data, size, input)) return 0;
  // 0 client GET asking for the close, 1 client HEAD, 2 client GET keeping the connection,
  // 3 server.
  int role = input.selector & 3;
  size_t piece = size_t((input.selector >> 2) & 63) + 1;
  trace whole = run(role, input.stream, input.size, fuzz_cutter::fixed(0));
  trace pieces = run(role, input.stream, input.size, fuzz_cutter::fixed(piece));
  // A split feed may end with 0 (input no longer wanted) where the whole one took it all.
  bool whole_ok = whole.result >= 0, pieces_ok = pieces.result >= 0;
  if (whole_ok != pieces_ok || whole.events != pieces.events || whole.body != pieces.body) abort();
  return 0;
}
