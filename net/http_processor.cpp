/*
 * Encodes and decodes HTTP/1.0 and 1.1 messages for one connection and does no I/O itself. For
 * output, start_http_GET/HEAD/POST or a send_response call writes a whole head into the outgoing
 * queue; fill_content_body then pulls the body through on_get_tx_data, in chunks when chunked
 * output applies, and the owner drains the queue with get_outgoing_data. For input,
 * feed_received_data cuts bytes into lines through step(): head lines go to header_line_parse, the
 * empty line to end_of_head, and body bytes to on_content_data, bounded by Content-Length, by
 * chunk sizes or by connection_closed(). initialise() must run before first use.
 */
#include "net/http_processor.h"

#include <strings.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/base64.h"
#include "foundation/log.h"

namespace {

void log_http(const char* text, int flags) { vesk_log_message(text, flags, VESK_MODULE_HTTP); }

// "<prefix><line><suffix>" as one message.
void log_with_line(const char* prefix, const char* line, const char* suffix, int flags) {
  vesk_fixed_string message(prefix);
  message.append(line);
  if (suffix) message.append(suffix);
  log_http(message.text(), flags);
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }
// Both scanners stop at the terminating NUL, so they never run past the string.
const char* skip_blanks(const char* p) {
  while (is_blank(*p)) ++p;
  return p;
}
const char* word_end(const char* p) {
  while (*p && !is_blank(*p)) ++p;
  return p;
}

// Copies [begin, end) into a field of size bytes, cut to fit.
void copy_cut(char* field, int size, const char* begin, const char* end) {
  // Needs a size of at least 1 and an end not before begin. Example: size 4 and "abcdef" store
  // "abc".
  int length = int(end - begin);
  if (length > size - 1) length = size - 1;
  memcpy(field, begin, size_t(length));
  field[length] = '\0';
}
void copy_cut(char* field, int size, const char* text) {
  copy_cut(field, size, text, text + strlen(text));
}

// The first word of line equals name, ignoring case.
bool header_is(const char* line, const char* name) {
  size_t length = strlen(name);
  // The name must be followed by a blank or the end of the line: "Host: x" matches "Host:",
  // "Host:x" does not.
  return strncasecmp(line, name, length) == 0 && (line[length] == '\0' || is_blank(line[length]));
}

// A whole word of decimal digits that fits an int32.
bool parse_decimal(const char* begin, const char* end, int32_t* out) {
  // Empty ranges, signs and any other non-digit are refused. The check runs after each digit, so
  // "2147483648" fails at its last digit without wrapping. out is written only on success.
  if (begin == end) return false;
  int64_t value = 0;
  for (const char* p = begin; p < end; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + (*p - '0');
    if (value > INT32_MAX) return false;
  }
  *out = int32_t(value);
  return true;
}

// Text that can stand in a header line: no control character, and no blank when
// blanks_allowed is false.
bool header_safe(const char* text, bool blanks_allowed) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    // Only bytes below 0x20 and DEL are refused, since they could end or split a header line;
    // bytes of 0x80 and above pass.
    if (*p < 0x20 || *p == 0x7f) return false;
    if (*p == ' ' && !blanks_allowed) return false;
  }
  return true;
}

void append_int(vesk_fixed_string& out, const char* format, long value) {
  char text[128];
  snprintf(text, sizeof text, format, value);
  out.append(text);
}

// Indexed by content-type code. A null slot has no name, so classification never matches it and
// vesk_http_content_type_name gives it "binary/unknown".
const char* const content_type_names[] = {
    nullptr, "text/plain", "text/html", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, "application/x-www-form-urlencoded", "application/xml", "application/rss+xml",
    "application/json", "application/octet-stream"};
constexpr int content_type_count = int(sizeof content_type_names / sizeof content_type_names[0]);

}  // namespace

const char* vesk_http_content_type_name(int code) {
  // Example: code 2 gives "text/html"; code 3, a negative code or any code of 15 and above gives
  // "binary/unknown".
  if (code >= 0 && code < content_type_count && content_type_names[code])
    return content_type_names[code];
  return "binary/unknown";
}

int vesk_http_classify_content_type(const char* value) {
  if (!value) return VESK_HTTP_CONTENT_OTHER;
  // Only the media type before the first blank or ";" is compared, ignoring case, and it must
  // match a name whole. "text/html; charset=utf-8" compares 9 characters and gives 2, while
  // "text/htmlx" gives VESK_HTTP_CONTENT_OTHER.
  size_t length = strcspn(value, "\t ;");
  for (int code = 0; code < content_type_count; ++code) {
    const char* name = content_type_names[code];
    if (name && strlen(name) == length && strncasecmp(value, name, length) == 0) return code;
  }
  return VESK_HTTP_CONTENT_OTHER;
}

