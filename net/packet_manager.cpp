/*
 * Runs one packet link: packets to send go through the framer into socket buffers, and received
 * bytes come out of the unframer as packets that go to the login exchange until it succeeds and
 * afterwards to transactions or the application's packet callback. The login is a nonce-and-proof
 * handshake in which the client sends its nonce and name, the server answers with its nonce, a
 * salt or stored-hash header and a proof hashed from the client nonce, name and a shared secret,
 * and the client replies with a proof over the server nonce. Each side checks the other's proof.
 * Nonces, names and secrets are wiped when a login starts, fails or succeeds, and when the manager
 * is destroyed. Transactions are numbered requests kept in a singly linked pending list until a
 * reply, a timeout in per_second_update or the manager's destruction ends them with
 * process_callback and a delete.
 */
#include "net/packet_manager.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "foundation/log.h"
#include "foundation/random.h"
#include "foundation/password_hash.h"
#include "foundation/sha256.h"

namespace {

// Counts destructions of every manager; per_second_update compares it across its callbacks to
// learn whether a manager, possibly itself, was destroyed meanwhile.
int destructions = 0;

void log_packets(const char* text, int flags) {
  vesk_log_message(text, flags, VESK_MODULE_PACKETS);
}

// Copies at most size - 1 characters; null gives an empty text.
void copy_text(char* destination, int size, const char* text) {
  // Needs size of at least 1, because the NUL is always written. Example: size 5 and "abcdefg"
  // give "abcd".
  int n = 0;
  if (text) {
    while (n < size - 1 && text[n]) {
      destination[n] = text[n];
      ++n;
    }
  }
  destination[n] = '\0';
}

// explicit_bzero is used so that the clearing is kept even when the memory is not read again.
void wipe(void* bytes, size_t size) { explicit_bzero(bytes, size); }

// The 64 lower-case hex digits of SHA-256 of the pieces joined, and a NUL. The hashing
// state holds secrets and is wiped.
void hash_hex(char out[65], std::initializer_list<const char*> pieces) {
  vesk_sha256_context context;
  vesk_sha256_init(context);
  // Pieces are joined with no separator, so callers pass ":" as pieces of their own. Every piece
  // must be non-null for strlen.
  for (const char* piece : pieces) vesk_sha256_update(context, piece, strlen(piece));
  uint8_t digest[32];
  vesk_sha256_final(context, digest);
  static const char digits[] = "0123456789abcdef";
  for (int i = 0; i < 32; ++i) {
    // Each digest byte gives two digits, high nibble first: 0xA7 becomes "a7".
    out[2 * i] = digits[digest[i] >> 4];
    out[2 * i + 1] = digits[digest[i] & 15];
  }
  out[64] = '\0';
  wipe(&context, sizeof context);
  wipe(digest, sizeof digest);
}

// Equal texts, in a time that does not depend on where they differ.
bool same_proof(const char* a, const char* b) {
  size_t length = strlen(a);
  // Texts of different length return at once, so the time can depend on the length but not on
  // where equal-length texts differ.
  if (strlen(b) != length) return false;
  unsigned char difference = 0;
  // The OR of the XORs stays zero only when every byte pair matches, and the loop never exits
  // early.
  for (size_t i = 0; i < length; ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

// A stored-hash header the login accepts: "00:20:" and a non-empty salt without ':'.
bool header_acceptable(const char* header) {
  // Example: "00:20:abc" passes; "00:20:" fails for its empty salt, and "00:20:a:b" fails for the
  // second ':'.
  if (strncmp(header, "00:20:", 6) != 0) return false;
  const char* salt = header + 6;
  return *salt && !strchr(salt, ':');
}

}  // namespace

int vesk_socket_packet_manager::destruction_count() { return destructions; }

// The first transaction number comes from vesk_random_roll; queue_transaction counts up from it.
vesk_socket_packet_manager::vesk_socket_packet_manager()
    : next_sequence_number(static_cast<uint16_t>(vesk_random_roll(65535))) {}

vesk_socket_packet_manager::~vesk_socket_packet_manager() {
  // Counted before any callback runs, so a per_second_update whose callback destroys this manager
  // sees the change.
  ++destructions;
  // Each pending transaction is unlinked before its callback gets status_link_destroyed, and is
  // then deleted.
  while (pending) {
    vesk_socket_packet_transaction* t = pending;
    pending = t->next;
    t->next = nullptr;
    vesk_log_messagef(VESK_LOG_NOTICE, VESK_MODULE_PACKETS,
                      "Note - vesk_socket_packet_manager::~vesk_socket_packet_manager() "
                      "destructing pending transaction, seqno %d, type %d.", t->get_seqno(),
                      t->get_type());
    t->process_callback(vesk_socket_packet_transaction::status_link_destroyed);
    delete t;
  }
  wipe_login();
}

void vesk_socket_packet_manager::send_packet(vesk_socket_packet_buffer* packet) {
  // A null packet is ignored. Otherwise the packet is disposed whether or not framing worked; a
  // failure only sets the framer's error flag, so callers must not touch the packet afterwards.
  if (!packet) return;
  framer.store_frame_flagging(packet->data, packet->length);
  vesk_socket_packet_buffer::dispose(packet);
}

vesk_socket_buffer* vesk_socket_packet_manager::get_next_outgoing_buffer() {
  // Nothing is allocated when nothing is queued or batched. fill_buffer may flush the batch, and a
  // buffer that got no bytes is released, so a returned buffer holds at least one byte.
  if (!framer.has_output()) return nullptr;
  vesk_socket_buffer* buffer = vesk_socket_buffer::allocate();
  if (framer.fill_buffer(*buffer) == 0) {
    vesk_socket_buffer::release(buffer);
    return nullptr;
  }
  return buffer;
}

vesk_socket_packet_buffer* vesk_socket_packet_manager::get_next_incoming_packet() {
  // Frames that yield nothing are skipped rather than ending the loop, so one dropped frame does
  // not hold back the ones queued behind it.
  while (unframer.frame_available()) {
    int count = unframer.get_frame(receive_area, receive_size);
    if (count == 0) continue;  // dropped or skipped; the unframer logged why
    // A one-byte packet is dropped because, as the warning says, it is shorter than its type.
    if (count < 2) {
      vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_PACKETS,
                        "Warning in vesk_socket_packet_manager::get_next_incoming_packet(), "
                        "packet of %d bytes is shorter than its type, dropped.", count);
      continue;
    }
    // The caller owns the returned packet; process_incoming_packets disposes it.
    vesk_socket_packet_buffer* packet = vesk_socket_packet_buffer::allocate();
    packet->init_from_raw(receive_area, count);
    return packet;
  }
  return nullptr;
}

int vesk_socket_packet_manager::process_incoming_packets() {
  int taken = 0;
  // delivery_stopped is checked before each packet, so a callback that sets it stops the loop
  // after the current packet.
  while (!delivery_stopped) {
    vesk_socket_packet_buffer* packet = get_next_incoming_packet();
    if (!packet) break;
    ++taken;
    // When handle_transaction_packet returns true it has taken the packet, so the packet is not
    // disposed here.
    if (state == login_done && handle_transaction_packet(packet)) continue;
    process_incoming_packet(packet);
    vesk_socket_packet_buffer::dispose(packet);
  }
  return taken;
}

void vesk_socket_packet_manager::process_incoming_packet(vesk_socket_packet_buffer* packet) {
  // Only login_pending goes to the handshake; any other state short of login_done drops the
  // packet.
  if (state == login_pending) {
    handle_incoming_packet(packet);
    return;
  }
  if (state != login_done) {
    vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_PACKETS,
                      "Warning in vesk_socket_packet_manager::process_incoming_packet(), got "
                      "packet type %d on a link that is not authenticated, dropped.",
                      packet->get_type());
    return;
  }
  if (!packet_callback) {
    log_packets("Error in vesk_socket_packet_manager::handle_incoming_packet(), packet callback "
                "was NULL.",
                VESK_LOG_MISUSE);
    return;
  }
  packet_callback(user, packet);
}

