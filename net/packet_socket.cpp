/*
 * Implements the packet socket and the remote connection. The packet socket points its manager's
 * callbacks at its own virtual handlers and drives the manager from the socket's passes: read_data
 * fills the unframer, process_input turns the bytes into packets and callbacks,
 * get_next_outgoing_frame hands framed output to the writer, and per_second_update ages logins and
 * transactions. The remote connection ties one socket to a remote-server entry, which it stores in
 * owner. It sits on a global list for its whole life. As a client it logs in with the owner's
 * credentials. As a server it matches the incoming user name against the entry list. Both of its
 * close paths stop delivery and detach from the owner before the base close runs.
 */
#include "net/packet_socket.h"

#include <string.h>

#include <cstdio>

#include "foundation/log.h"
#include "foundation/text.h"
#include "net/remote_server_entry.h"

// Head of the connection list: each constructor pushes onto it and each destructor unlinks, so it
// holds every live remote connection, newest first.
vesk_server_socket_remote_connection* vesk_remote_connection_list = nullptr;

namespace {

void log_line(const char* text, int flags) { vesk_log_message(text, flags, VESK_MODULE_SOCKETS); }

// The manager passes the user pointer set in the constructor, so for this socket's own callbacks
// the cast gets back the socket.
vesk_server_socket_packet_base* socket_of(void* user) {
  return static_cast<vesk_server_socket_packet_base*>(user);
}

// The manager stores plain function pointers, so these free functions forward each callback to the
// matching virtual. A subclass changes the behaviour by overriding the virtual, without touching
// the manager.
void forward_packet(void* user, vesk_socket_packet_buffer* packet) {
  socket_of(user)->process_received_packet_external(packet);
}
int forward_transaction(void* user, vesk_socket_packet_transaction* t) {
  return socket_of(user)->process_received_transaction_external(t);
}
void forward_client_failure(void* user, const char* text) {
  socket_of(user)->report_client_auth_failure(text);
}
void forward_client_success(void* user, const char* text) {
  socket_of(user)->report_client_auth_success(text);
}
void forward_username(void* user, const char* text) {
  socket_of(user)->handle_incoming_username(text);
}
void forward_server_failure(void* user, const char* text) {
  socket_of(user)->report_server_auth_failure(text);
}
void forward_server_success(void* user, const char* text) {
  socket_of(user)->report_server_auth_success(text);
}

}  // namespace

// The packet socket.

vesk_server_socket_packet_base::vesk_server_socket_packet_base(int port)
    : vesk_server_socket_writeable(port, true) {
  // Wired before any bytes can arrive, because every callback receives user as its first argument
  // and the forwarders cast it back.
  manager.user = this;
  manager.packet_callback = forward_packet;
  manager.transaction_callback = forward_transaction;
  manager.client_auth_failure_callback = forward_client_failure;
  manager.client_auth_success_callback = forward_client_success;
  manager.nonce_callback = forward_username;
  manager.server_auth_failure_callback = forward_server_failure;
  manager.server_auth_success_callback = forward_server_success;
}

vesk_server_socket_packet_base::~vesk_server_socket_packet_base() = default;

void vesk_server_socket_packet_base::process_input() {
  // A closing link has detached from its owner: what still arrives has nobody to go to.
  if (close_time != 0) return;
  manager.process_incoming_packets();
  // A callback inside process_incoming_packets may already have scheduled a close, so the second
  // close_time check stops a second failure from being raised on the same link.
  if (close_time == 0 && manager.unframer.has_failed()) transport_failed("malformed frame header");
}

void vesk_server_socket_packet_base::per_second_update() {
  // The hook runs only after the manager's tick, and neither runs once a close is pending.
  if (close_time != 0) return;
  manager.per_second_update();
  per_second_hook();
}

void vesk_server_socket_packet_base::per_second_hook() {}

const char* vesk_server_socket_packet_base::get_pending_write_error() {
  // take_error clears the framer's flag, so the message is returned once per framing failure and
  // null after that.
  return manager.framer.take_error() ? "unable to store packet, out of space" : nullptr;
}

vesk_socket_buffer* vesk_server_socket_packet_base::get_next_outgoing_frame() {
  return manager.get_next_outgoing_buffer();
}