void vesk_http_data_processor_oline::initialise() {
  // Clears the connection-wide state (roles, callbacks, close and body flags, credentials, both
  // cookie lists with their prefix, the outgoing queue), then the per-message fields through
  // reset().
  expect_continue = http_1_0 = chunked_output = close_requested = 0;
  user = nullptr;
  on_close_connection = nullptr;
  on_message_received = on_message_complete = nullptr;
  on_content_data = nullptr;
  on_get_tx_data = nullptr;
  finished = discard_input = input_closed = client_role = 0;
  body_to_send = body_sent = 0;
  close_after_sending = close_after_response = 0;
  sending_chunked = 0;
  method[0] = '\0';
  line[0] = '\0';
  line_length = line_complete = 0;
  last_line_end = 0;
  head_bytes = head_lines = 0;
  first_line_seen = 0;
  lines_read = 0;
  authorization_user[0] = authorization_password[0] = '\0';
  cookies.clear();
  cookies.prefix[0] = '\0';
  outgoing.reset();
  reset();
}

void vesk_http_data_processor_oline::reset() {
  version_text[0] = '\0';
  // 20 is what try_extract_http_version_number gives for an unknown version; it passes every
  // "newer than 1.0" test in this code.
  version_number = 20;
  expect_flag = 0;
  transfer_coding[0] = '\0';
  content_type_text[0] = '\0';
  content_type = 0;
  status_code = 0;
  reason[0] = '\0';
  request_method[0] = request_host[0] = request_path[0] = request_query[0] = '\0';
  // -1 marks that no Content-Length was seen; message_has_body and step tell it apart from an
  // explicit 0.
  content_length = -1;
  first_line[0] = '\0';
  receiving_chunked = 0;
  chunk_state = 0;
  chunk_left = 0;
  in_body_flag = 0;
  body_received = 0;
  chunk_line_bytes = 0;
}

int vesk_http_data_processor_oline::set_authorization_user(const char* text) {
  return set_authorization_field(authorization_user, "set_authorization_user", text);
}

int vesk_http_data_processor_oline::set_authorization_password(const char* text) {
  return set_authorization_field(authorization_password, "set_authorization_password", text);
}

int vesk_http_data_processor_oline::set_authorization_field(char* field, const char* setter,
                                                            const char* text) {
  // Null clears the field and succeeds; a longer text is stored cut to max_authorization
  // characters, and the call returns 0.
  if (!text) {
    field[0] = '\0';
    return 1;
  }
  size_t length = strlen(text);
  copy_cut(field, max_authorization + 1, text);
  if (length <= size_t(max_authorization)) return 1;
  vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_HTTP,
                    "Error in vesk_http_data_processor_oline::%s(), incoming string of length "
                    "%zu too long, cut to 63.",
                    setter, length);
  return 0;
}

// ---- Building messages ----

bool vesk_http_data_processor_oline::refuse_builder(const char* name) {
  // While a close is pending, or once input has failed, no head is built and nothing is logged;
  // while an earlier body is still owed (body_to_send nonzero), the refusal is logged.
  if (close_after_response || finished) return true;
  if (body_to_send == 0) return false;
  vesk_fixed_string message("Error in vesk_http_data_processor_oline, attempt to '");
  message.append(name);
  message.append("' without completing previous message.");
  log_http(message.text(), VESK_LOG_ERROR);
  return true;
}

bool vesk_http_data_processor_oline::queue_text(const vesk_fixed_string& text) {
  // A head cut short by the fixed string is refused whole rather than sent truncated.
  if (text.is_cut()) {
    log_http("Error in vesk_http_data_processor_oline, message head too long, not sent.",
             VESK_LOG_ERROR);
    return false;
  }
  if (outgoing.put_string(text.text()) == text.length()) return true;
  log_http("Error in vesk_http_data_processor_oline, unable to queue outgoing data.",
           VESK_LOG_ERROR);
  return false;
}

void vesk_http_data_processor_oline::build_headers(vesk_fixed_string& out, int body_length,
                                                   bool request) {
  // Delimiting: a length of 0 writes Content-Length: 0. Otherwise chunked coding is used when
  // asked for and neither side is on HTTP/1.0. Otherwise a positive length is written, and a
  // negative one writes no length at all, so the close ends the body.
  if (body_length == 0) {
    out.append("Content-Length: 0\r\n");
  } else if (chunked_output && version_number > 10 && !http_1_0) {
    out.append("Transfer-Encoding: chunked\r\n");
    sending_chunked = 1;
  } else if (body_length > 0) {
    append_int(out, "Content-Length: %ld\r\n", long(body_length));
  }
  if (request) {
    if (authorization_user[0] || authorization_password[0]) {
      vesk_fixed_string credentials(authorization_user);
      credentials.append(":");
      credentials.append(authorization_password);
      out.append("Authorization: Basic ");
      vesk_base64_encode_string(out, credentials.text());
      out.append("\r\n");
    }
    out.append("Accept-Encoding: identity\r\n");
    if (expect_continue) out.append("Expect: 100-continue\r\n");
    // For a request, Connection: close also arms close_after_response, so finish_message closes
    // the connection once the reply has arrived.
    if (close_requested || version_number < 11 || http_1_0) {
      out.append("Connection: close\r\n");
      close_after_response = 1;
    }
  } else if (close_requested || version_number <= 10 || http_1_0 || body_length < 0) {
    out.append("Connection: close\r\n");
    close_after_sending = 1;
  }
}