void vesk_socket_packet_manager::per_second_update() {
  // Snapshot of the destruction count, compared after the callbacks.
  int destructions_before = destructions;
  // Unlink the expired ones first: a callback may queue new transactions or destroy a
  // manager, this one included.
  vesk_socket_packet_transaction* expired = nullptr;
  // The walk keeps a pointer to the previous link, so a transaction can be unlinked without a back
  // pointer. Example: with a limit of 30, a transaction expires on its 31st call, when its age
  // reaches 31.
  for (vesk_socket_packet_transaction** link = &pending; *link;) {
    vesk_socket_packet_transaction* t = *link;
    if (++t->age > transaction_age_limit) {
      *link = t->next;
      t->next = expired;
      expired = t;
    } else {
      link = &t->next;
    }
  }
  // Callbacks run only once the pending list is consistent again.
  while (expired) {
    vesk_socket_packet_transaction* t = expired;
    expired = t->next;
    t->next = nullptr;
    t->process_callback(vesk_socket_packet_transaction::status_timed_out);
    delete t;
  }
  // Any destruction, even of another manager, skips this second's login timeout check.
  if (destructions != destructions_before) return;  // this manager may be gone
  // auth_seconds counts only during login_pending and is reset when a login starts. Example: with
  // a limit of 10, the 10th call after the start fails the login.
  if (state == login_pending && ++auth_seconds >= login_time_limit) {
    auth_failure("authentication timeout");
  }
}

