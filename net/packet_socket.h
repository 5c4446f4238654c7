// The packet socket: a TLS connection socket that carries the packet protocol through its
// own packet manager (received bytes in, framed output out, the per-second tick), and
// turns the manager's callbacks into virtual operations of the socket. The remote
// connection is the packet socket of a remote-server entry (net/remote_server_entry.h):
// it logs in with the entry's credentials, reports the link's progress to the entry as
// status codes, hands it packets and transactions, and detaches from it when it closes.
// Layer: net (foundation, POSIX sockets, OpenSSL, zlib). GUI thread only: everything runs
// inside the main-loop pass. Diagnostics: module 51.
//
// Status codes reported to the entry: 1 failed (with a reason), 2 authorizing, 3 rejected
// (with a reason), 4 confirmed. Once detached a link reports nothing more to its entry.
#pragma once

#include "net/packet_manager.h"
#include "net/server_socket_writeable.h"

class vesk_remote_server_entry;

class vesk_server_socket_packet_base : public vesk_server_socket_writeable {
public:
  // Decrypted bytes one pass takes in: every record the TLS layer holds or the socket has
  // ready, up to one full record's worth, so a server that sends each frame in a record of
  // its own keeps pace while a pass costs no more than one large record does. The rest
  // waits for the next pass.
  static constexpr int read_budget = 16384;

  // A TLS socket whose manager calls back into this socket.
  explicit vesk_server_socket_packet_base(int port);
  // The manager goes first: its pending transactions end with status 3.
  ~vesk_server_socket_packet_base() override;

  // Delivers the received packets; nothing once a close is pending. A malformed frame
  // header fails the transport.
  void process_input() override;
  // The manager's tick, then per_second_hook; nothing once a close is pending.
  void per_second_update() override;
  // "unable to store packet, out of space" once after a packet could not be framed.
  const char* get_pending_write_error() override;
  vesk_socket_buffer* get_next_outgoing_frame() override;
  // Reads up to read_budget bytes into the unframer.
  void read_data() override;

  // One application packet (released after the call).
  virtual void process_received_packet_external(vesk_socket_packet_buffer* packet) = 0;
  // A transaction request: non-zero accepts (or defers), 0 refuses.
  virtual int process_received_transaction_external(vesk_socket_packet_transaction* t) = 0;
  virtual void per_second_hook();
  // The login's outcome. The defaults log the missing handler and close the socket.
  virtual void report_client_auth_failure(const char* reason);
  virtual void report_client_auth_success(const char* username);
  virtual void handle_incoming_username(const char* username);
  virtual void report_server_auth_failure(const char* reason);
  virtual void report_server_auth_success(const char* username);

  void start_client_login(const char* username, const char* password, int mode);
  void start_server_login();
  void send_nonce_response(const char* username, const char* password);
  void send_nonce_response_hpass(const char* username, const char* stored_hash);
  void finish_deferred_transaction(vesk_socket_packet_transaction* t, bool accepted);

  vesk_socket_packet_manager manager;
};

class vesk_server_socket_remote_connection : public vesk_server_socket_packet_base {
public:
  enum : int {
    status_failed = 1,
    status_authorizing = 2,
    status_rejected = 3,
    status_confirmed = 4,
  };

  // Port 0, no owner, first on the connection list; the type name (null allowed) is copied.
  explicit vesk_server_socket_remote_connection(const char* type_name);
  // Leaves the connection list.
  ~vesk_server_socket_remote_connection() override;

  const char* get_name() override;       // the owner's name, or "(no server)"
  const char* get_type_name() override;  // "remote server"

  // Both detach from the owner before the socket closes: the owner's close_connection
  // runs (and may delete the owner), then nothing of the owner is touched again.
  void do_delayed_close(const char* reason) override;
  void do_transport_failed_close(const char* reason) override;
  // Outgoing: starts the login with the owner's credentials (status 2), or closes.
  void start_connection_success() override;
  void start_connection_failed(const char* reason) override;

  void process_received_packet_external(vesk_socket_packet_buffer* packet) override;
  int process_received_transaction_external(vesk_socket_packet_transaction* t) override;
  void report_client_auth_failure(const char* reason) override;
  void report_client_auth_success(const char* username) override;
  // Server role: logins from other servers against the entry list.
  void handle_incoming_username(const char* username) override;
  void report_server_auth_failure(const char* reason) override;
  void report_server_auth_success(const char* username) override;

  virtual void report_status_to_entry(int code, const char* text);
  // Appends the owner's user name and password and copies its mode; false without owner.
  virtual bool get_client_auth_info(vesk_fixed_string& username, vesk_fixed_string& password,
                                    int& mode);

  // The first incoming (not outgoing) entry with the user name; a disabled one, or none,
  // is logged, rejected with status 3 and closes this link; null then.
  vesk_remote_server_entry* find_entry_for_username(const char* username);
  const char* type_name_text() const { return type_name ? type_name : "(null)"; }
  bool login_pending() const { return !manager.no_handshake_pending(); }

  vesk_remote_server_entry* owner = nullptr;
  vesk_server_socket_remote_connection* next_connection = nullptr;

private:
  // Takes the link out of its owner and runs the owner's close_connection.
  void detach(const char* reason);

  char* type_name = nullptr;
};

// Every remote connection, newest first.
extern vesk_server_socket_remote_connection* vesk_remote_connection_list;