int vesk_http_data_processor_oline::start_request(const char* name, const char* host,
                                                  const char* path, int content_type_code,
                                                  int body_length) {
  if (refuse_builder(name)) return 0;
  if (!host || !header_safe(host, false)) {
    vesk_fixed_string message("Error in vesk_http_data_processor_oline::");
    message.append(name);
    message.append(host ? "(), host holds a blank or control character." : "(), NULL host.");
    log_http(message.text(), VESK_LOG_ERROR);
    return 0;
  }
  // The verb comes from the builder's name: "start_http_GET" gives "GET", so every name passed
  // here must begin with "start_http_".
  const char* verb = name + strlen("start_http_");
  bool post = strcmp(verb, "POST") == 0;
  vesk_fixed_string out(verb);
  out.append(' ');
  // A missing or empty path becomes "/". Bytes outside '!'..'~' (blanks, control characters, bytes
  // of 0x80 and above) are percent-encoded in lowercase hex, so "a b" is sent as "a%20b".
  if (!path || !*path) path = "/";
  static const char hex[] = "0123456789abcdef";
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(path); *p; ++p) {
    if (*p >= '!' && *p <= '~') {
      out.append(char(*p));
    } else {
      out.append('%');
      out.append(hex[*p >> 4]);
      out.append(hex[*p & 15]);
    }
  }
  out.append(http_1_0 ? " HTTP/1.0\r\nHost: " : " HTTP/1.1\r\nHost: ");
  out.append(host);
  out.append("\r\n");
  if (post) {
    out.append("Content-Type: ");
    out.append(vesk_http_content_type_name(content_type_code));
    out.append("; charset=utf-8\r\n");
  }
  // The close flag that build_headers may set is restored when queuing fails, so a head that was
  // never sent leaves no pending close.
  int saved_close = close_after_response;
  build_headers(out, post ? body_length : 0, true);
  vesk_http_cookie::write_set_cookie_lines(cookies, out);
  out.append("\r\n");
  if (!queue_text(out)) {
    close_after_response = saved_close;
    sending_chunked = 0;
    return 0;
  }
  // Client role and method are recorded only once the head is queued; message_has_body checks
  // method to recognise the reply to a HEAD request.
  client_role = 1;
  copy_cut(method, sizeof method, verb);
  if (post) {
    // Only POST owes a body; GET and HEAD leave body_to_send at 0, so fill_content_body never
    // calls on_get_tx_data for them.
    body_to_send = body_length < 0 ? -1 : body_length;
    body_sent = 0;
  }
  return 1;
}

int vesk_http_data_processor_oline::start_http_GET(const char* host, const char* path) {
  return start_request("start_http_GET", host, path, 0, 0);
}

int vesk_http_data_processor_oline::start_http_HEAD(const char* host, const char* path) {
  return start_request("start_http_HEAD", host, path, 0, 0);
}

int vesk_http_data_processor_oline::start_http_POST(const char* host, const char* path,
                                                    int content_type_code, int body_length) {
  return start_request("start_http_POST", host, path, content_type_code, body_length);
}

int vesk_http_data_processor_oline::send_response(int status, int content_type_code,
                                                  int body_length, const char* reason_text) {
  if (refuse_builder("send_response")) return 0;
  // A null reason is sent as an empty one; blanks are allowed in it, control characters are not.
  if (!reason_text) reason_text = "";
  if (!header_safe(reason_text, true)) {
    log_http("Error in vesk_http_data_processor_oline::send_response(), reason holds a "
             "control character.", VESK_LOG_ERROR);
    return 0;
  }
  vesk_fixed_string out(http_1_0 ? "HTTP/1.0" : "HTTP/1.1");
  append_int(out, " %ld ", long(status));
  out.append(reason_text);
  out.append("\r\nContent-Type: ");
  out.append(vesk_http_content_type_name(content_type_code));
  out.append("; charset=utf-8\r\n");
  int saved_close = close_after_sending;
  build_headers(out, body_length, false);
  vesk_http_cookie::write_set_cookie_lines(cookies, out);
  out.append("\r\n");
  if (!queue_text(out)) {
    close_after_sending = saved_close;
    sending_chunked = 0;
    return 0;
  }
  // request_method is the parsed method of the request being answered: a reply to HEAD keeps its
  // announced length but sends no body and no chunk framing.
  bool head = strcasecmp(request_method, "HEAD") == 0;
  body_to_send = head ? 0 : (body_length < 0 ? -1 : body_length);
  body_sent = 0;
  if (head) sending_chunked = 0;
  // The first pieces of the body are pulled at once, up to the queue target.
  return fill_content_body() ? 1 : 0;
}

int vesk_http_data_processor_oline::queue_fixed_response(const char* name,
                                                         const char* status_text,
                                                         const char* location) {
  if (refuse_builder(name)) return 0;
  vesk_fixed_string out(http_1_0 ? "HTTP/1.0" : "HTTP/1.1");
  // status_text carries its own leading blank, as in " 301 Moved Permanently".
  out.append(status_text);
  out.append("\r\n");
  int saved_close = close_after_sending;
  // Fixed responses carry no body, so build_headers always writes Content-Length: 0 for them.
  build_headers(out, 0, false);
  if (location) {
    out.append("Location: ");
    out.append(location);
    out.append("\r\n");
  }
  vesk_http_cookie::write_set_cookie_lines(cookies, out);
  out.append("\r\n");
  if (queue_text(out)) return 1;
  close_after_sending = saved_close;
  return 0;
}