// The login.

void vesk_socket_packet_manager::new_nonce(char* nonce) {
  vesk_fixed_string text;
  vesk_random_base32_string(text, nonce_length);
  // A size of nonce_length + 1 keeps all nonce_length characters plus the NUL, so the destination
  // needs that many bytes.
  copy_text(nonce, nonce_length + 1, text.text());
}

void vesk_socket_packet_manager::set_secret(const char* text) { copy_text(secret, text_size, text); }
void vesk_socket_packet_manager::set_username(const char* text) {
  copy_text(username, text_size, text);
}
void vesk_socket_packet_manager::set_password(const char* text) {
  copy_text(password, text_size, text);
}
void vesk_socket_packet_manager::set_client_nonce(const char* text) {
  copy_text(client_nonce, sizeof client_nonce, text);
}
void vesk_socket_packet_manager::set_server_nonce(const char* text) {
  copy_text(server_nonce, sizeof server_nonce, text);
}

void vesk_socket_packet_manager::wipe_login() {
  wipe(client_nonce, sizeof client_nonce);
  wipe(server_nonce, sizeof server_nonce);
  wipe(secret, sizeof secret);
  wipe(username, sizeof username);
  wipe(password, sizeof password);
  // A zero expected type leaves no login packet type to wait for until a new login or the server's
  // answer sets one.
  expected_auth_type = 0;
}

void vesk_socket_packet_manager::start_client_login(const char* user_name, const char* pass,
                                                    int login_mode) {
  // Wiping first clears what was left by any earlier login on this manager.
  wipe_login();
  copy_text(username, text_size, user_name);
  copy_text(password, text_size, pass);
  mode = login_mode;
  is_client = 1;
  auth_seconds = 0;
  new_nonce(client_nonce);
  // The state is set before the nonce packet is queued, and send_packet only frames it, so no
  // reply can arrive before expected_auth_type is set below.
  state = login_pending;
  vesk_socket_packet_buffer* packet = vesk_socket_packet_buffer::allocate();
  packet->init(packet_auth_nonce);
  // The packet holds the client nonce and the username, one per line, as
  // handle_incoming_auth_nonce reads them.
  packet->write_string(client_nonce);
  packet->write_byte('\n');
  packet->write_string(username);
  send_packet(packet);
  expected_auth_type = packet_auth_response;
}