void vesk_server_socket_packet_base::read_data() {
  // One pass takes at most read_budget bytes; whatever remains is read on a later pass.
  read_into_queue(manager.unframer.incoming, read_budget);
}

// Each default runs inside a manager call, so it only schedules a close with close_delayed and
// never destroys the socket or its manager there.
void vesk_server_socket_packet_base::report_client_auth_failure(const char*) {
  log_line("Error in vesk_server_socket_packet_base::report_client_auth_failure(), handler not "
           "set up.",
           VESK_LOG_MISUSE);
  close_delayed("no client auth failure handler");
}

void vesk_server_socket_packet_base::report_client_auth_success(const char*) {
  log_line("Error in vesk_client_socket_packet_base::report_client_auth_success(), handler not "
           "set up.",
           VESK_LOG_MISUSE);
  close_delayed("no client auth success handler");
}

void vesk_server_socket_packet_base::handle_incoming_username(const char*) {
  log_line("Error in vesk_server_socket_packet_base::handle_incoming_username(), handler not set "
           "up.",
           VESK_LOG_MISUSE);
  close_delayed("no username handler");
}

void vesk_server_socket_packet_base::report_server_auth_failure(const char*) {
  log_line("Error in vesk_server_socket_packet_base::report_server_auth_failure(), handler not "
           "set up.",
           VESK_LOG_MISUSE);
  close_delayed("no server auth failure handler");
}

void vesk_server_socket_packet_base::report_server_auth_success(const char*) {
  log_line("Error in vesk_server_socket_packet_base::report_server_auth_success(), handler not "
           "set up.",
           VESK_LOG_MISUSE);
  close_delayed("no server auth success handler");
}

// These wrappers let callers reach the login and transaction calls through the socket; the manager
// does the work.
void vesk_server_socket_packet_base::start_client_login(const char* username, const char* password,
                                                        int mode) {
  manager.start_client_login(username, password, mode);
}

void vesk_server_socket_packet_base::start_server_login() { manager.start_server_login(); }

void vesk_server_socket_packet_base::send_nonce_response(const char* username,
                                                         const char* password) {
  manager.send_nonce_response(username, password);
}

void vesk_server_socket_packet_base::send_nonce_response_hpass(const char* username,
                                                               const char* stored_hash) {
  manager.send_nonce_response_hpass(username, stored_hash);
}

void vesk_server_socket_packet_base::finish_deferred_transaction(vesk_socket_packet_transaction* t,
                                                                 bool accepted) {
  manager.finish_deferred_transaction(t, accepted);
}

// The remote connection.

vesk_server_socket_remote_connection::vesk_server_socket_remote_connection(const char* type)
    : vesk_server_socket_packet_base(0) {
  // The new connection goes in front of the current head.
  next_connection = vesk_remote_connection_list;
  vesk_remote_connection_list = this;
  type_name = vesk_strdup(type);
}

vesk_server_socket_remote_connection::~vesk_server_socket_remote_connection() {
  // Walking by pointer-to-link handles the head and inner nodes the same way; if this connection
  // is not found, the list is left as it was.
  for (vesk_server_socket_remote_connection** link = &vesk_remote_connection_list; *link;
       link = &(*link)->next_connection) {
    if (*link == this) {
      *link = next_connection;
      break;
    }
  }
  vesk_free_and_null(&type_name);
}

const char* vesk_server_socket_remote_connection::get_name() {
  // The owner is null before attachment and after detach, so the name falls back to a fixed text.
  return owner ? owner->name : "(no server)";
}

const char* vesk_server_socket_remote_connection::get_type_name() { return "remote server"; }

void vesk_server_socket_remote_connection::report_status_to_entry(int code, const char* text) {
  // Once detached, owner is null and the report goes nowhere; this is how a closing link stops
  // reporting to its entry.
  if (owner) owner->connection_status_report(code, text);
}

bool vesk_server_socket_remote_connection::get_client_auth_info(vesk_fixed_string& username,
                                                                vesk_fixed_string& password,
                                                                int& mode) {
  if (!owner) {
    log_line("Error in vesk_server_socket_remote_connection::get_client_auth_info(), NULL server?",
             VESK_LOG_MISUSE);
    return false;
  }
  // Both strings are appended to, so callers pass empty ones, as start_connection_success does.
  username.append(owner->username);
  password.append(owner->password);
  mode = owner->auth_mode;
  return true;
}

