// A transaction of the packet link: a request packet that expects exactly one reply
// (acknowledged or refused), or none within the packet manager's age limit.
// Layer: net (foundation). GUI thread only: transactions are built, queued, answered and
// called back inside the read pass or the per-second tick. Diagnostics: module 51.
//
// Packets (payload integers little-endian): 16 request, 17 reply acknowledged, 18 reply
// refused; each payload starts with the sequence number and the transaction type (2 bytes
// each), then the data. Reading a transaction starts at the data behind those four bytes.
//
// Outgoing: the sender derives a class that overrides process_callback, builds it with a
// transaction type, writes the request data and hands it to
// vesk_socket_packet_manager::queue_transaction, which owns it from then on and deletes it
// after calling process_callback exactly once. Incoming: the manager builds one per request
// and passes it to the application's transaction callback; the application writes the
// reply data into it.
#pragma once

#include <cstdint>

#include "net/packet_buffer.h"

class vesk_socket_packet_transaction {
public:
  enum : uint16_t {
    packet_request = 16,
    packet_acknowledged = 17,
    packet_refused = 18,
  };
  // Status values of process_callback.
  enum : int {
    status_acknowledged = 0,  // the reply is the incoming packet
    status_refused = 1,
    status_timed_out = 2,
    status_link_destroyed = 3,
  };

  // Outgoing: a type-16 request with sequence number 0 and the transaction type.
  explicit vesk_socket_packet_transaction(uint16_t type);
  // Incoming: takes the packet (a request or reply with at least four payload bytes) and
  // reads its sequence number and type; the outgoing packet becomes a type-17 reply with
  // the same two numbers.
  explicit vesk_socket_packet_transaction(vesk_socket_packet_buffer* packet);
  // Frees and releases both packets.
  virtual ~vesk_socket_packet_transaction();
  // The outcome of an outgoing transaction; every queued transaction overrides it (the
  // base only logs the misuse).
  virtual void process_callback(int status);

  vesk_socket_packet_transaction(const vesk_socket_packet_transaction&) = delete;
  vesk_socket_packet_transaction& operator=(const vesk_socket_packet_transaction&) = delete;

  // Stores the number and writes it into payload bytes 0-1 of the outgoing packet.
  void set_seqno(uint16_t number);
  uint16_t get_seqno() const { return sequence_number; }
  uint16_t get_type() const { return transaction_type; }
  // An incoming transaction answered later with
  // vesk_socket_packet_manager::finish_deferred_transaction.
  void set_deferred(bool flag) { deferred = flag ? 1 : 0; }
  bool is_deferred() const { return deferred != 0; }

  // Append to the outgoing packet; false (logged) without one or when it is full.
  bool write(const void* bytes, int size);
  bool write(const char* text);
  bool write(uint8_t byte);

  // Read the incoming packet; without one a logged misuse and false or 0.
  bool is_empty();
  uint8_t get_byte();
  int get_line(char* destination, int size);
  int get_data(void* destination, int n);

  vesk_socket_packet_buffer* incoming_packet = nullptr;
  vesk_socket_packet_buffer* outgoing_packet = nullptr;
  vesk_socket_packet_transaction* next = nullptr;  // the manager's pending list
  int age = 0;  // per-second ticks spent pending

  // Two free texts for the application, 511 characters at most; null empties one.
  void set_text_1(const char* text);
  void set_text_2(const char* text);
  const char* get_text_1() const { return text_1; }
  const char* get_text_2() const { return text_2; }

private:
  uint16_t sequence_number = 0;
  uint16_t transaction_type = 0;
  int deferred = 0;
  char text_1[512] = {};
  char text_2[512] = {};
};