void vesk_socket_packet_manager::start_server_login() {
  wipe_login();
  is_client = 0;
  auth_seconds = 0;
  new_nonce(server_nonce);
  state = login_pending;
  // The server starts by waiting for the client's nonce packet.
  expected_auth_type = packet_auth_nonce;
}

void vesk_socket_packet_manager::handle_incoming_packet(vesk_socket_packet_buffer* packet) {
  int type = packet->get_type();
  // Any mismatch fails the login. This includes every packet that arrives while the server waits
  // for the application's answer, when zero is expected.
  if (type != expected_auth_type) {
    vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_PACKETS,
                      "Error in vesk_socket_packet_manager::handle_incoming_packet(), got packet "
                      "type %d, expected %d, on unauthenticated channel.", type,
                      expected_auth_type);
    auth_failure("bad auth packet");
    return;
  }
  switch (type) {
    case packet_auth_nonce:
      handle_incoming_auth_nonce(packet);
      return;
    case packet_auth_response:
      handle_incoming_auth_response(packet);
      return;
    case packet_auth_finish:
      try_finish_3way_handshake(packet);
      return;
    default:
      // The server waits between the client's nonce and the application's answer.
      vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_PACKETS,
                        "Error in vesk_socket_packet_manager::handle_incoming_packet(), got "
                        "packet type %d on unauthenticated channel.", type);
      auth_failure("unknown auth packet");
      return;
  }
}

void vesk_socket_packet_manager::handle_incoming_auth_nonce(vesk_socket_packet_buffer* packet) {
  if (!nonce_callback) {
    log_packets("Error in vesk_socket_packet_manager::handle_incoming_auth_nonce(), callback was "
                "NULL.",
                VESK_LOG_WARNING);
    auth_failure("no nonce callback");
    return;
  }
  // Lines are read into 1000-byte buffers; client_nonce keeps at most its own size minus one.
  char nonce[1000] = "";
  char name[1000] = "";
  packet->read_line(nonce, sizeof nonce);
  packet->read_line(name, sizeof name);
  copy_text(client_nonce, sizeof client_nonce, nonce);
  // Until the application answers, any further login packet is out of order.
  expected_auth_type = 0;
  // The application must answer with send_nonce_response or send_nonce_response_hpass; without an
  // answer, per_second_update fails the login after login_time_limit seconds.
  nonce_callback(user, name);
}

void vesk_socket_packet_manager::send_nonce_response(const char* user_name, const char* pass) {
  // Allowed only on a server in login_pending whose expected type is zero, which is the window
  // after the client's nonce.
  if (state != login_pending || is_client || expected_auth_type != 0) {
    log_packets("Error in vesk_socket_packet_manager::send_nonce_response(), no client nonce to "
                "answer.",
                VESK_LOG_MISUSE);
    return;
  }
  vesk_fixed_string salt;
  vesk_random_base32_string(salt, nonce_length);
  // secret is the hex SHA-256 of a fresh salt followed by the password, with null taken as empty.
  // In its plain mode the client derives the same value from the salt line.
  hash_hex(secret, {salt.text(), pass ? pass : ""});
  copy_text(username, text_size, user_name);
  send_auth_response(salt.text());
}

void vesk_socket_packet_manager::send_nonce_response_hpass(const char* user_name,
                                                           const char* stored_hash) {
  if (state != login_pending || is_client || expected_auth_type != 0) {
    log_packets("Error in vesk_socket_packet_manager::send_nonce_response_hpass(), no client "
                "nonce to answer.",
                VESK_LOG_MISUSE);
    return;
  }
  vesk_fixed_string header;
  // In stored-hash mode the header takes the salt's place, and the client must rebuild the same
  // final hash from it and its password.
  if (!vesk_password_extract_h1_header(header, stored_hash) || !header_acceptable(header.text())) {
    log_packets("Error in vesk_socket_packet_manager::send_nonce_response_hpass(), password salt "
                "in wrong format.",
                VESK_LOG_WARNING);
    auth_failure("password salt in wrong format");
    return;
  }
  vesk_fixed_string final_hash;
  if (!vesk_password_extract_final_hash(final_hash, stored_hash)) {
    log_packets("Error in vesk_socket_packet_manager::send_nonce_response_hpass(), password hash "
                "extract failed.",
                VESK_LOG_WARNING);
    auth_failure("password hash extract failed");
    return;
  }
  copy_text(secret, text_size, final_hash.text());
  wipe(&final_hash, sizeof final_hash);
  copy_text(username, text_size, user_name);
  send_auth_response(header.text());
}