void vesk_server_socket_remote_connection::start_connection_success() {
  vesk_log_messagef(VESK_LOG_VERBOSE, VESK_MODULE_SOCKETS,
                    "Connection established to remote server '%s', starting authorization.",
                    get_name());
  if (owner) owner->seconds_counter = 0;
  vesk_fixed_string username;
  vesk_fixed_string password;
  int mode = 0;
  if (!get_client_auth_info(username, password, mode)) {
    report_status_to_entry(status_failed, "No credentials available.");
    close_delayed("no credentials available");
    return;
  }
  // The manager keeps its own cut copies of the texts, so the local password can be wiped right
  // after the call.
  manager.start_client_login(username.text(), password.text(), mode);
  // Zeroes the whole local object that held the password so the text does not stay behind in
  // memory.
  explicit_bzero(&password, sizeof password);
  // Status 2 is reported only after the type-2 packet has been queued.
  report_status_to_entry(status_authorizing, nullptr);
}

void vesk_server_socket_remote_connection::start_connection_failed(const char* reason) {
  vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_SOCKETS,
                    "Outgoing connection to remote server '%s' failed, reason '%s'.", get_name(),
                    reason ? reason : "(null)");
  report_status_to_entry(status_failed, reason);
  // The status goes out first; after close_delayed the link detaches and reports nothing more.
  close_delayed(reason);
}

void vesk_server_socket_remote_connection::report_client_auth_failure(const char* reason) {
  // The entry receives the reason with status 3. The close passes none, so do_delayed_close logs
  // that no reason was given.
  log_line(reason ? reason : "(null)", VESK_LOG_MISUSE);
  report_status_to_entry(status_rejected, reason);
  close_delayed(nullptr);
}

void vesk_server_socket_remote_connection::report_client_auth_success(const char*) {
  if (!owner) {
    log_line("Error in vesk_server_socket_remote_connection::report_connection_auth_status(), "
             "NULL server?",
             VESK_LOG_MISUSE);
    report_status_to_entry(status_rejected, "Internal Error");
    close_delayed(nullptr);
    return;
  }
  vesk_log_messagef(VESK_LOG_VERBOSE, VESK_MODULE_SOCKETS,
                    "%s connection for '%s' from [%s] confirmed.", type_name_text(), owner->name,
                    ip_text);
  // Status 4 marks a client login that the server accepted.
  report_status_to_entry(status_confirmed, nullptr);
}

void vesk_server_socket_remote_connection::process_received_packet_external(
    vesk_socket_packet_buffer* packet) {
  // A missing owner closes the link rather than dropping the packet without a word.
  if (!owner) {
    log_line("Error in vesk_server_socket_remote_connection::process_received_packet_external(), "
             "NULL server?",
             VESK_LOG_MISUSE);
    close_delayed("internal code fault");
    return;
  }
  owner->process_received_packet(packet);
}

int vesk_server_socket_remote_connection::process_received_transaction_external(
    vesk_socket_packet_transaction* t) {
  if (!owner) {
    log_line("Error in "
             "vesk_server_socket_remote_connection::process_received_transaction_external(), NULL "
             "server?",
             VESK_LOG_MISUSE);
    close_delayed("internal code fault");
    // Returning 0 refuses the transaction.
    return 0;
  }
  return owner->process_received_transaction(t);
}

void vesk_server_socket_remote_connection::detach(const char* reason) {
  // Owner is copied and both links are cleared first. close_connection may delete the entry, and
  // afterwards nothing of it is touched. A second detach returns at the null check.
  vesk_remote_server_entry* entry = owner;
  if (!entry) return;
  entry->link = nullptr;
  owner = nullptr;
  entry->close_connection(reason);  // may delete the entry
}

void vesk_server_socket_remote_connection::do_delayed_close(const char* reason) {
  if (reason)
    vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_SOCKETS,
                      "Connection to remote server '%s' closed: %s.", get_name(), reason);
  else
    vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_SOCKETS,
                      "Connection to remote server '%s' closed, no reason given.", get_name());
  // The report must come before detach, since a detached link reports nothing. Only a connected
  // link still in its login reports "Login Failed" here.
  if (state == state_connected && login_pending())
    report_status_to_entry(status_failed, "Login Failed");
  // Delivery stops before detaching, so the rest of a frame being processed cannot reach an owner
  // that is going away.
  manager.stop_delivery();
  detach(reason);
  vesk_server_socket_writeable::do_delayed_close();
}

