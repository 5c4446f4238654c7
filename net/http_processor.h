// vesk_http_data_processor_oline: a transport-free HTTP/1.x engine. It builds requests or
// responses into an outgoing byte queue and parses received bytes (a status or request
// line, header lines, then a body of known length, a chunked body, or a body that runs to
// the connection's close), reporting to its owner through five callbacks. It never touches
// a socket: the owner feeds it what it reads and sends what get_outgoing_data hands out.
// The client uses the client role only (one GET, one response, net/http_downloader.h); the
// server role (request parsing, responses, "100 continue", cookies) serves the library's
// other users.
// Layer: net (foundation only). Diagnostics: module 3; malformed input VESK_LOG_WARNING,
// questionable input VESK_LOG_NOTICE, refused calls VESK_LOG_ERROR.
// Threads: a processor belongs to its owner's thread and takes no lock; the outgoing queue's
// chunk store is shared and locked (net/data_queue.h).
//
// Lines may end in CR LF, LF CR, a lone LF or a lone CR; a line end split across two feeds
// is one line end. Lines longer than 5999 characters are cut. What follows the zero-size
// chunk of a chunked body (trailer lines up to the empty line) belongs to that message.
//
// The peer controls every byte, so the lines read outside a body are bounded: a head (and
// likewise the trailer lines, and one chunk size line) of more than max_head_bytes bytes or
// max_head_lines lines, empty lines included, is refused with a warning: in the client role
// the exchange fails (-1 from the feed), in the server role the request is answered "400".
// The chunk lines of one chunked body together (size lines with their extensions, and the
// line ends after the chunks) may hold at most max_head_bytes more than the body bytes
// received so far, so a peer cannot make the reader spend more on them than on the body.
// Cookies are read only from a request's "Cookie:" header (a response's cookie lines are
// not read), and the jar keeps at most vesk_http_cookie::max_received of them.
//
// Safety: the builders refuse hosts, locations and reasons holding CR, LF or blanks where
// a header line would break, and percent-encode request paths; the authorization and the
// cookie values never reach the log.
#pragma once

#include <cstdint>

#include "foundation/fixed_string.h"
#include "net/data_queue.h"
#include "net/http_cookie.h"

enum : int {
  VESK_HTTP_CONTENT_TEXT_PLAIN = 1,
  VESK_HTTP_CONTENT_TEXT_HTML = 2,
  VESK_HTTP_CONTENT_FORM = 10,
  VESK_HTTP_CONTENT_XML = 11,
  VESK_HTTP_CONTENT_RSS = 12,
  VESK_HTTP_CONTENT_JSON = 13,
  VESK_HTTP_CONTENT_OCTET_STREAM = 14,
  VESK_HTTP_CONTENT_OTHER = 99,  // what the classifier gives for any other type
};

// The name written for a content type code ("binary/unknown" for codes without one).
const char* vesk_http_content_type_name(int code);
// The code of a Content-Type value, read up to NUL, TAB, space or ";", ignoring case.
int vesk_http_classify_content_type(const char* value);

class vesk_http_data_processor_oline {
public:
  // Each callback gets the processor and the user pointer first.
  typedef void (*close_connection_callback)(vesk_http_data_processor_oline* processor,
                                            void* user);
  // Nonzero to go on, 0 to give up.
  typedef int (*message_callback)(vesk_http_data_processor_oline* processor, void* user);
  typedef int (*content_data_callback)(vesk_http_data_processor_oline* processor, void* user,
                                       const char* data, int length);
  // Bytes written into buffer; -1 at the end of the body; below -1 an error.
  typedef int (*get_tx_data_callback)(vesk_http_data_processor_oline* processor, void* user,
                                      char* buffer, int size);

  static constexpr int max_line = 5999;
  static constexpr int max_head_bytes = 64 * 1024;
  static constexpr int max_head_lines = 200;

  vesk_http_data_processor_oline() { initialise(); }
  ~vesk_http_data_processor_oline() = default;
  vesk_http_data_processor_oline(const vesk_http_data_processor_oline&) = delete;
  vesk_http_data_processor_oline& operator=(const vesk_http_data_processor_oline&) = delete;

  // Clears every field (content length -1, version number 20), the callbacks, both cookie
  // lists and the queue. The only way out of the finished state.
  void initialise();
  // Clears the per-message state: flags, version, content type, status, reason, request
  // fields, content length, first line.
  void reset();

  // Client role. 1 when the request was queued; 0 while the previous exchange is not done
  // or for a host holding blanks or line ends. Paths: empty becomes "/"; every byte outside
  // "!" to "~" is sent as "%" and two lower-case hexadecimal digits.
  int start_http_GET(const char* host, const char* path);
  int start_http_HEAD(const char* host, const char* path);
  // The body (body_length bytes, chunked when chunked_output is set) is pulled through the
  // get-tx-data callback.
  int start_http_POST(const char* host, const char* path, int content_type, int body_length);