void vesk_socket_packet_manager::send_auth_response(const char* salt_or_header) {
  char proof[65];
  // The server proof covers the client nonce, the username and the secret, so it is valid only for
  // this login; the client checks it in handle_incoming_auth_response.
  hash_hex(proof, {vesk_packet_server_proof_label, client_nonce, ":", username, ":", secret});
  vesk_socket_packet_buffer* packet = vesk_socket_packet_buffer::allocate();
  packet->init(packet_auth_response);
  // Three newline-separated lines, matching the three read_line calls on the client: server nonce,
  // salt or header, and proof.
  packet->write_string(server_nonce);
  packet->write_byte('\n');
  packet->write_string(salt_or_header);
  packet->write_byte('\n');
  packet->write_string(proof);
  send_packet(packet);
  expected_auth_type = packet_auth_finish;
}

void vesk_socket_packet_manager::handle_incoming_auth_response(vesk_socket_packet_buffer* packet) {
  char nonce[1000] = "";
  char salt_or_header[1000] = "";
  char received_proof[1000] = "";
  packet->read_line(nonce, sizeof nonce);
  packet->read_line(salt_or_header, sizeof salt_or_header);
  packet->read_line(received_proof, sizeof received_proof);
  copy_text(server_nonce, sizeof server_nonce, nonce);
  // The client's mode must match the server's choice of send_nonce_response or
  // send_nonce_response_hpass, or the secrets differ and the proof check fails.
  if (mode == mode_stored_hash) {
    vesk_fixed_string final_hash;
    if (!header_acceptable(salt_or_header) ||
        !vesk_password_regenerate_final_hash_from_h1(final_hash, salt_or_header, password)) {
      vesk_log_message("Error in vesk_socket_packet_manager::handle_incoming_auth_response(), bad "
                       "password hash field.",
                       VESK_LOG_MISUSE, VESK_MODULE_SOCKETS);
      auth_failure("Bad Password Hash");
      return;
    }
    copy_text(secret, text_size, final_hash.text());
    wipe(&final_hash, sizeof final_hash);
  } else {
    hash_hex(secret, {salt_or_header, password});
  }
  char proof[65];
  hash_hex(proof, {vesk_packet_server_proof_label, client_nonce, ":", username, ":", secret});
  // Failure here means the secret or the name differs from the server's.
  if (!same_proof(proof, received_proof)) {
    auth_failure("Invalid Login");
    return;
  }
  // The client label and the server nonce make this proof differ from the server's, even though
  // both use the same secret.
  hash_hex(proof, {vesk_packet_client_proof_label, server_nonce, ":", username, ":", secret});
  vesk_socket_packet_buffer* reply = vesk_socket_packet_buffer::allocate();
  reply->init(packet_auth_finish);
  reply->write_string(proof);
  send_packet(reply);
  // The client waits for no more login packets; success wipes the secrets before the callback.
  expected_auth_type = 0;
  report_client_auth_success();
}

