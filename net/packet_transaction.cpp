/*
 * Builds and reads the packets of one transaction. Each packet starts with a 4-byte header: the
 * sequence number, then the transaction type, each as a 16-bit little-endian value. The outgoing
 * constructor writes a request with sequence 0, which set_seqno patches in place once a number is
 * given. The incoming constructor takes the received packet, reads its header and starts an
 * acknowledgement that repeats the same header. The write calls append to the outgoing packet and
 * the get calls read the incoming one, logging misuse when that packet is missing; the destructor
 * disposes of both.
 */
#include "net/packet_transaction.h"

#include <cstdio>

#include "foundation/log.h"

namespace {

void misuse(const char* text) { vesk_log_message(text, VESK_LOG_MISUSE, VESK_MODULE_SOCKETS); }

uint16_t read_u16(vesk_socket_packet_buffer* packet) {
  // The low byte is read in its own statement because the order of two calls inside one expression
  // is unspecified; for example, bytes 0x34 then 0x12 give 0x1234.
  uint16_t low = packet->read_byte();
  return static_cast<uint16_t>(low | (packet->read_byte() << 8));
}

void write_u16(vesk_socket_packet_buffer* packet, uint16_t value) {
  packet->write_byte(static_cast<uint8_t>(value & 0xff));
  packet->write_byte(static_cast<uint8_t>(value >> 8));
}

void copy_text(char (&destination)[512], const char* text) {
  // The text is cut to 511 characters plus the terminator, and a null text is stored as empty.
  snprintf(destination, sizeof destination, "%s", text ? text : "");
}

}  // namespace

void vesk_socket_packet_transaction::set_text_1(const char* text) { copy_text(text_1, text); }
void vesk_socket_packet_transaction::set_text_2(const char* text) { copy_text(text_2, text); }

vesk_socket_packet_transaction::vesk_socket_packet_transaction(uint16_t type)
    : transaction_type(type) {
  outgoing_packet = vesk_socket_packet_buffer::allocate();
  outgoing_packet->init(packet_request);
  // This placeholder sequence number sits at offsets 0 and 1, where set_seqno overwrites it.
  write_u16(outgoing_packet, 0);
  write_u16(outgoing_packet, type);
}

vesk_socket_packet_transaction::vesk_socket_packet_transaction(vesk_socket_packet_buffer* packet)
    : incoming_packet(packet) {
  sequence_number = read_u16(packet);
  transaction_type = read_u16(packet);
  outgoing_packet = vesk_socket_packet_buffer::allocate();
  outgoing_packet->init(packet_acknowledged);
  // The reply repeats the request's sequence number and type, so the sending side can match the
  // reply to its request.
  write_u16(outgoing_packet, sequence_number);
  write_u16(outgoing_packet, transaction_type);
}

vesk_socket_packet_transaction::~vesk_socket_packet_transaction() {
  vesk_socket_packet_buffer::dispose(incoming_packet);
  vesk_socket_packet_buffer::dispose(outgoing_packet);
}

void vesk_socket_packet_transaction::process_callback(int /*status*/) {
  misuse("Error in vesk_socket_packet_transaction::process_callback(), this should never be "
         "invoked.");
}

void vesk_socket_packet_transaction::set_seqno(uint16_t number) {
  sequence_number = number;
  if (!outgoing_packet) return;
  // Patches the two header bytes in place, low byte first, leaving the rest of the request as
  // written; the sequence number is kept even without a packet.
  outgoing_packet->write_at_location(static_cast<uint8_t>(number & 0xff), 0);
  outgoing_packet->write_at_location(static_cast<uint8_t>(number >> 8), 1);
}

bool vesk_socket_packet_transaction::write(const void* bytes, int size) {
  if (!outgoing_packet) {
    misuse("Error in vesk_socket_packet_transaction::write(p, size), null outgoing packet?");
    return false;
  }
  return outgoing_packet->write_data(bytes, size);
}

bool vesk_socket_packet_transaction::write(const char* text) {
  if (!outgoing_packet) {
    misuse("Error in vesk_socket_packet_transaction::write(p), null outgoing packet?");
    return false;
  }
  return outgoing_packet->write_string(text);
}

bool vesk_socket_packet_transaction::write(uint8_t byte) {
  if (!outgoing_packet) {
    misuse("Error in vesk_socket_packet_transaction::write(ch), null outgoing packet?");
    return false;
  }
  return outgoing_packet->write_byte(byte);
}

bool vesk_socket_packet_transaction::is_empty() {
  if (!incoming_packet) {
    misuse("Error in vesk_socket_packet_transaction::is_empty(), null incoming packet?");
    return false;
  }
  // True once the read position has reached the length; without a packet the result is false.
  return incoming_packet->read_position >= incoming_packet->length;
}

uint8_t vesk_socket_packet_transaction::get_byte() {
  if (!incoming_packet) {
    misuse("Error in vesk_socket_packet_transaction::get_byte(), null incoming packet?");
    return 0;
  }
  return incoming_packet->read_byte();
}

int vesk_socket_packet_transaction::get_line(char* destination, int size) {
  if (!incoming_packet) {
    misuse("Error in vesk_socket_packet_transaction::get_line(dest, len), null incoming packet?");
    return 0;
  }
  return incoming_packet->read_line(destination, size);
}

int vesk_socket_packet_transaction::get_data(void* destination, int n) {
  if (!incoming_packet) {
    misuse("Error in vesk_socket_packet_transaction::get_data(dest, len), null incoming packet?");
    return 0;
  }
  return incoming_packet->read_data(destination, n);
}
