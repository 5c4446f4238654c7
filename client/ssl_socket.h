// ssl_socket: the TLS text link, a connection socket with TLS that fills a fixed 4096-byte
// buffer in each main-loop pass from every TLS record that has arrived and hands it to the
// connection holder in the same pass, queues outgoing text in an accumulator filter drained
// into pooled socket buffers (at most 15996 bytes per pass), and sends the telnet
// keep-alive IAC DO 63 every 31 seconds. The library owns and deletes it; its close
// handlers tell its owner (the connection holder, which reaches it as a server_link) once,
// after handing over what was read before the close.
// Layer: client_core (net). GUI thread only, inside the main-loop pass.
#pragma once

#include "client/server_link.h"
#include "net/server_socket_writeable.h"
#include "net/socket_filter.h"

// Seconds counted towards the next keep-alive; shared by all TLS text sockets (there is
// at most one at a time) and not reset at connect time.
extern int keepalive_seconds;

class ssl_socket : public vesk_server_socket_writeable, public server_link {
public:
  // Decrypted bytes one pass takes in and parses, however many records carry them: a
  // server that writes each line in a record of its own keeps pace, and a pass still
  // parses no more than this. The rest waits for the next pass.
  static constexpr int receive_size = 4096;
  static constexpr int keepalive_interval = 31;  // seconds

  explicit ssl_socket(link_owner* owner);
  ~ssl_socket() override;

  // server_link. A start that cannot open a socket reports status failed and closes, so
  // the owner lets go of it at once. The close's reason is not used: the socket closes
  // with "close_connection". Releasing leaves the socket to the library.
  int start(const char* address, int port, const char* host_name) override;
  bool is_connected() const override { return state == state_connected; }
  void send_line(const char* text) override;
  void send_raw(const char* bytes, int count) override { write_data(bytes, count); }
  void close(const char* reason) override;
  void release(const char* reason) override;
  bool wants_identification() const override { return false; }

  const char* get_name() override;
  const char* get_type_name() override;
  void process_input() override;
  void per_second_update() override;
  void do_delayed_close(const char* reason) override;
  void do_transport_failed_close(const char* reason) override;
  void start_connection_success() override;
  void start_connection_failed(const char* reason) override;
  const char* get_pending_write_error() override;
  vesk_socket_buffer* get_next_outgoing_frame() override;
  // Fills the receive buffer from every record there, up to receive_size.
  void read_data() override;

  void write_string(const char* text);
  void write_data(const char* bytes, int count);
  void write_byte(char byte);

  int receive_length() const { return received; }

private:
  // Hands the received bytes to the owner while connected.
  void pass_on_received();
  // Tells the owner about the close, once, unless it has let go already.
  void notify_closed();

  vesk_server_socket_filter* output_filter;
  vesk_server_socket_filter_accumulator* accumulator;
  link_owner* owner;
  int received = 0;
  char receive_buffer[receive_size + 1];
};