int vesk_http_data_processor_oline::send_response_100() {
  return queue_fixed_response("send_response_100", " 100 continue", nullptr);
}

int vesk_http_data_processor_oline::send_response_301(const char* location) {
  if (!location || !header_safe(location, false)) {
    log_http("Error in vesk_http_data_processor_oline::send_response_301(), missing location "
             "or one holding a blank or control character.", VESK_LOG_ERROR);
    return 0;
  }
  return queue_fixed_response("send_response_301", " 301 Moved Permanently", location);
}

int vesk_http_data_processor_oline::send_response_400(const char* text) {
  if (!text || !*text) text = "Bad request";
  if (!header_safe(text, true)) {
    log_http("Error in vesk_http_data_processor_oline::send_response_400(), text holds a "
             "control character.", VESK_LOG_ERROR);
    return 0;
  }
  vesk_fixed_string status(" 400 ");
  status.append(text);
  int saved = close_requested;
  // close_requested forces Connection: close and close_after_sending, so the connection ends once
  // the 400 has been drained; the flag is restored when nothing was queued.
  close_requested = 1;
  int queued = queue_fixed_response("send_response_400", status.text(), nullptr);
  if (!queued) close_requested = saved;
  return queued;
}

int vesk_http_data_processor_oline::send_response_413() {
  return queue_fixed_response("send_response_413", " 413 Content Body Too Large", nullptr);
}

int vesk_http_data_processor_oline::send_response_415() {
  return queue_fixed_response("send_response_415", " 415 Content Body in Unsupported Format",
                              nullptr);
}

int vesk_http_data_processor_oline::send_response_501() {
  return queue_fixed_response("send_response_501", " 501 Unimplemented", nullptr);
}

bool vesk_http_data_processor_oline::fill_content_body() {
  // A bounded amount waits in the queue; the rest is pulled as the owner drains it.
  constexpr int piece_size = 8192;
  // Pulling stops once 65536 or more bytes wait in the queue, so a large body is read from the
  // callback only a few pieces ahead of the owner.
  constexpr int queue_target = 8 * piece_size;
  while (body_to_send != 0 && outgoing.get_size() < queue_target) {
    if (!on_get_tx_data) {
      log_http("Error in vesk_http_data_processor_oline::fill_content_body(), tx callback "
               "function was NULL.", VESK_LOG_ERROR);
      return false;
    }
    char piece[piece_size];
    int want = piece_size;
    if (body_to_send > 0 && body_to_send < want) want = body_to_send;
    // on_get_tx_data returns the bytes it filled, 0 for none yet (tried again on the owner's next
    // get_outgoing_data), -1 for the end of the body, and any value below -1 for failure.
    int got = on_get_tx_data(this, user, piece, want);
    if (got < -1) return false;
    if (got == 0) return true;
    if (got == -1) {
      if (body_to_send > 0 && !sending_chunked) {
        // The peer waits for the announced length: the connection cannot be used again.
        log_http("Warning in vesk_http_data_processor_oline::fill_content_body(), body ended "
                 "before its announced length.", VESK_LOG_WARNING);
        close_after_sending = 1;
      }
      body_to_send = 0;
    } else {
      // More than was asked for is cut to want. Chunked framing wraps each piece: 8192 bytes go
      // out as "2000\r\n", then the bytes, then "\r\n".
      if (got > want) got = want;
      if (sending_chunked) {
        char size_line[24];
        snprintf(size_line, sizeof size_line, "%x\r\n", unsigned(got));
        outgoing.put_string(size_line);
      }
      outgoing.put_data(piece, got);
      if (sending_chunked) outgoing.put_string("\r\n");
      body_sent += got;
      // A negative body_to_send (length unknown) stays negative until the callback reports the end
      // with -1.
      if (body_to_send > 0) body_to_send -= got;
    }
    if (body_to_send == 0 && sending_chunked) {
      // The last chunk is queued once, in the same pass that brings body_to_send to 0.
      outgoing.put_string("0\r\n\r\n");
      sending_chunked = 0;
    }
  }
  return true;
}

int vesk_http_data_processor_oline::get_outgoing_data(char* buffer, int size) {
  // -1 for a bad buffer or once input has failed; an owed body is topped up before the queue is
  // read.
  if (!buffer || size < 1 || finished) return -1;
  if (body_to_send != 0 && !fill_content_body()) return -1;
  // With nothing left to send and no body being received, a pending close after sending is carried
  // out here through on_close_connection, and the close flags and first_line_seen are cleared for
  // the next message. Discarding input turns into finished here, so every later feed returns -1.
  if (!in_body_flag && outgoing.is_empty() && body_to_send == 0) {
    if (close_after_sending) {
      if (on_close_connection) on_close_connection(this, user);
      close_after_sending = close_after_response = close_requested = 0;
      first_line_seen = 0;
    }
    if (discard_input) finished = 1;
    return 0;
  }
  return outgoing.read_block(buffer, size);
}

// ---- Parsing ----

