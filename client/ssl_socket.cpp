/*
 * Bodies of the TLS text link. Each pass, read_data fills the receive buffer and process_input
 * hands it to the owner. Outgoing bytes enter output_filter, which starts out as the accumulator
 * itself; get_next_outgoing_frame drains the accumulator's queue into pooled buffers. Both close
 * handlers end in notify_closed, which clears owner before telling it, so the owner hears of the
 * close once. release clears owner first, so a released socket reports nothing.
 */
#include "client/ssl_socket.h"

#include "foundation/log.h"

int keepalive_seconds = 0;

ssl_socket::ssl_socket(link_owner* owner) : vesk_server_socket_writeable(0, true), owner(owner) {
  accumulator = new vesk_server_socket_filter_accumulator();
  output_filter = accumulator;
  receive_buffer[0] = '\0';
}

ssl_socket::~ssl_socket() {
  // Deletes every filter along next_filter, starting at output_filter. The accumulator is one of
  // them, so its pointer is only cleared afterwards, never deleted twice.
  while (output_filter) {
    vesk_server_socket_filter* next = output_filter->next_filter;
    delete output_filter;
    output_filter = next;
  }
  accumulator = nullptr;
}

int ssl_socket::start(const char* address, int port_number, const char* host_name) {
  // A negative result means the socket could not be opened.
  int result = start_connection(address, port_number, host_name);
  if (result < 0) {
    // The socket never got going: the failure is reported and the close hands the socket
    // back to the library, so the player can connect again.
    if (owner) owner->connection_status(link_status::failed);
    transport_failed("start failed");
  }
  return result;
}

void ssl_socket::send_line(const char* text) {
  write_string(text);
  write_string("\n");
}

void ssl_socket::close(const char*) { close_delayed("close_connection"); }

void ssl_socket::release(const char* reason) {
  owner = nullptr;
  close_delayed(reason);  // ignored when the close is already running
}

const char* ssl_socket::get_name() { return ip_text; }
const char* ssl_socket::get_type_name() { return "ssl"; }

void ssl_socket::read_data() {
  read_fd_budgeted(receive_buffer, received, receive_size);
  // The buffer has one byte beyond receive_size, so the terminator always fits.
  receive_buffer[received] = '\0';
}

void ssl_socket::process_input() { pass_on_received(); }

void ssl_socket::pass_on_received() {
  if (state != state_connected || received <= 0) return;
  // The count is cleared before the owner is called, so these bytes are handed on only once.
  int count = received;
  received = 0;
  if (owner) owner->receive_text(receive_buffer, count);
}

void ssl_socket::per_second_update() {
  // One call a second: the 31st call sends the three bytes and starts the count again.
  if (++keepalive_seconds >= keepalive_interval) {
    static const char keepalive[3] = {char(255), char(253), char(63)};
    write_data(keepalive, 3);
    keepalive_seconds = 0;
  }
}

void ssl_socket::notify_closed() {
  // Cleared before the call, so a second close finds no owner to tell.
  link_owner* told = owner;
  owner = nullptr;
  if (told) told->socket_disconnect(nullptr);
}

void ssl_socket::do_delayed_close(const char*) {
  socket_debug(this, "ssl_socket::do_delayed_close() - do_delayed_close on writeable socket");
  vesk_server_socket_writeable::do_delayed_close();
  notify_closed();
}

void ssl_socket::do_transport_failed_close(const char*) {
  socket_debug(this, "ssl_socket::do_transport_failed_close() - do_failed_transport_close on "
                     "writeable socket");
  // The server's last lines and its close often come in the same pass: they are shown
  // before the close is.
  pass_on_received();
  vesk_server_socket_writeable::do_transport_failed_close();
  notify_closed();
}

void ssl_socket::start_connection_success() {
  if (owner) owner->connection_status(link_status::confirmed);
}

void ssl_socket::start_connection_failed(const char*) {
  if (owner) owner->connection_status(link_status::failed);
  transport_failed(nullptr);
}

const char* ssl_socket::get_pending_write_error() {
  if (output_filter && output_filter->get_error_flags()) {
    vesk_log_message("Error in ssl_socket, disconnecting due to write overflow.", VESK_LOG_ERROR,
                     VESK_MODULE_SOCKETS);
    return "write overflow";
  }
  return nullptr;
}

vesk_socket_buffer* ssl_socket::get_next_outgoing_frame() {
  if (!accumulator) return nullptr;
  // Pushes anything held in filters ahead of the accumulator into its queue before the queue is
  // read.
  output_filter->flush();
  vesk_socket_buffer* buffer = vesk_socket_buffer::allocate();
  if (!buffer) return nullptr;
  int moved = accumulator->queue.read_block(buffer->data, vesk_socket_buffer::max_fill);
  // An empty queue gives its buffer back to the pool and sends no frame.
  if (moved < 1) {
    vesk_socket_buffer::release(buffer);
    return nullptr;
  }
  buffer->length = int16_t(moved);
  return buffer;
}

void ssl_socket::write_string(const char* text) {
  // A null text is written as "(null)" rather than being skipped.
  if (output_filter) output_filter->put_string(text ? text : "(null)");
}

void ssl_socket::write_data(const char* bytes, int count) {
  if (!bytes || count <= 0 || !output_filter) return;
  output_filter->put_data(bytes, count);
}

void ssl_socket::write_byte(char byte) {
  if (output_filter) output_filter->put_char(byte);
}
