/*
 * Builds test plumbing for packet managers. A packet is two type bytes, low byte first, followed
 * by its payload. Framed bytes are read out of a framer or out of a manager's outgoing buffers,
 * and streams are cut back into packets by a fresh unframer. recorder::attach points every
 * callback of one manager at a recorder through the manager's user pointer, so events land as
 * prefixed strings in call order. link_pair joins a client and a server: pump() moves each side's
 * output into the other's incoming queue and processes it, and login() arms the server's nonce
 * answer before starting both logins.
 */
#include "tests/net/packet_link.h"

#include <cstdio>

#include "foundation/fixed_string.h"
#include "foundation/password_hash.h"

namespace packet_test {

std::string packet(uint16_t type, const std::string& payload) {
  std::string bytes;
  // Low byte first: type 0x1100 becomes bytes 00 11, which type_of in the tests reads back the
  // same way.
  bytes += static_cast<char>(type & 0xff);
  bytes += static_cast<char>(type >> 8);
  return bytes + payload;
}

std::string hex(const std::string& bytes) {
  std::string out;
  char digits[4];
  for (unsigned char c : bytes) {
    // digits holds a space, two hex digits and the terminator. The space is left off only before
    // the first byte, so "\x0c\x00" prints as "0c 00".
    snprintf(digits, sizeof digits, out.empty() ? "%02x" : " %02x", c);
    out += digits;
  }
  return out;
}

std::string drain(vesk_socket_packet_framer& framer) {
  // Batched frames are not in outgoing until flushed, so flushing first keeps the last batch in
  // the result.
  framer.flush_batch();
  std::string out(size_t(framer.outgoing.get_size()), '\0');
  // Skipped when nothing is queued, so read_block is never asked for zero bytes.
  if (!out.empty()) framer.outgoing.read_block(&out[0], int(out.size()));
  return out;
}

std::vector<std::string> unframe(const std::string& stream, int piece) {
  std::unique_ptr<vesk_socket_packet_unframer> unframer(new vesk_socket_packet_unframer);
  std::vector<std::string> packets;
  // One receive_size area receives each frame in turn; each frame is copied out by the count
  // get_frame returns.
  std::unique_ptr<char[]> area(new char[vesk_socket_packet_manager::receive_size]);
  // A piece of 0 or less feeds the whole stream in one put_data. A piece of 3 on a 10-byte stream
  // feeds 3, 3, 3 and 1 bytes, which splits frames across calls.
  size_t step = piece > 0 ? size_t(piece) : stream.size();
  for (size_t at = 0; at < stream.size(); at += step) {
    size_t n = std::min(step, stream.size() - at);
    unframer->incoming.put_data(stream.data() + at, int(n));
    // All complete frames are drained after every piece, since one piece may finish several. A
    // count of 0 or less adds no packet.
    while (unframer->frame_available()) {
      int count = unframer->get_frame(area.get(), vesk_socket_packet_manager::receive_size);
      if (count > 0) packets.emplace_back(area.get(), size_t(count));
    }
  }
  return packets;
}

namespace {

// Recovers the recorder that attach stored as manager.user.
recorder& of(void* user) { return *static_cast<recorder*>(user); }

}  // namespace

void recorder::attach(vesk_socket_packet_manager& manager) {
  // Every callback dereferences this pointer, so the recorder must outlive the manager's use of
  // it.
  manager.user = this;
  manager.packet_callback = [](void* user, vesk_socket_packet_buffer* p) {
    of(user).packets.emplace_back(p->bytes(), size_t(p->length));
  };
  manager.transaction_callback = [](void* user, vesk_socket_packet_transaction* t) {
    recorder& r = of(user);
    r.events.push_back("transaction:" + std::to_string(t->get_seqno()));
    // Without an on_transaction hook the callback returns 0.
    return r.on_transaction ? r.on_transaction(t) : 0;
  };
  manager.client_auth_failure_callback = [](void* user, const char* text) {
    of(user).events.push_back(std::string("client failure:") + text);
  };
  manager.client_auth_success_callback = [](void* user, const char* text) {
    of(user).events.push_back(std::string("client success:") + text);
  };
  manager.nonce_callback = [](void* user, const char* text) {
    recorder& r = of(user);
    r.events.push_back(std::string("nonce:") + text);
    // on_nonce is where a test answers the nonce; login() sets it on the server recorder.
    if (r.on_nonce) r.on_nonce(text);
  };
  manager.server_auth_failure_callback = [](void* user, const char* text) {
    of(user).events.push_back(std::string("server failure:") + text);
  };
  manager.server_auth_success_callback = [](void* user, const char* text) {
    of(user).events.push_back(std::string("server success:") + text);
  };
}

std::string take_output(vesk_socket_packet_manager& manager) {
  std::string out;
  // Each buffer is copied and released before the next is taken, until the manager returns null.
  while (vesk_socket_buffer* buffer = manager.get_next_outgoing_buffer()) {
    out.append(buffer->data, size_t(buffer->length));
    vesk_socket_buffer::release(buffer);
  }
  return out;
}

link_pair::link_pair() {
  // Both recorders are attached here, so every callback after construction is recorded.
  client_events.attach(*client);
  server_events.attach(*server);
}

namespace {

// Carries one direction; true when anything moved.
bool carry(vesk_socket_packet_manager& from, vesk_socket_packet_manager& to,
           std::vector<std::string>& seen, const std::function<void(std::string&)>& tamper) {
  // Empty output means this direction is quiet this round.
  std::string bytes = take_output(from);
  if (bytes.empty()) return false;
  // The packets are split out to record them. Without a tamper hook, the original bytes are
  // delivered unchanged.
  std::vector<std::string> packets = unframe(bytes);
  seen.insert(seen.end(), packets.begin(), packets.end());
  if (tamper) {
    // Tampered packets are re-framed in a fresh framer, so the receiver gets a well-formed stream
    // with altered contents.
    std::unique_ptr<vesk_socket_packet_framer> framer(new vesk_socket_packet_framer);
    for (std::string& p : packets) {
      tamper(p);
      framer->store_frame(p.data(), int(p.size()));
    }
    bytes = drain(*framer);
  }
  to.unframer.incoming.put_data(bytes.data(), int(bytes.size()));
  // The receiver processes at once and may queue replies, which the next carry picks up.
  to.process_incoming_packets();
  return true;
}

}  // namespace

void link_pair::pump() {
  // At most 20 rounds. The loop ends early on the first round in which neither direction moved
  // anything.
  for (int round = 0; round < 20; ++round) {
    bool moved = carry(*client, *server, to_server, tamper_to_server);
    // carry is placed before the || so the server side is carried even when the client side
    // already moved bytes.
    moved = carry(*server, *client, to_client, tamper_to_client) || moved;
    if (!moved) return;
  }
}

void link_pair::login(int mode, const char* user, const char* password) {
  // Copied so the nonce callback can still use the password after login returns.
  std::string pass = password;
  vesk_socket_packet_manager* s = server.get();
  server_events.on_nonce = [s, mode, pass](const char* name) {
    // Salted mode hands over the plain password. Any other mode builds a stored hash from "pepper"
    // and the password, whose header the tests expect as "00:20:pepper".
    if (mode == vesk_socket_packet_manager::mode_salted) {
      s->send_nonce_response(name, pass.c_str());
    } else {
      vesk_fixed_string stored;
      vesk_make_password_hash(stored, "pepper", pass.c_str());
      s->send_nonce_response_hpass(name, stored.text());
    }
  };
  // The server enters login before pump() can carry the client's first packet to it.
  server->start_server_login();
  client->start_client_login(user, password, mode);
  pump();
}

}  // namespace packet_test
