// Feeds arbitrary bytes to the unframer and to a packet manager in each login state: no
// read outside the received bytes or the frame buffers, no packet larger than the largest
// frame content, and the manager never reports a login it did not complete.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "foundation/log.h"
#include "foundation/logfile.h"
#include "net/packet_manager.h"
#include "tests/fuzz/fuzz_pieces.h"

namespace {

int success_count = 0;

void on_success(void*, const char*) { ++success_count; }
void on_text(void*, const char*) {}
void on_packet(void*, vesk_socket_packet_buffer* packet) {
  if (packet->length < 2 || packet->length > vesk_socket_packet_unframer::max_inflated) abort();
}
int on_transaction(void*, vesk_socket_packet_transaction* t) { return t->get_type() & 1; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vesk_client_set_debug_logfile_name("/dev/null");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_input input;
  if (!split_fuzz_input(data, size, input)) return 0;
  int selector = input.selector;
  // Pieces of 1 to 63 bytes, or everything at once.
  const fuzz_cutter cutter = fuzz_cutter::fixed((selector >> 2) & 63);

  static std::unique_ptr<vesk_socket_packet_unframer> unframer;
  unframer.reset(new vesk_socket_packet_unframer);
  static char area[vesk_socket_packet_manager::receive_size];
  feed_in_pieces(input.stream, input.size, cutter, [&](const uint8_t* piece, size_t n) {
    unframer->incoming.put_data(piece, int(n));
    while (unframer->frame_available()) {
      int count = unframer->get_frame(area, sizeof area);
      if (count < 0 || count > vesk_socket_packet_unframer::max_inflated) abort();
    }
    return true;
  });

  std::unique_ptr<vesk_socket_packet_manager> manager(new vesk_socket_packet_manager);
  manager->packet_callback = on_packet;
  manager->transaction_callback = on_transaction;
  manager->client_auth_failure_callback = on_text;
  manager->server_auth_failure_callback = on_text;
  manager->nonce_callback = on_text;
  manager->client_auth_success_callback = on_success;
  manager->server_auth_success_callback = on_success;
  switch (selector & 3) {
    case 1:
      manager->start_client_login("user", "password", 0);
      break;
    case 2:
      manager->start_client_login("user", "password", 1);
      break;
    case 3:
      manager->start_server_login();
      break;
    default:
      break;
  }
  success_count = 0;
  feed_in_pieces(input.stream, input.size, cutter, [&](const uint8_t* piece, size_t n) {
    manager->unframer.incoming.put_data(piece, int(n));
    manager->process_incoming_packets();
    manager->per_second_update();
    return true;
  });
  // Random bytes cannot forge a proof.
  if (success_count != 0 || manager->is_authenticated()) abort();
  return 0;
}