int vesk_http_data_processor_oline::try_extract_http_version_number(const char* text) {
  // Returns 10 for 1.0, 11 for 1.1, 0 for a number strictly between 0 and 1 such as "HTTP/0.9",
  // and 20 for anything else, bad text included.
  if (!text || strncasecmp(text, "HTTP/", 5) != 0) {
    log_with_line("Warning in vesk_http_data_processor_oline::try_extract_http_version_number(), "
                  "got bad http version '", text ? text : "(null)", "'.", VESK_LOG_WARNING);
    return 20;
  }
  const char* number = text + 5;
  if (strcmp(number, "1.0") == 0) return 10;
  if (strcmp(number, "1.1") == 0) return 11;
  double value = strtod(number, nullptr);
  return (value > 0.000001 && value < 1 - 0.000001) ? 0 : 20;
}

bool vesk_http_data_processor_oline::parse_status_line(const char* text) {
  const char* version = skip_blanks(text);
  const char* version_end = word_end(version);
  const char* code = skip_blanks(version_end);
  const char* code_end = word_end(code);
  const char* reason_start = skip_blanks(code_end);
  int32_t status = 0;
  // A non-numeric or non-positive status, or an empty reason, fails the line, so "HTTP/1.1 200"
  // with no reason is refused.
  if (!parse_decimal(code, code_end, &status) || status < 1 || !*reason_start) return false;
  copy_cut(version_text, sizeof version_text, version, version_end);
  version_number = try_extract_http_version_number(version_text);
  status_code = status;
  copy_cut(reason, sizeof reason, reason_start);
  return true;
}

bool vesk_http_data_processor_oline::parse_request_line(const char* text) {
  const char* verb = skip_blanks(text);
  const char* verb_end = word_end(verb);
  const char* target = skip_blanks(verb_end);
  const char* target_end = word_end(target);
  const char* version = skip_blanks(target_end);
  const char* version_end = word_end(version);
  if (verb == verb_end || target == target_end || version == version_end) {
    log_with_line("Warning in vesk_http_data_processor_oline::header_line_parse(), failed to "
                  "parse request line '", text, "'.", VESK_LOG_WARNING);
    return false;
  }
  copy_cut(request_method, sizeof request_method, verb, verb_end);
  copy_cut(version_text, sizeof version_text, version, version_end);
  version_number = try_extract_http_version_number(version_text);
  while (target < target_end && *target == '/') ++target;
  const char* path = target;
  const char* scheme_end = target;
  while (scheme_end < target_end && *scheme_end != '/' && *scheme_end != '?') ++scheme_end;
  if (scheme_end + 1 < target_end && scheme_end > target && scheme_end[-1] == ':' &&
      scheme_end[1] == '/') {
    const char* host = scheme_end + 2;
    const char* host_end = host;
    while (host_end < target_end && *host_end != '/') ++host_end;
    copy_cut(request_host, sizeof request_host, host, host_end);
    path = host_end < target_end ? host_end + 1 : target_end;
  }
  const char* query = path;
  while (query < target_end && *query != '?') ++query;
  copy_cut(request_path, sizeof request_path, path, query);
  // request_query is written only when a "?" is present; otherwise it stays empty from reset().
  if (query < target_end) copy_cut(request_query, sizeof request_query, query + 1, target_end);
  return true;
}

