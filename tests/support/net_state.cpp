// The networking library's process-wide state: the process frame, the socket world, the
// remote-server and connection lists, the TLS context and its settings, and the DNS cache.
#include <openssl/ssl.h>

#include "net/dns.h"
#include "net/packet_socket.h"
#include "net/remote_server_entry.h"
#include "net/server_main.h"
#include "net/server_socket.h"
#include "net/tls.h"
#include "tests/support/process_state.h"

namespace {

// Sockets still on the world list or the destruct chain are the library's own (made on
// the heap, deleted only by its passes) and left by earlier cases: they are deleted the
// library's way, whatever references their owners had kept. A case that puts a socket of
// its own on the list takes it off again itself.
void free_sockets() {
  while (vesk_server_socket* socket = vesk_server_socket_world) {
    vesk_server_socket_world = socket->next;
    socket->next = nullptr;
    socket->reference_count = 0;
    vesk_server_socket::destroy_socket_already_removed(socket);
  }
  for (vesk_server_socket* socket = vesk_server_socket_destruct_chain; socket;
       socket = socket->next) {
    socket->reference_count = 0;
  }
  vesk_server_socket::run_destruct_chain();
}

// The remote lists are only emptied: their entries belong to the application objects
// that made them, which may have lived on an earlier case's stack.
void reset_net_state() {
  vesk_server_main_reset();
  free_sockets();
  vesk_server_socket_destruct_flag = 0;
  vesk_server_socket_debug_switches[0] = 0;
  vesk_server_socket_debug_switches[1] = 0;
  vesk_remote_server_list = nullptr;
  vesk_remote_connection_list = nullptr;
  // As at start-up: no context until a case makes one, so a link refuses TLS at once.
  SSL_CTX_free(vesk_ssl_context);
  vesk_ssl_context = nullptr;
  vesk_ssl_clear_settings();
  vesk_ssl_use_cipher_list_default();
  vesk_dns_reset_cache();
}

test_support::layer_reset net(test_support::layer::net, reset_net_state);

}  // namespace
