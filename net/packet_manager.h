// The packet layer of one link: frames out, packets in, the three-way login that every
// link passes before it carries application packets, and the link's transactions.
// Layer: net (foundation, zlib). GUI thread only: the owner (the packet socket) feeds
// received bytes into unframer.incoming, takes output with get_next_outgoing_buffer,
// calls process_incoming_packets in its read pass and per_second_update once a second.
// Callbacks run inside those two calls; they may schedule the link's close but must not
// destroy the manager, except a transaction's process_callback during per_second_update.
// Diagnostics: module 2.
//
// The login (packet payloads are text lines joined by "\n"):
//   client -> server, type 2: client nonce, user name
//   server -> client, type 3: server nonce, salt (mode 0) or stored-hash header
//                             "00:20:SALT" (mode 1), server proof
//   client -> server, type 4: client proof
// The secret is SHA-256 hex of salt + password (mode 0) or the final hash of the stored
// password hash (mode 1). A proof is SHA-256 hex of its label, the other side's nonce, ":",
// the user name, ":" and the secret; proofs are compared in constant time. The password
// never crosses the link. The client is done after sending type 4; the server after
// checking it. A login that is not done within 15 per-second ticks fails.
#pragma once

#include <cstdint>

#include "net/packet_buffer.h"
#include "net/packet_framing.h"
#include "net/packet_transaction.h"
#include "net/socket_buffer.h"

// Labels that bind each proof to its direction; client and server use the same pair.
constexpr const char* vesk_packet_server_proof_label = "srv:";
constexpr const char* vesk_packet_client_proof_label = "clnt:";

class vesk_socket_packet_manager {
public:
  enum : uint16_t {
    packet_auth_nonce = 2,     // client's nonce and user name
    packet_auth_response = 3,  // server's nonce, salt or header, server proof
    packet_auth_finish = 4,    // client proof
  };
  enum : int {
    mode_salted = 0,       // secret from a salt and the password
    mode_stored_hash = 1,  // secret from a stored password hash
  };
  // The link counts as authenticated only in login_done; application packets and
  // transactions are delivered only then.
  enum login_state : int { login_none, login_pending, login_done, login_failed };

  static constexpr int transaction_age_limit = 8;  // seconds a reply may take
  static constexpr int login_time_limit = 15;      // seconds a login may take
  static constexpr int nonce_length = 16;
  static constexpr int text_size = 256;            // user name, password, secret
  static constexpr int receive_size = 65530;

  // The manager frees the packet after the call.
  typedef void (*packet_callback_type)(void* user, vesk_socket_packet_buffer* packet);
  // Non-zero accepts (or defers, with the transaction's deferred flag set), 0 refuses.
  typedef int (*transaction_callback_type)(void* user, vesk_socket_packet_transaction* t);
  // A reason or a user name.
  typedef void (*text_callback_type)(void* user, const char* text);

  vesk_socket_packet_manager();
  // Pending transactions end with status 3 (link destroyed).
  ~vesk_socket_packet_manager();
  vesk_socket_packet_manager(const vesk_socket_packet_manager&) = delete;
  vesk_socket_packet_manager& operator=(const vesk_socket_packet_manager&) = delete;

  // Frames the packet (a failure sets the framer's error flag) and disposes of it; the
  // manager takes ownership in every case.
  void send_packet(vesk_socket_packet_buffer* packet);
  // A pooled buffer of framed output, or null when there is none.
  vesk_socket_buffer* get_next_outgoing_buffer();
  // The next received packet (the caller disposes of it), or null. Frames that give no
  // packet (dropped by the unframer, or shorter than the 2-byte type: logged) are skipped.
  vesk_socket_packet_buffer* get_next_incoming_packet();
  // Handles every complete packet received: login packets while the login is pending,
  // then transactions and the packet callback once it is done; packets on a link that is
  // not authenticated are logged and dropped. The count of packets taken.
  int process_incoming_packets();
  // One packet by the login state (the caller keeps ownership).
  void process_incoming_packet(vesk_socket_packet_buffer* packet);
  // Ages the transactions (status 2 past the age limit) and the pending login.
  void per_second_update();
  // The link is closing: process_incoming_packets hands out nothing more, not even the
  // rest of the frame it is working through.
  void stop_delivery() { delivery_stopped = true; }