  // Server role. A negative body length sends until the callback ends the body and closes
  // the connection afterwards.
  int send_response(int status, int content_type, int body_length, const char* reason);
  int send_response_100();
  int send_response_301(const char* location);
  int send_response_400(const char* text);
  int send_response_413();
  int send_response_415();
  int send_response_501();

  // Bytes written to buffer; 0 when nothing is queued; -1 when the exchange is over, the
  // size is below 1 or a body cannot be filled.
  int get_outgoing_data(char* buffer, int size);
  // 1 when every byte was taken, 0 when input is being discarded (also once a response
  // has closed the connection), -1 on error (the exchange is then over).
  int feed_received_data(const char* bytes, int length);
  // The peer closed the connection. A body that runs to the close (no length, not chunked)
  // ends here: the message-complete callback runs and 1 is returned. 0 otherwise, so a
  // head, a body of known length or a chunked body cut short is never taken as complete.
  int connection_closed();

  // 1 when stored. A null text empties the field; a longer text is cut to 63 characters,
  // the length (never the text) is logged and 0 returned.
  int set_authorization_user(const char* text);
  int set_authorization_password(const char* text);

  int get_status_code() const { return status_code; }
  int32_t get_content_length() const { return content_length; }
  bool in_body() const { return in_body_flag != 0; }
  bool is_finished() const { return finished != 0; }

  // Settings the owner sets directly before a builder.
  int expect_continue = 0;  // requests carry "Expect: 100-continue"
  int http_1_0 = 0;         // write "HTTP/1.0" and close after each message
  int chunked_output = 0;   // send a body of known length chunked
  int close_requested = 0;  // the message carries "Connection: close"

  // Callbacks and user pointer.
  void* user = nullptr;
  close_connection_callback on_close_connection = nullptr;
  message_callback on_message_received = nullptr;
  message_callback on_message_complete = nullptr;
  content_data_callback on_content_data = nullptr;
  get_tx_data_callback on_get_tx_data = nullptr;

  // What the parser found in the latest message. Texts are cut to their fields.
  char version_text[32];
  int version_number;  // 10 "HTTP/1.0", 11 "HTTP/1.1", 0 below 1, 20 other and at reset
  int expect_flag;     // a received request expects "100-continue"
  char transfer_coding[256];
  char content_type_text[64];
  int content_type;
  int32_t status_code;  // 0 until a status line is read
  char reason[256];
  char request_method[32];
  char request_host[256];
  char request_path[256];
  char request_query[256];
  int32_t content_length;  // -1 when not known
  int lines_read;
  char first_line[max_line + 1];

  vesk_http_cookie_jar cookies;

  // Parses one header line: 0 accepted, 1 bad first line or content length, 2 bad header
  // line. Exposed for the tests and the fuzz target.
  int header_line_parse(const char* line);
  // 10, 11, 0 or 20 (see version_number); logs text without "HTTP/".
  static int try_extract_http_version_number(const char* text);
  // Whether the message whose head has just been read has a body.
  bool message_has_body() const;

private:
  static constexpr int max_authorization = 63;

  int set_authorization_field(char* field, const char* setter, const char* text);
  bool refuse_builder(const char* name);
  bool queue_text(const vesk_fixed_string& text);
  int start_request(const char* name, const char* host, const char* path, int content_type_code,
                    int body_length);
  void build_headers(vesk_fixed_string& out, int body_length, bool request);
  int queue_fixed_response(const char* name, const char* status_text, const char* location);
  bool fill_content_body();
  int warn_header(const char* complaint, const char* text, const char* suffix);
  bool parse_status_line(const char* text);
  bool parse_request_line(const char* text);
  int read_line_bytes(const char* bytes, int length);
  int skip_line_end_partner(const char* bytes);
  int step(const char* bytes, int length);
  int head_bytes_taken(int taken);
  // Logs the warning and refuses what the peer sent: -1 in the client role, a "400"
  // answer in the server role (-1 when it cannot be queued).
  int refuse_input(const char* warning);
  int head_line_complete();
  int end_of_head();
  int finish_message();
  int chunked_step(const char* bytes, int length);

  int finished;
  int discard_input;
  int input_closed;  // client role: the connection was closed after the response
  int client_role;
  int32_t body_to_send;  // >0 bytes left, 0 none, -1 until the callback ends the body
  int32_t body_sent;
  int close_after_sending;
  int close_after_response;
  int sending_chunked;
  int receiving_chunked;
  int chunk_state;  // 1 size line, 2 chunk data, 3 line end after a chunk, 4 trailers
  int32_t chunk_left;
  int in_body_flag;
  int64_t body_received;
  int64_t chunk_line_bytes;  // bytes of the chunk lines (size lines, line ends) of this body
  char method[32];
  char line[max_line + 1];
  int line_length;
  int line_complete;
  char last_line_end;  // the line end that may still be followed by its partner
  int32_t head_bytes;  // bytes and lines read outside a body since the last bound reset
  int32_t head_lines;
  int first_line_seen;
  char authorization_user[max_authorization + 1];
  char authorization_password[max_authorization + 1];
  vesk_socket_data_queue outgoing;
};