void vesk_server_socket_remote_connection::do_transport_failed_close(const char* reason) {
  vesk_log_messagef(VESK_LOG_WARNING, VESK_MODULE_SOCKETS,
                    "Connection to remote server '%s' failed: %s.", get_name(),
                    reason ? reason : "(null)");
  // A transport failure during the login counts as a rejection (status 3 "Invalid Login"), while a
  // delayed close counts as a failure (status 1).
  if (state == state_connected && login_pending())
    report_status_to_entry(status_rejected, "Invalid Login");
  manager.stop_delivery();
  detach(reason);
  vesk_server_socket_writeable::do_transport_failed_close();
}

// Server role.

vesk_remote_server_entry* vesk_server_socket_remote_connection::find_entry_for_username(
    const char* username) {
  // A null user name is compared as empty. Outgoing entries are skipped, and the first match
  // decides: a disabled match rejects the login and does not go on to search later entries.
  for (vesk_remote_server_entry* entry = vesk_remote_server_list; entry; entry = entry->next) {
    if (!word_equal(entry->username, username ? username : "")) continue;
    if (entry->flags & vesk_remote_server_entry::flag_outgoing) continue;
    if (entry->flags & vesk_remote_server_entry::flag_disabled) {
      vesk_log_messagef(VESK_LOG_NOTICE, VESK_MODULE_SOCKETS,
                        "%s connection for '%s' from [%s] ignored, server is disabled.",
                        type_name_text(), entry->name, ip_text);
      report_status_to_entry(status_rejected, "Server Down for Maintenance");
      close_delayed(nullptr);
      return nullptr;
    }
    return entry;
  }
  // The %.63s limits a long or hostile user name to 63 characters in the log.
  vesk_log_messagef(VESK_LOG_NOTICE, VESK_MODULE_SOCKETS,
                    "%s connection failed from bogus slave site [%s], bad username '%.63s'.",
                    type_name_text(), ip_text, username ? username : "(null)");
  report_status_to_entry(status_rejected, "Invalid Login");
  close_delayed(nullptr);
  return nullptr;
}

void vesk_server_socket_remote_connection::handle_incoming_username(const char* username) {
  // Without an entry the search has already rejected the login and closed the link.
  vesk_remote_server_entry* entry = find_entry_for_username(username);
  if (!entry) return;
  // The server answers in salted mode with the entry's password, so the type-3 packet carries a
  // salt and the server proof.
  manager.send_nonce_response(username, entry->password);
}

void vesk_server_socket_remote_connection::report_server_auth_failure(const char* reason) {
  vesk_log_messagef(VESK_LOG_NOTICE, VESK_MODULE_SOCKETS, "%s connection from [%s] rejected: %s",
                    type_name_text(), ip_text, reason ? reason : "(null)");
  report_status_to_entry(status_rejected, reason);
  close_delayed(reason);
}

void vesk_server_socket_remote_connection::report_server_auth_success(const char* username) {
  // The entry is looked up again at success, so a server entry that has become disabled or was
  // removed since the nonce step still rejects the login.
  vesk_remote_server_entry* entry = find_entry_for_username(username);
  if (!entry) return;
  // A newer login for the same entry replaces the old link. Clearing the old owner first makes the
  // old link's detach return early, so the entry's close_connection does not run and the entry
  // survives.
  if (entry->link && entry->link != this) {
    vesk_log_messagef(VESK_LOG_VERBOSE, VESK_MODULE_SOCKETS,
                      "%s connection for '%s' from [%s] success, replacing existing connection.",
                      type_name_text(), entry->name, ip_text);
    vesk_server_socket_remote_connection* old = entry->link;
    old->owner = nullptr;
    entry->link = nullptr;
    old->close_delayed(nullptr);
  }
  // Attaching here is what lets application packets and transactions reach the entry from now on.
  entry->link = this;
  owner = entry;
  vesk_log_messagef(VESK_LOG_VERBOSE, VESK_MODULE_SOCKETS,
                    "%s connection for '%s' from [%s] confirmed.", type_name_text(), entry->name,
                    ip_text);
  report_status_to_entry(status_confirmed, nullptr);
}