// Returns 0 for a line taken or ignored; 1 for an unparsable first line or Content-Length; 2 for a
// null line, an empty or conflicting Host, or a bad Content-Type, Connection, Expect or
// Transfer-Encoding line. head_line_complete decides what each code does.
int vesk_http_data_processor_oline::header_line_parse(const char* text) {
  if (!text) return 2;
  if (!first_line_seen) {
    // Each message's first line starts it afresh: reset() clears whatever the previous message
    // left.
    reset();
    first_line_seen = 1;
    copy_cut(first_line, sizeof first_line, text);
    const char* start = skip_blanks(text);
    // A line beginning with "HTTP/" is read as a response's status line, any other as a request
    // line.
    if (strncasecmp(start, "HTTP/", 5) == 0) {
      if (parse_status_line(text)) return 0;
      log_with_line("Warning in vesk_http_data_processor_oline::header_line_parse(), failed to "
                    "parse response line '", text, "'.", VESK_LOG_WARNING);
      return 1;
    }
    return parse_request_line(text) ? 0 : 1;
  }

  // value..value_end is the second word only. Content-Length and Host use just that word;
  // Content-Type, Connection, Transfer-Encoding and Cookie read on from value to the end of the
  // line.
  const char* value = skip_blanks(word_end(text));
  const char* value_end = word_end(value);
  bool has_value = value != value_end;
  // A message counts as a request when no status was parsed and a method was; Connection and
  // Cookie depend on this.
  bool is_request = status_code == 0 && request_method[0];
  static const char* const prefix =
      "Warning in vesk_http_data_processor_oline::header_line_parse(), ";

  if (header_is(text, "Content-Length:")) {
    int32_t length = 0;
    if (!parse_decimal(value, value_end, &length)) {
      vesk_fixed_string message(prefix);
      message.append("got bad content length, line: ");
      log_with_line(message.text(), text, nullptr, VESK_LOG_WARNING);
      return 1;
    }
    content_length = length;
    return 0;
  }
  if (header_is(text, "Content-Type:")) {
    if (!has_value) return warn_header("got bad content type line: ", text, nullptr);
    copy_cut(content_type_text, sizeof content_type_text, value);
    content_type = vesk_http_classify_content_type(content_type_text);
    return 0;
  }
  if (header_is(text, "Connection:")) {
    if (!has_value) return warn_header("got bad Connection: line: ", text, nullptr);
    const char* p = value;
    while (*p) {
      p += strspn(p, " \t;,");
      size_t length = strcspn(p, " \t;,");
      if (!length) break;
      if (length == 5 && strncasecmp(p, "close", 5) == 0) {
        // A close in a request makes the reply carry Connection: close and close after sending. A
        // close in a response closes once the response is complete. "te" and "keep-alive" are
        // accepted without effect; any other token is only logged.
        if (is_request) {
          close_after_sending = 1;
          close_requested = 1;
        } else {
          close_after_response = 1;
        }
      } else if (!(length == 2 && strncasecmp(p, "te", 2) == 0) &&
                 !(length == 10 && strncasecmp(p, "keep-alive", 10) == 0)) {
        vesk_fixed_string message(prefix);
        message.append("got questionable Connection: line: ");
        log_with_line(message.text(), text, nullptr, VESK_LOG_NOTICE);
      }
      p += length;
    }
    return 0;
  }
  if (header_is(text, "Expect:")) {
    size_t length = strcspn(value, " \t;");
    if (length == 12 && strncasecmp(value, "100-continue", 12) == 0) {
      expect_flag = 1;
      return 0;
    }
    return warn_header("got bad Expect: line: ", text, nullptr);
  }
  if (header_is(text, "Transfer-Encoding:")) {
    if (!has_value) return warn_header("got bad transfer encoding line: ", text, nullptr);
    copy_cut(transfer_coding, sizeof transfer_coding, value);
    // Commas and semicolons become blanks, so "gzip, chunked" is read word by word; "chunked"
    // anywhere in the list turns chunk reading on.
    for (char* p = transfer_coding; *p; ++p)
      if (*p == ',' || *p == ';') *p = ' ';
    for (const char* p = transfer_coding; *p;) {
      p = skip_blanks(p);
      const char* end = word_end(p);
      if (end - p == 7 && strncasecmp(p, "chunked", 7) == 0) {
        receiving_chunked = 1;
        chunk_state = 1;
      }
      p = end;
    }
    return 0;
  }
  if (header_is(text, "Host:")) {
    if (!has_value) {
      vesk_fixed_string message(prefix);
      message.append("got empty host line '");
      log_with_line(message.text(), text, "'.", VESK_LOG_NOTICE);
      return 2;
    }
    char host[sizeof request_host];
    copy_cut(host, sizeof host, value, value_end);
    // A Host that differs from the host already known for this message, from an absolute target or
    // an earlier Host line, refuses the line; the same host again is accepted.
    if (request_host[0] && strcmp(host, request_host) != 0) return 2;
    memcpy(request_host, host, sizeof host);
    return 0;
  }
  // Only a request carries cookies for this side; a response's cookie lines are not read.
  if (is_request && header_is(text, "Cookie:")) {
    vesk_http_cookie::parse_cookie_header(cookies, value);
    return 0;
  }
  return 0;
}

int vesk_http_data_processor_oline::warn_header(const char* complaint, const char* text,
                                                const char* suffix) {
  vesk_fixed_string message("Warning in vesk_http_data_processor_oline::header_line_parse(), ");
  message.append(complaint);
  log_with_line(message.text(), text, suffix, VESK_LOG_WARNING);
  // Every refusal that goes through here is reported as code 2.
  return 2;
}

bool vesk_http_data_processor_oline::message_has_body() const {
  bool response = status_code > 0;
  if (response) {
    // Replies to HEAD and statuses 1xx, 204 and 304 never have a body. Otherwise a coding other
    // than identity on a version newer than 1.0 means a body, then Content-Length decides. With
    // neither, a response has a body running to the close and a request has none.
    if ((status_code >= 100 && status_code < 200) || status_code == 204 || status_code == 304)
      return false;
    if (strcasecmp(method, "HEAD") == 0) return false;
  }
  if (version_number > 10 && transfer_coding[0] && strcasecmp(transfer_coding, "identity") != 0)
    return true;
  if (content_length > 0) return true;
  if (content_length == 0) return false;
  return response;
}

// Appends bytes to the line until a line end, which completes it. A line end's partner
// (LF after CR, CR after LF) is taken at the start of the next read, even in a later feed.
int vesk_http_data_processor_oline::read_line_bytes(const char* bytes, int length) {
  int i = 0;
  // Example: a "\r\n" split over two feeds ends the line at "\r" and drops the "\n" at the start
  // of the next feed, while "\n\n" makes two lines because a repeated end is not a partner.
  if (last_line_end && length > 0) {
    char c = bytes[0];
    if ((c == '\r' || c == '\n') && c != last_line_end) i = 1;
    last_line_end = 0;
  }
  for (; i < length; ++i) {
    char c = bytes[i];
    if (c == '\r' || c == '\n') {
      last_line_end = c;
      line_complete = 1;
      return i + 1;
    }
    // Bytes beyond max_line are dropped from the line but still counted by head_bytes_taken, so an
    // overlong line is cut, not refused, until the head bound is passed.
    if (line_length < max_line) {
      line[line_length++] = c;
      line[line_length] = '\0';
    }
  }
  return length;
}

