/*
 * Keeps the process-wide list of remote-server entries and drives each entry's link through
 * connecting, login, closing and reconnecting. The constructor appends to the list and the
 * destructor unlinks, so list order is creation order, which the index lookup relies on. An entry
 * holds its link in `link`, and the link points back through `owner`; every close path breaks both
 * pointers before calling anything that might delete the entry. The main loop calls
 * per_second_update_all once a second, which times out logins and starts reconnects.
 */
#include "net/remote_server_entry.h"

#include <cstdio>

#include "foundation/log.h"
#include "foundation/random.h"
#include "foundation/text.h"
#include "net/packet_socket.h"

// Head of the entry list. Entries are appended at the tail, so the first entry is the oldest one
// still alive.
vesk_remote_server_entry* vesk_remote_server_list = nullptr;

namespace {

void log_line(const char* text, int flags) { vesk_log_message(text, flags, VESK_MODULE_SOCKETS); }

// Copies at most size-1 characters and always terminates the field; a null text leaves it empty.
// For size 4 and "abcdef" the field becomes "abc".
void copy_field(char* field, int size, const char* text) {
  int n = 0;
  if (text) {
    while (n < size - 1 && text[n]) {
      field[n] = text[n];
      ++n;
    }
  }
  field[n] = '\0';
}

}  // namespace

// The id is id_size-1 = 32 random base32 characters, so it fills the field exactly. Appending at
// the tail keeps find_by_name_or_index's numbering stable as new entries arrive.
vesk_remote_server_entry::vesk_remote_server_entry() {
  vesk_fixed_string random;
  vesk_random_base32_string(random, id_size - 1);
  copy_field(id, id_size, random.text());
  vesk_remote_server_entry** tail = &vesk_remote_server_list;
  while (*tail) tail = &(*tail)->next;
  *tail = this;
}

vesk_remote_server_entry::~vesk_remote_server_entry() {
  // Tells a running per_second_update that this entry has gone, so it touches nothing after
  // start_connection returns.
  if (deletion_watch) *deletion_watch = true;
  for (vesk_remote_server_entry** at = &vesk_remote_server_list; *at; at = &(*at)->next) {
    if (*at == this) {
      *at = next;
      break;
    }
  }
}

void vesk_remote_server_entry::connection_status_report(int, const char*) {}

vesk_server_socket_remote_connection* vesk_remote_server_entry::create_connection() {
  return new vesk_server_socket_remote_connection("Mudlist");
}

void vesk_remote_server_entry::notify_connection_closed(const char*) {}

void vesk_remote_server_entry::set_name(const char* text) { copy_field(name, name_size, text); }
void vesk_remote_server_entry::set_host(const char* text) { copy_field(host, host_size, text); }
void vesk_remote_server_entry::set_username(const char* text) {
  copy_field(username, username_size, text);
}
void vesk_remote_server_entry::set_password(const char* text) {
  copy_field(password, password_size, text);
}
void vesk_remote_server_entry::set_peer_name(const char* text) {
  copy_field(peer_name, sizeof peer_name, text);
}

// Names are searched before numbers, so an entry whose name contains the word "2" wins over the
// second entry.
vesk_remote_server_entry* vesk_remote_server_entry::find_by_name_or_index(const char* text) {
  if (!text) return nullptr;
  for (vesk_remote_server_entry* e = vesk_remote_server_list; e; e = e->next)
    if (list_has_word(e->name, text)) return e;
  int index = 0;
  // A non-number, "0" or a negative text yields null.
  if (!text_to_int(text, &index) || index < 1) return nullptr;
  for (vesk_remote_server_entry* e = vesk_remote_server_list; e; e = e->next)
    if (--index == 0) return e;
  return nullptr;
}

vesk_remote_server_entry* vesk_remote_server_entry::find_by_id(const char* text) {
  if (!text) return nullptr;
  for (vesk_remote_server_entry* e = vesk_remote_server_list; e; e = e->next)
    if (word_equal(e->id, text)) return e;
  return nullptr;
}

int vesk_remote_server_entry::start_connection() {
  // A leftover link is closed with a delay before it is replaced, so two links never point at this
  // entry.
  if (link) {
    log_line("Error in vesk_remote_server_entry::start_connection(), socket was not NULL.",
             VESK_LOG_MISUSE);
    link->close_delayed("mudlist forced reconnect");
  }
  vesk_server_socket_remote_connection* connection = create_connection();
  link = connection;
  // The link reports status and packets back through owner, so owner must be set before the link
  // starts.
  connection->owner = this;
  seconds_counter = 0;
  int result = connection->start_connection(host, port, peer_name);
  if (result >= 0) return result;
  connection_status_report(vesk_server_socket_remote_connection::status_failed,
                           "Initial Connect Failure");
  link = nullptr;
  // The close runs close_connection and notify_connection_closed, which may delete this
  // entry: nothing is touched after it.
  connection->close_delayed(nullptr);
  return -1;
}

