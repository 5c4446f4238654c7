// The networking library's process-wide state: the process frame, the socket world, the
// remote-server and connection lists and the DNS cache.
#include "net/dns.h"
#include "net/packet_socket.h"
#include "net/remote_server_entry.h"
#include "net/server_main.h"
#include "net/server_socket.h"
#include "tests/support/process_state.h"

namespace {

// The socket world and the remote lists are only emptied, never freed: a case may have put
// sockets that lived on its stack on them, which are gone now.
void reset_net_state() {
  vesk_server_main_reset();
  vesk_server_socket_world = nullptr;
  vesk_server_socket_destruct_chain = nullptr;
  vesk_server_socket_destruct_flag = 0;
  vesk_server_socket_debug_switches[0] = 0;
  vesk_server_socket_debug_switches[1] = 0;
  vesk_remote_server_list = nullptr;
  vesk_remote_connection_list = nullptr;
  vesk_dns_reset_cache();
}

test_support::layer_reset net(test_support::layer::net, reset_net_state);

}  // namespace
