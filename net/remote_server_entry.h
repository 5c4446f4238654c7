// Remote-server entries: one remote server that this process keeps an authenticated packet
// link to (name, host, port, credentials, the link while one exists, and a seconds counter
// for the login time-out and automatic reconnection). Entries form one process-wide list,
// ticked once a second by the main-loop pass after the sockets' own tick. The class is
// abstract: the application derives from it to receive the link's packets, transactions
// and status reports.
// Layer: net (foundation, POSIX sockets, OpenSSL, zlib). GUI thread only. Diagnostics:
// module 51.
//
// Deletion: a subclass may delete its entry inside notify_connection_closed (and so inside
// close_connection, start_connection's failure path, and the tick's time-out close). Each
// of those calls is the last thing its caller does with the entry. Destroying an entry
// does not close its link: an owner closes the link first.
#pragma once

#include <cstdint>

#include "net/packet_buffer.h"
#include "net/packet_transaction.h"

class vesk_server_socket_remote_connection;

class vesk_remote_server_entry {
public:
  enum : int {
    flag_outgoing = 0x01,     // this side connects
    flag_disabled = 0x02,
    flag_error = 0x04,
    flag_constructed = 0x08,  // with flag_outgoing: reconnects by itself
  };
  static constexpr int name_size = 128;
  static constexpr int id_size = 33;
  static constexpr int username_size = 64;
  static constexpr int password_size = 128;
  static constexpr int host_size = 64;
  static constexpr int login_time_limit = 15;  // seconds

  // Appended to the list: "(no name)", a fresh id, port -1, mode 0, reconnect every 300 s.
  vesk_remote_server_entry();
  // Leaves the list; the link, if any, is not touched.
  virtual ~vesk_remote_server_entry();
  vesk_remote_server_entry(const vesk_remote_server_entry&) = delete;
  vesk_remote_server_entry& operator=(const vesk_remote_server_entry&) = delete;

  // One application packet; it is released after the call.
  virtual void process_received_packet(vesk_socket_packet_buffer* packet) = 0;
  // A transaction request: non-zero accepts, 0 refuses.
  virtual int process_received_transaction(vesk_socket_packet_transaction* t) = 0;
  // 1 failed, 2 authorizing, 3 rejected, 4 confirmed; the default ignores it.
  virtual void connection_status_report(int code, const char* text);
  // A new link with the type name "Mudlist".
  virtual vesk_server_socket_remote_connection* create_connection();
  // After the entry lost its link; the default does nothing. May delete the entry.
  virtual void notify_connection_closed(const char* reason);

  // Copies, cut to the field's size.
  void set_name(const char* text);
  void set_host(const char* text);
  void set_username(const char* text);
  void set_password(const char* text);
  // The name the server's TLS certificate must carry (empty: the host address itself).
  void set_peer_name(const char* text);

  // The first entry with the text as one of its name's words; else the n-th entry (from 1)
  // when the text is a number n; else null.
  static vesk_remote_server_entry* find_by_name_or_index(const char* text);
  static vesk_remote_server_entry* find_by_id(const char* text);

  // Creates the link and starts connecting to host and port: 1 or 0 (the link goes on in
  // later passes), or -1 when no socket could be started (status 1 "Initial Connect
  // Failure" reported and the link closed, which may have deleted this entry).
  int start_connection();
  // Takes the link out (its output drains), then notify_connection_closed, which may
  // delete this entry.
  void close_connection(const char* reason);
  // Takes the link out and closes it without telling this entry (no status, no
  // notify_connection_closed): what an owner does before destroying the entry.
  void drop_connection(const char* reason);
  bool is_connected() const;
  bool is_authenticated() const;
  void set_connection(vesk_server_socket_remote_connection* connection) { link = connection; }
  vesk_server_socket_remote_connection* get_connection() const { return link; }
  const char* get_ip_text() const;
  // Takes the packet over: sent when connected, else released (logged when a link exists).
  void write_queue_packet(vesk_socket_packet_buffer* packet);
  void queue_transaction(vesk_socket_packet_transaction* t);
  void finish_deferred_transaction(vesk_socket_packet_transaction* t, bool accepted);
  // With the server's "~H", "~R", "~O" colour codes.
  const char* get_status_text() const;
  uint16_t get_next_seqno() const;
  uint16_t get_last_incoming_seqno() const;
  const vesk_socket_packet_transaction* get_pending_transactions() const;

  // The once-a-second tick of every entry: login time-out and reconnection.
  static void per_second_update_all();

  vesk_remote_server_entry* next = nullptr;
  vesk_server_socket_remote_connection* link = nullptr;
  int32_t flags = flag_constructed;
  char name[name_size] = "(no name)";
  char id[id_size] = {};
  char username[username_size] = {};
  char password[password_size] = {};
  int32_t auth_mode = 0;
  char host[host_size] = {};
  char peer_name[256] = {};
  int32_t port = -1;
  int32_t reconnect_interval = 300;
  int32_t seconds_counter = 0;

private:
  void per_second_update();

  bool* deletion_watch = nullptr;  // set to true by the destructor
};

extern vesk_remote_server_entry* vesk_remote_server_list;
