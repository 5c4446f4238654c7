// The packet link: the client's entry in the networking library's list of remote servers,
// whose link runs the framed packet protocol with its three-way login. The connection
// holder owns at most one and deletes it when its link has closed.
// Layer: client_core (no toolkit; net). GUI thread only: the library calls the entry from
// its main-loop pass in the main window's tick.
//
// Client packet types: 0x1100 one command line and "\n" (client to server) or game text
// with ";"-escaped tags (server to client); 0x1101 the web-login token, three lines (name,
// public key, private key), kept in memory and never logged. Transactions are refused;
// other packet types are logged and dropped.
//
// The login's user name and password are settings: QUENDRIS_LINK_USER and
// QUENDRIS_LINK_PASSWORD in the environment replace the built-in ones. Nothing logs the
// password.
#pragma once

#include <cstdint>

#include "net/remote_server_entry.h"

class connection_holder;

constexpr uint16_t packet_type_text = 0x1100;
constexpr uint16_t packet_type_web_login_token = 0x1101;
constexpr int packet_command_text_limit = 5998;  // characters of a command line sent
constexpr int packet_text_piece = 65536;  // received text reaches the parser in pieces this big

// The environment's value when set and non-empty, else the built-in one.
const char* packet_link_user();
const char* packet_link_password();

class packet_socket_linkage : public vesk_remote_server_entry {
public:
  // Stored-hash login mode.
  explicit packet_socket_linkage(connection_holder* holder);
  ~packet_socket_linkage() override;

  void process_received_packet(vesk_socket_packet_buffer* packet) override;
  int process_received_transaction(vesk_socket_packet_transaction* t) override;
  void connection_status_report(int code, const char* text) override;
  vesk_server_socket_remote_connection* create_connection() override;  // type "Ovrelin"
  // Tells the holder, which deletes this entry: nothing runs here after that.
  void notify_connection_closed(const char* reason) override;

  // 0 when already connected; else the entry's start (1 or 0, or -1 after which this entry
  // may be gone). The server's certificate must carry host_name (null: the address).
  int start_packet_connect(const char* address, int port, const char* host_name = nullptr);
  // The text, cut to 5998 characters, and "\n" as one 0x1100 packet; null sends nothing.
  void send_command_packet(const char* text);
  void send_raw_packet(const char* bytes, int count);
  void receive_text_packet(vesk_socket_packet_buffer* packet);
  // A token with a missing line closes the link with a format-error reason.
  void handle_incoming_web_login_token(vesk_socket_packet_buffer* packet);

private:
  connection_holder* holder;
};