void vesk_socket_packet_manager::try_finish_3way_handshake(vesk_socket_packet_buffer* packet) {
  char received_proof[1000] = "";
  packet->read_line(received_proof, sizeof received_proof);
  char proof[65];
  // Same inputs as the client's finishing proof, so a match shows that the client derived the same
  // secret.
  hash_hex(proof, {vesk_packet_client_proof_label, server_nonce, ":", username, ":", secret});
  if (!same_proof(proof, received_proof)) {
    log_packets("Error in vesk_socket_packet_manager::try_finish_3way_handshake(), bad hash "
                "compare.",
                VESK_LOG_WARNING);
    auth_failure("3way hash fail");
    return;
  }
  report_server_auth_success();
}

void vesk_socket_packet_manager::auth_failure(const char* reason) {
  // Wiped before the callback, and login_failed makes process_incoming_packet drop every later
  // packet.
  wipe_login();
  state = login_failed;
  text_callback_type callback = is_client ? client_auth_failure_callback
                                          : server_auth_failure_callback;
  if (!callback) {
    log_packets(is_client ? "Error in vesk_socket_packet_manager::client_auth_failure(), callback "
                            "was NULL."
                          : "Error in vesk_socket_packet_manager::server_auth_failure(), callback "
                            "was NULL.",
                VESK_LOG_WARNING);
    return;
  }
  callback(user, reason);
}

void vesk_socket_packet_manager::report_client_auth_success() {
  // Secrets are wiped before the callback, but username is kept until afterwards because the
  // callback receives it.
  wipe(password, sizeof password);
  wipe(client_nonce, sizeof client_nonce);
  wipe(server_nonce, sizeof server_nonce);
  wipe(secret, sizeof secret);
  state = login_done;
  if (client_auth_success_callback) {
    client_auth_success_callback(user, username);
  } else {
    log_packets("Error in vesk_socket_packet_manager::report_client_auth_success(), callback was "
                "NULL.",
                VESK_LOG_WARNING);
  }
  wipe(username, sizeof username);
}

void vesk_socket_packet_manager::report_server_auth_success() {
  wipe(password, sizeof password);
  wipe(client_nonce, sizeof client_nonce);
  wipe(server_nonce, sizeof server_nonce);
  wipe(secret, sizeof secret);
  expected_auth_type = 0;
  state = login_done;
  if (server_auth_success_callback) {
    server_auth_success_callback(user, username);
  } else {
    log_packets("Error in vesk_socket_packet_manager::report_server_auth_success(), callback was "
                "NULL.",
                VESK_LOG_WARNING);
  }
  wipe(username, sizeof username);
}

// Transactions.

void vesk_socket_packet_manager::queue_transaction(vesk_socket_packet_transaction* transaction) {
  if (!transaction) return;
  transaction->set_seqno(next_sequence_number);
  // Numbers wrap from 65535 to 1 and skip 0, which handle_incoming_transaction uses on its side to
  // mean that no number has been seen yet.
  next_sequence_number = next_sequence_number == 65535 ? 1 : next_sequence_number + 1;
  transaction->age = 0;
  // New transactions go to the front of the list. send_packet disposes the outgoing packet, so its
  // pointer is cleared.
  transaction->next = pending;
  pending = transaction;
  send_packet(transaction->outgoing_packet);
  transaction->outgoing_packet = nullptr;
}

bool vesk_socket_packet_manager::handle_transaction_packet(vesk_socket_packet_buffer* packet) {
  int type = packet->get_type();
  if (type != vesk_socket_packet_transaction::packet_request &&
      type != vesk_socket_packet_transaction::packet_acknowledged &&
      type != vesk_socket_packet_transaction::packet_refused) {
    return false;
  }
  // Shorter payloads are disposed here, and true is returned so that the caller does not dispose
  // them again.
  if (packet->payload_length() < 4) {
    vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_PACKETS,
                      "Warning in vesk_socket_packet_manager::handle_transaction_packet(), "
                      "transaction packet type %d with %d payload bytes lacks its header, dropped.",
                      type, packet->payload_length());
    vesk_socket_packet_buffer::dispose(packet);
    return true;
  }
  if (type == vesk_socket_packet_transaction::packet_request) {
    handle_incoming_transaction(packet);
  } else {
    handle_transaction_reply(packet);
  }
  return true;
}

