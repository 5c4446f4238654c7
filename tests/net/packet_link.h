// Helpers for the packet tests: packets as byte strings, framing through a framer, reading
// a byte stream back into packets, and two managers joined by their byte queues.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/packet_manager.h"

namespace packet_test {

// Type (little-endian) and payload.
std::string packet(uint16_t type, const std::string& payload);
std::string hex(const std::string& bytes);  // "0c 00 ..."
// Everything the framer has queued or batched, as one byte string.
std::string drain(vesk_socket_packet_framer& framer);
// The packets a byte stream carries, by the unframer, fed in pieces of the given size
// (0: all at once).
std::vector<std::string> unframe(const std::string& stream, int piece = 0);

// What the callbacks of one manager saw, in order, as "event:text" strings.
struct recorder {
  std::vector<std::string> events;
  std::vector<std::string> packets;  // application packets: type and payload bytes
  std::function<int(vesk_socket_packet_transaction*)> on_transaction;
  std::function<void(const char*)> on_nonce;
  void attach(vesk_socket_packet_manager& manager);
};

// Two managers joined by their byte queues: pump() carries framed bytes both ways and
// processes what arrived until both are quiet. Every packet passing is also kept in wire
// order per direction; an optional tamper hook rewrites the server's packets on the way.
struct link_pair {
  std::unique_ptr<vesk_socket_packet_manager> client{new vesk_socket_packet_manager};
  std::unique_ptr<vesk_socket_packet_manager> server{new vesk_socket_packet_manager};
  recorder client_events;
  recorder server_events;
  std::vector<std::string> to_server;  // packets sent by the client
  std::vector<std::string> to_client;  // packets sent by the server
  std::function<void(std::string&)> tamper_to_client;
  std::function<void(std::string&)> tamper_to_server;

  link_pair();
  void pump();
  // Server answers the nonce callback from the given stored hash (mode 1) or password.
  void login(int mode, const char* user = "u", const char* password = "secret-pass");
};

// Moves a manager's output (through get_next_outgoing_buffer) into a byte string.
std::string take_output(vesk_socket_packet_manager& manager);

}  // namespace packet_test