void vesk_remote_server_entry::close_connection(const char* reason) {
  // The link and its owner pointer are cleared before the close, so a closing link cannot call
  // back into this entry. An outgoing entry's counter restarts, so the next reconnect waits a full
  // reconnect_interval.
  vesk_server_socket_remote_connection* connection = link;
  link = nullptr;
  if (connection) {
    connection->owner = nullptr;
    connection->do_delayed_close(reason);
  }
  if (flags & flag_outgoing) seconds_counter = 0;
  notify_connection_closed(reason);  // may delete this entry: the last thing done here
}

void vesk_remote_server_entry::drop_connection(const char* reason) {
  vesk_server_socket_remote_connection* connection = link;
  link = nullptr;
  if (!connection) return;
  connection->owner = nullptr;
  connection->close_delayed(reason);
}

// Requires both a finished login and the connected state; is_authenticated checks only the login.
bool vesk_remote_server_entry::is_connected() const {
  return link && !link->login_pending() &&
         link->state == vesk_server_socket_writeable::state_connected;
}

bool vesk_remote_server_entry::is_authenticated() const { return link && !link->login_pending(); }

const char* vesk_remote_server_entry::get_ip_text() const { return link ? link->ip_text : nullptr; }

void vesk_remote_server_entry::write_queue_packet(vesk_socket_packet_buffer* packet) {
  if (!packet) return;
  if (is_connected()) {
    link->manager.send_packet(packet);
    return;
  }
  if (link)
    log_line("Error in vesk_remote_server_entry::write_queue_packet(), socket was not connected?",
             VESK_LOG_MISUSE);
  vesk_socket_packet_buffer::dispose(packet);
}

void vesk_remote_server_entry::queue_transaction(vesk_socket_packet_transaction* t) {
  // Without a link, the transaction is deleted without process_callback ever being called.
  if (!link) {
    log_line("Error in vesk_remote_server_entry::queue_transaction(), socket was NULL.",
             VESK_LOG_MISUSE);
    delete t;
    return;
  }
  link->manager.queue_transaction(t);
}

void vesk_remote_server_entry::finish_deferred_transaction(vesk_socket_packet_transaction* t,
                                                           bool accepted) {
  // Without a link, nothing is done with t.
  if (link) link->finish_deferred_transaction(t, accepted);
}

const char* vesk_remote_server_entry::get_status_text() const {
  // Disabled is checked before error, and both before any link state.
  if (flags & flag_disabled) return "(~H~Rdisabled~O)";
  if (flags & flag_error) return "~H~R(error state)~O";
  if (!link) return "(unconnected)";
  if (link->login_pending()) return "(authorizing)";
  return link->get_state_name();
}

uint16_t vesk_remote_server_entry::get_next_seqno() const {
  return link ? link->manager.get_next_sequence_number() : 0;
}

uint16_t vesk_remote_server_entry::get_last_incoming_seqno() const {
  return link ? link->manager.get_last_incoming_sequence_number() : 0;
}

const vesk_socket_packet_transaction* vesk_remote_server_entry::get_pending_transactions() const {
  return link ? link->manager.get_pending_transactions() : nullptr;
}

void vesk_remote_server_entry::per_second_update_all() {
  vesk_remote_server_entry* entry = vesk_remote_server_list;
  while (entry) {
    // The next pointer is read first because per_second_update may delete the entry.
    vesk_remote_server_entry* following = entry->next;
    entry->per_second_update();  // may delete the entry
    entry = following;
  }
}

void vesk_remote_server_entry::per_second_update() {
  // A pending login gets login_time_limit ticks (15 s), then its link is closed; no reconnect is
  // tried on that tick.
  if (link && link->login_pending()) {
    if (++seconds_counter >= login_time_limit) {
      seconds_counter = 0;
      link->close_delayed("authentication timeout");  // may delete this entry
    }
    return;
  }
  if (is_connected()) return;
  // Only entries that are enabled, outgoing and constructed reconnect by themselves.
  if ((flags & flag_disabled) || !(flags & flag_outgoing) || !(flags & flag_constructed)) return;
  // With reconnect_interval 300, the 300th unconnected tick starts the connection.
  if (++seconds_counter < reconnect_interval) return;
  seconds_counter = 0;
  // A failed start closes its new link, which an application may answer by deleting
  // the entry; only an entry that survives it is marked.
  bool deleted = false;
  deletion_watch = &deleted;
  int result = start_connection();
  if (deleted) return;
  // The watch is cleared before leaving, so a later destructor does not write into this finished
  // stack frame.
  deletion_watch = nullptr;
  if (result != -1) return;
  vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_SOCKETS,
                    "Error in remote server entry '%s', configuration error.  Unable to connect.",
                    name);
  // A start that returned -1 disables the entry and marks it as an error, so the tick stops
  // retrying until those flags are cleared.
  flags |= flag_disabled | flag_error;
}