// Before raw body bytes: the partner of the line end that closed the last line still
// belongs to it, even when it arrives in a later feed.
int vesk_http_data_processor_oline::skip_line_end_partner(const char* bytes) {
  char end = last_line_end;
  last_line_end = 0;
  // Called only with at least one byte, since step is entered only while length is above 0.
  return (end == '\r' && bytes[0] == '\n') || (end == '\n' && bytes[0] == '\r') ? 1 : 0;
}

int vesk_http_data_processor_oline::finish_message() {
  // The per-message reading state is cleared before the callback runs, so the next bytes start a
  // new first line.
  in_body_flag = 0;
  first_line_seen = 0;
  head_bytes = head_lines = 0;
  if (!on_message_complete || !on_message_complete(this, user)) return -1;
  // 1xx responses are interim: a close armed for the reply waits for the final response.
  if (close_after_response && !(status_code >= 100 && status_code < 200)) {
    if (on_close_connection) on_close_connection(this, user);
    close_after_sending = close_after_response = close_requested = 0;
    // The connection is gone: bytes that arrived with the end of the message are not
    // another response.
    if (client_role) input_closed = 1;
  }
  return 0;
}

int vesk_http_data_processor_oline::end_of_head() {
  // A client accepts only responses and a server only requests; a message of the other kind fails
  // the feed.
  bool right_kind = client_role ? status_code > 0 : (status_code == 0 && request_method[0]);
  if (!right_kind) {
    log_with_line("Warning in vesk_http_data_processor_oline::feed_received_data(), unexpected "
                  "kind of message '", first_line, "'.", VESK_LOG_WARNING);
    return -1;
  }
  head_bytes = head_lines = 0;
  // Chunked coding is an HTTP/1.1 matter; older messages are delimited otherwise.
  if (version_number <= 10) receiving_chunked = 0;
  // A coding other than chunked leaves the length to Content-Length (or the close).
  if (message_has_body() && (receiving_chunked || content_length != 0)) {
    // A content_length of -1 also enters a body here; a response then reads until
    // connection_closed() ends it.
    in_body_flag = 1;
    body_received = 0;
    if (receiving_chunked) chunk_state = 1;
  }
  // A server answers 100 Continue to any HTTP/1.1 PUT or POST, or to any request with Expect:
  // 100-continue, before the owner sees the head; failing to queue it fails the feed.
  if (!client_role && version_number == 11 &&
      (expect_flag || strcasecmp(request_method, "PUT") == 0 ||
       strcasecmp(request_method, "POST") == 0) &&
      !send_response_100())
    return -1;
  if (!on_message_received || !on_message_received(this, user)) return -1;
  // Without a body, the message completes together with its head.
  return in_body_flag ? 0 : finish_message();
}

int vesk_http_data_processor_oline::head_line_complete() {
  line_complete = 0;
  char text[max_line + 1];
  memcpy(text, line, size_t(line_length) + 1);
  line_length = 0;
  line[0] = '\0';
  if (chunk_state == 4) {
    // Trailer lines after the last chunk, up to the empty line.
    if (!text[0]) chunk_state = 0;
    return 0;
  }
  // An empty line before any first line is skipped; after one, it ends the head.
  if (!text[0]) return first_line_seen ? end_of_head() : 0;
  ++lines_read;
  int result = header_line_parse(text);
  // A client fails only on code 1 (a bad status line or Content-Length). A server answers any
  // refused line with 400, closes after sending it and ignores the rest of the input.
  if (client_role) return result == 1 ? -1 : 0;
  if (result == 0) return 0;
  if (!send_response_400("Bad Request")) return -1;
  close_after_sending = 1;
  discard_input = 1;
  return 0;
}