void vesk_socket_packet_manager::handle_incoming_transaction(vesk_socket_packet_buffer* packet) {
  vesk_socket_packet_transaction* t = new vesk_socket_packet_transaction(packet);
  uint16_t number = t->get_seqno();
  // The gap check starts with the second request. A number other than last + 1 is only logged;
  // example: after 65535 the expected number is 1.
  if (last_incoming_sequence_number != 0) {
    int expected = last_incoming_sequence_number == 65535 ? 1 : last_incoming_sequence_number + 1;
    if (number != expected) {
      vesk_log_messagef(VESK_LOG_NOTICE, VESK_MODULE_PACKETS,
                        "Warning in vesk_socket_packet_manager::handle_incoming_transaction_packet"
                        "_internal(), '%s' expected transaction sequence number %d, got %d "
                        "instead.", "FIXME_UNIMPLEMENTED", expected, number);
    }
  }
  last_incoming_sequence_number = number;
  if (!transaction_callback) {
    log_packets("Error in vesk_socket_packet_manager::handle_incoming_transaction_packet_"
                "internal(), transaction callback was NULL.",
                VESK_LOG_MISUSE);
    // Without a callback the request is refused; send_transaction_reply sends the reply and
    // deletes t.
    t->outgoing_packet->set_type(vesk_socket_packet_transaction::packet_refused);
    send_transaction_reply(t);
    return;
  }
  int accepted = transaction_callback(user, t);
  // Zero refuses the request; a nonzero answer sends the reply as the callback left it, unless the
  // transaction is deferred, when the application keeps t.
  if (accepted == 0) {
    t->outgoing_packet->set_type(vesk_socket_packet_transaction::packet_refused);
  } else if (t->is_deferred()) {
    return;  // the application answers with finish_deferred_transaction
  }
  send_transaction_reply(t);
}

void vesk_socket_packet_manager::handle_transaction_reply(vesk_socket_packet_buffer* packet) {
  int status = packet->get_type() == vesk_socket_packet_transaction::packet_acknowledged
                   ? vesk_socket_packet_transaction::status_acknowledged
                   : vesk_socket_packet_transaction::status_refused;
  // The stack copy is used only to read the sequence number and to hand its incoming packet to the
  // matching transaction.
  vesk_socket_packet_transaction reply(packet);
  vesk_socket_packet_transaction** link = &pending;
  while (*link && (*link)->get_seqno() != reply.get_seqno()) link = &(*link)->next;
  vesk_socket_packet_transaction* found = *link;
  if (!found) {
    vesk_log_messagef(VESK_LOG_NOTICE, VESK_MODULE_PACKETS,
                      "Warning in vesk_socket_packet_manager::handle_transaction_ack(), '%s' got "
                      "transaction ack for seqno %d, but did not find in list.",
                      "FIXME_MISSING_CODE", reply.get_seqno());
    return;
  }
  *link = found->next;
  found->next = nullptr;
  vesk_socket_packet_buffer::dispose(found->incoming_packet);
  found->incoming_packet = reply.incoming_packet;
  // Cleared so that only found holds the reply's packet.
  reply.incoming_packet = nullptr;
  found->process_callback(status);
  delete found;
}

void vesk_socket_packet_manager::send_transaction_reply(vesk_socket_packet_transaction* t) {
  // Sends the outgoing packet and deletes t; t is invalid afterwards.
  if (!t) return;
  send_packet(t->outgoing_packet);
  t->outgoing_packet = nullptr;
  delete t;
}

void vesk_socket_packet_manager::finish_deferred_transaction(vesk_socket_packet_transaction* t,
                                                             bool accepted) {
  if (!t) return;
  // A refusal changes only the packet type; an accepted transaction keeps the type it already has.
  if (!accepted && t->outgoing_packet) {
    t->outgoing_packet->set_type(vesk_socket_packet_transaction::packet_refused);
  }
  send_transaction_reply(t);
}