  // Client role: sends type 2 and waits for type 3. Texts are cut to 255 characters.
  void start_client_login(const char* username, const char* password, int mode);
  // Server role: waits for type 2, then calls the nonce callback, which must answer with
  // one of the two send_nonce_response calls (or let the link close).
  void start_server_login();
  void send_nonce_response(const char* username, const char* password);
  void send_nonce_response_hpass(const char* username, const char* stored_hash);

  bool no_handshake_pending() const { return state != login_pending; }
  login_state get_login_state() const { return state; }
  bool is_authenticated() const { return state == login_done; }
  int get_expected_auth_type() const { return expected_auth_type; }
  const char* get_client_nonce() const { return client_nonce; }
  const char* get_server_nonce() const { return server_nonce; }
  const char* get_username() const { return username; }
  // Login texts set from outside (a null text empties one): the secret, user name and
  // password keep 255 characters at most, the nonces 16.
  void set_secret(const char* text);
  void set_username(const char* text);
  void set_password(const char* text);
  void set_client_nonce(const char* text);
  void set_server_nonce(const char* text);
  // Draw a fresh nonce of 16 random characters.
  void new_client_nonce() { new_nonce(client_nonce); }
  void new_server_nonce() { new_nonce(server_nonce); }
  // The framer could not frame a packet, or the unframer met a malformed frame header:
  // the owner fails the link. Clears the framer's flag.
  bool take_link_error() {
    bool framing = framer.take_error();
    return framing || unframer.has_failed();
  }

  // Transactions. The next outgoing sequence number starts at a random 1..65535.
  void queue_transaction(vesk_socket_packet_transaction* transaction);
  // Types 16, 17 and 18 (takes ownership, true); false for any other packet.
  bool handle_transaction_packet(vesk_socket_packet_buffer* packet);
  void send_transaction_reply(vesk_socket_packet_transaction* transaction);
  void finish_deferred_transaction(vesk_socket_packet_transaction* transaction, bool accepted);
  uint16_t get_next_sequence_number() const { return next_sequence_number; }
  // Resumes numbering at a given value (0 becomes 1).
  void set_next_sequence_number(uint16_t number) { next_sequence_number = number ? number : 1; }
  uint16_t get_last_incoming_sequence_number() const { return last_incoming_sequence_number; }
  const vesk_socket_packet_transaction* get_pending_transactions() const { return pending; }

  // Managers destroyed in this process so far.
  static int destruction_count();

  vesk_socket_packet_framer framer;
  vesk_socket_packet_unframer unframer;

  void* user = nullptr;  // first argument of every callback
  packet_callback_type packet_callback = nullptr;
  transaction_callback_type transaction_callback = nullptr;
  text_callback_type client_auth_failure_callback = nullptr;
  text_callback_type client_auth_success_callback = nullptr;
  text_callback_type nonce_callback = nullptr;  // server role: the user name
  text_callback_type server_auth_failure_callback = nullptr;
  text_callback_type server_auth_success_callback = nullptr;

private:
  void handle_incoming_packet(vesk_socket_packet_buffer* packet);
  void handle_incoming_auth_nonce(vesk_socket_packet_buffer* packet);
  void handle_incoming_auth_response(vesk_socket_packet_buffer* packet);
  void try_finish_3way_handshake(vesk_socket_packet_buffer* packet);
  void send_auth_response(const char* salt_or_header);
  void auth_failure(const char* reason);
  void report_client_auth_success();
  void report_server_auth_success();
  void wipe_login();
  void new_nonce(char* nonce);
  void handle_incoming_transaction(vesk_socket_packet_buffer* packet);
  void handle_transaction_reply(vesk_socket_packet_buffer* packet);

  uint16_t next_sequence_number;
  uint16_t last_incoming_sequence_number = 0;
  vesk_socket_packet_transaction* pending = nullptr;  // newest first
  login_state state = login_none;
  bool delivery_stopped = false;
  int expected_auth_type = 0;
  int auth_seconds = 0;
  int mode = mode_salted;
  int is_client = 0;
  char client_nonce[nonce_length + 1] = {};
  char server_nonce[nonce_length + 1] = {};
  char secret[text_size] = {};
  char username[text_size] = {};
  char password[text_size] = {};
  char receive_area[receive_size];
};