// chunk_state 1 waits for a size line, 2 passes chunk data, 3 expects the empty line after the
// data, 4 skips trailer lines after the last chunk (in head_line_complete), and 0 means none.
int vesk_http_data_processor_oline::chunked_step(const char* bytes, int length) {
  if (chunk_state == 2) {
    // Before chunk data, the partner of the size line's end is skipped; data is then handed on in
    // pieces no longer than what is left of the chunk.
    int taken = skip_line_end_partner(bytes);
    if (taken) return taken;
    int count = length < chunk_left ? length : chunk_left;
    if (!on_content_data || !on_content_data(this, user, bytes, count)) return -1;
    chunk_left -= count;
    body_received += count;
    if (chunk_left == 0) chunk_state = 3;
    return count;
  }
  int taken = head_bytes_taken(read_line_bytes(bytes, length));
  if (taken < 0) return taken;
  // The size lines and line ends of a whole body, not only of one chunk: a peer that
  // wraps each body byte in a long size line would otherwise be read for hours.
  chunk_line_bytes += taken;
  // Example: after 1000 body bytes, size lines and line ends may total 66536 bytes before the body
  // is refused.
  if (chunk_line_bytes > max_head_bytes + body_received)
    return refuse_input("Warning in vesk_http_data_processor_oline::feed_received_data(), chunk "
                        "lines of more than 65536 bytes beyond the body's own, refused.") < 0
               ? -1
               : taken;
  if (!line_complete) return taken;
  line_complete = 0;
  char text[max_line + 1];
  memcpy(text, line, size_t(line_length) + 1);
  line_length = 0;
  line[0] = '\0';
  if (chunk_state == 3) {
    if (text[0]) {
      log_with_line("Warning in vesk_http_data_processor_oline::feed_received_data(), chunk not "
                    "followed by a line end: ", text, nullptr, VESK_LOG_WARNING);
      return -1;
    }
    chunk_state = 1;
    return taken;
  }
  // A size line: hexadecimal digits, then optional blanks and ";" extensions.
  const char* p = text;
  int64_t size = 0;
  int digits = 0;
  // At most 20 digits are read, and reading stops once the size passes INT32_MAX, which refuses
  // the line. Example: "1a;ext=x" gives 26 and is accepted, while "1a x" is refused because what
  // follows is neither empty nor a ";" extension.
  for (; isxdigit(static_cast<unsigned char>(*p)) && digits < 20; ++p, ++digits) {
    int value = *p <= '9' ? *p - '0' : (*p | 0x20) - 'a' + 10;
    size = size * 16 + value;
    if (size > INT32_MAX) break;
  }
  const char* rest = skip_blanks(p);
  if (!digits || size > INT32_MAX || (*rest && *rest != ';')) {
    log_with_line("Warning in vesk_http_data_processor_oline::feed_received_data(), bad chunk "
                  "size line: ", text, nullptr, VESK_LOG_WARNING);
    return -1;
  }
  if (size > 0) {
    chunk_left = int32_t(size);
    chunk_state = 2;
    // The head counters restart with each chunk, so their bound applies to the lines between
    // chunks, while chunk_line_bytes bounds the whole body.
    head_bytes = head_lines = 0;
    return taken;
  }
  // A size of 0 is the last chunk: the message completes now, and trailer lines up to the empty
  // line are skipped afterwards in state 4.
  chunk_state = 4;
  return finish_message() < 0 ? -1 : taken;
}

// Counts bytes read as lines outside a body; taken, or -1 when the bound is passed and the
// refusal could not be answered.
// The refusals below name the bounds in their text.
static_assert(vesk_http_data_processor_oline::max_head_bytes == 65536 &&
                  vesk_http_data_processor_oline::max_head_lines == 200,
              "the warnings name the bounds");

int vesk_http_data_processor_oline::head_bytes_taken(int taken) {
  head_bytes += taken;
  // Only a line completed in this read raises the line count, so a line spread over several feeds
  // counts once.
  if (line_complete) ++head_lines;
  if (head_bytes <= max_head_bytes && head_lines <= max_head_lines) return taken;
  return refuse_input("Warning in vesk_http_data_processor_oline::feed_received_data(), more "
                      "than 65536 bytes or 200 lines outside a body, refused.") < 0
             ? -1
             : taken;
}

int vesk_http_data_processor_oline::refuse_input(const char* warning) {
  vesk_log_message(warning, VESK_LOG_WARNING, VESK_MODULE_HTTP);
  line_complete = 0;
  line_length = 0;
  line[0] = '\0';
  // A client has no one to answer and fails. A server answers 400, closes after sending and drops
  // further input, so the refusal returns 0 and the feed goes on.
  if (client_role || !send_response_400("Bad Request")) return -1;
  close_after_sending = 1;
  discard_input = 1;
  return 0;
}

int vesk_http_data_processor_oline::step(const char* bytes, int length) {
  // Once input is discarded or closed, every byte is swallowed.
  if (discard_input || input_closed) return length;
  if (!in_body_flag) {
    int taken = head_bytes_taken(read_line_bytes(bytes, length));
    if (taken < 0 || !line_complete) return taken;
    return head_line_complete() < 0 ? -1 : taken;
  }
  if (receiving_chunked) return chunked_step(bytes, length);
  int taken = skip_line_end_partner(bytes);
  if (taken) return taken;
  // With a Content-Length only this message's bytes are taken, and the rest of the feed is read as
  // the next message; without one (-1), every byte goes to the body until connection_closed().
  int64_t count = length;
  if (content_length >= 0 && content_length - body_received < count)
    count = content_length - body_received;
  if (!on_content_data || !on_content_data(this, user, bytes, int(count))) return -1;
  body_received += count;
  // finish_message runs as soon as the announced length is reached, within the same feed.
  if (content_length >= 0 && body_received >= content_length && finish_message() < 0) return -1;
  return int(count);
}

int vesk_http_data_processor_oline::feed_received_data(const char* bytes, int length) {
  // 0 means no more input is read (closed after a complete response, or discarding after a
  // refusal); -1 is a failure that holds for every later feed; 1 means all bytes were taken, a
  // null or empty feed included.
  if (input_closed) return 0;
  if (finished) return -1;
  if (!bytes || length < 1) return 1;
  if (discard_input) return 0;
  while (length > 0) {
    int taken = step(bytes, length);
    if (taken < 0) {
      // finished makes every later feed and get_outgoing_data call fail.
      finished = 1;
      return -1;
    }
    bytes += taken;
    length -= taken;
  }
  return 1;
}

int vesk_http_data_processor_oline::connection_closed() {
  // Only a body with neither a length nor chunked coding is ended by the close. Returns 1 when
  // that completed the message, 0 otherwise, including when the completion callback refused it.
  if (finished || !in_body_flag || receiving_chunked || content_length >= 0) return 0;
  if (finish_message() < 0) {
    finished = 1;
    return 0;
  }
  return 1;
}
