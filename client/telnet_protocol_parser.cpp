#include "client/telnet_protocol_parser.h"

#include <cstring>

#include "foundation/byte_scan.h"
#include "foundation/log.h"
#include "foundation/logfile.h"

namespace {

enum : int {
  state_text = 1,
  state_after_iac = 10,
  state_telnet_option = 11,
  state_after_semicolon = 20,
  state_start_tag_name = 21,
  state_end_tag_name = 22,
  state_tag_data = 23,
  state_bare_tag_name = 30,
};

enum : unsigned char {
  byte_nul = 0,
  byte_bel = 7,
  byte_cr = 13,
  telnet_echo = 1,
  telnet_will = 251,
  telnet_do = 253,
  telnet_dont = 254,
  telnet_iac = 255,
};

// How much of a chunk the stray-semicolon warning copies into the log.
constexpr int logged_chunk_length = 5999;

bool warnings_on() { return vesk_debug_level >= 2; }

}  // namespace

// The run of plain text a call collects. It lives on the caller's stack: whatever is in it
// goes to the sink before the call returns, so text never waits in the parser. While the
// run is one unbroken stretch of the chunk being parsed it is handed on from the chunk
// itself; only a run that skips bytes (a dropped NUL, a ";;" pair) is copied together.
class telnet_protocol_parser::text_run {
public:
  explicit text_run(telnet_parser_sink* out) : sink(out) {}

  // A byte of the chunk (so an unbroken run can stay in place) or, with at null, one made
  // up by the parser.
  void append(char c, const char* at = nullptr) {
    if (at && (length == 0 || (start && start + length == at))) {
      if (length == 0) start = at;
      ++length;
    } else {
      gather();
      bytes[length++] = c;
    }
    if (length == max_run_length) flush();
  }

  void append_block(const char* data, int count) {
    while (count > 0) {
      int take = max_run_length - length;
      if (take > count) take = count;
      if (length == 0) {
        start = data;
      } else if (!start || start + length != data) {
        gather();
        memcpy(bytes + length, data, (size_t)take);
      }
      length += take;
      data += take;
      count -= take;
      if (length == max_run_length) flush();
    }
  }

  void flush() {
    if (length == 0) return;
    int count = length;
    const char* text = start ? start : bytes;
    length = 0;
    start = nullptr;
    sink->server_output(text, count);
  }

private:
  // The run leaves the chunk: what it holds so far moves into the local buffer.
  void gather() {
    if (!start) return;
    memcpy(bytes, start, (size_t)length);
    start = nullptr;
  }

  telnet_parser_sink* sink;
  const char* start = nullptr;  // the run's place in the chunk while it is unbroken
  int length = 0;
  char bytes[max_run_length];
};

telnet_protocol_parser::telnet_protocol_parser(telnet_parser_sink* out) : sink(out) { reset(); }

void telnet_protocol_parser::reset() {
  parser_state = state_text;
  verb = 0;
  start_tag[0] = '\0';
  start_tag_length = 0;
  end_tag[0] = '\0';
  end_tag_length = 0;
  tag_data[0] = '\0';
  data_length = 0;
}

void telnet_protocol_parser::process_tagged_rx_text(const char* bytes, int length) {
  process(bytes, length, true);
}

void telnet_protocol_parser::process_rx_text(const char* bytes, int length) {
  process(bytes, length, false);
}

void telnet_protocol_parser::process(const char* bytes, int length, bool tagged) {
  sink->begin_server_output();
  if (length > 0 && !bytes) {
    vesk_log_at_level(1, "Error in telnet_protocol_parser::%s(), no bytes for length %d.\n",
                      tagged ? "process_tagged_rx_text" : "process_rx_text", length);
    length = 0;
  }
  if (!tagged && parser_state >= state_after_semicolon) {
    // Tags exist only on the packet link; a tag left open by it would swallow this text.
    vesk_log_at_level(2, "Warning in telnet_protocol_parser::process_rx_text(), dropping an "
                      "unfinished tag.\n");
    reset();
  }

  text_run run(sink);
  const unsigned char* in = (const unsigned char*)bytes;
  // Bytes that end a stretch of plain text in the text state: ";" only on the packet link.
  const unsigned char semicolon = tagged ? (unsigned char)';' : (unsigned char)telnet_iac;
  int i = 0;
  while (i < length) {
    if (parser_state == state_text) {
      int start = i;
      i += vesk_find_first_of4(bytes + i, length - i, byte_nul, byte_bel, telnet_iac, semicolon);
      if (i > start) run.append_block(bytes + start, i - start);
      if (i == length) break;
      unsigned char b = in[i++];
      if (b == telnet_iac) {
        run.flush();
        parser_state = state_after_iac;
      } else if (b == byte_bel) {
        // Flushed first so the bell keeps its place in the text whatever the chunking.
        run.flush();
        sink->ring_bell();
      } else if (b == ';') {
        // Not flushed yet: ";;" continues the same run; a real tag flushes in state 20.
        parser_state = state_after_semicolon;
      }
      continue;  // NUL: dropped
    }
    unsigned char b = in[i++];
    switch (parser_state) {
      case state_after_iac:
        verb = b;
        parser_state = (b >= telnet_will && b <= telnet_dont) ? state_telnet_option : state_text;
        break;
      case state_telnet_option:
        parser_state = state_text;
        if (b == telnet_echo) {
          run.flush();
          if (verb == telnet_dont)
            sink->hide_input();
          else if (verb == telnet_do)
            sink->show_input();
        }
        break;
      case state_after_semicolon:
        after_semicolon(bytes + i - 1, run, bytes, length);
        break;
      case state_start_tag_name:
        start_tag_name_byte(b);
        break;
      case state_end_tag_name:
        end_tag_name_byte(b);
        break;
      case state_tag_data:
        tag_data_byte(b);
        break;
      case state_bare_tag_name:
        bare_tag_name_byte(b);
        break;
    }
  }
  run.flush();
  sink->end_server_output();
}

void telnet_protocol_parser::after_semicolon(const char* at, text_run& run, const char* chunk,
                                             int chunk_length) {
  unsigned char b = (unsigned char)*at;
  // The ";" before this byte, when it came in this chunk.
  const char* semicolon = at > chunk ? at - 1 : nullptr;
  parser_state = state_text;
  if (b == ';') {
    // Either ";" of the pair will do; the first one keeps a run before it unbroken.
    run.append(';', semicolon);
    return;
  }
  if (b == 't' || b == 's') {
    run.flush();
    begin_tag();
    parser_state = b == 't' ? state_bare_tag_name : state_start_tag_name;
    return;
  }
  if (b == 'e') {
    run.flush();
    end_tag[0] = '\0';
    end_tag_length = 0;
    parser_state = state_end_tag_name;
    return;
  }
  if (warnings_on()) {
    vesk_client_debug_printf(
        "Warning in telnet_protocol_parser::process_tagged_rx_text(), semicolon found?\n");
    int shown = chunk_length < logged_chunk_length ? chunk_length : logged_chunk_length;
    vesk_client_debug_printf("Current string data ->%.*s<-\n", shown, chunk);
  }
  run.append(';', semicolon);
  run.append((char)b, at);
}

void telnet_protocol_parser::begin_tag() {
  if (start_tag_length > 0 && warnings_on())
    vesk_client_debug_printf(
        "Warning in telnet_protocol_parser::process_tagged_rx_text(), double start tags?  "
        "Previous was '%s'.\n",
        start_tag);
  start_tag[0] = '\0';
  start_tag_length = 0;
  end_tag[0] = '\0';
  end_tag_length = 0;
  data_length = 0;
}

void telnet_protocol_parser::add_name_byte(char* name, int& length, unsigned char b,
                                           const char* kind) {
  name[length++] = (char)b;
  if (length <= max_name_length) return;
  name[length] = '\0';
  vesk_log_at_level(2,
                    "Warning in telnet_protocol_parser::process_tagged_rx_text(), %s tag '%s' too "
                    "long?\n", kind, name);
  name[0] = '\0';
  length = 0;
  parser_state = state_text;
}

void telnet_protocol_parser::start_tag_name_byte(unsigned char b) {
  if (b == ';') {
    start_tag[start_tag_length] = '\0';
    data_length = 0;
    parser_state = state_tag_data;
    return;
  }
  add_name_byte(start_tag, start_tag_length, b, "qvs");
}

void telnet_protocol_parser::end_tag_name_byte(unsigned char b) {
  if (b == ';') {
    end_tag[end_tag_length] = '\0';
    if (start_tag_length == 0) {
      // Logged here, once the name is known, rather than when ";e" arrives.
      vesk_log_at_level(2, "Warning in telnet_protocol_parser::process_tagged_rx_text(), end tag "
                        "'%s' without start tag.\n", end_tag);
    } else if (end_tag_length != start_tag_length ||
               memcmp(end_tag, start_tag, (size_t)end_tag_length) != 0) {
      vesk_log_at_level(2, "Warning telnet_protocol_parser::process_tagged_rx_text(), qve tag '%s' "
                        "does not match qvs tag '%s'.\n", end_tag, start_tag);
    }
    start_tag[0] = end_tag[0] = '\0';
    start_tag_length = end_tag_length = 0;
    parser_state = state_text;
    return;
  }
  add_name_byte(end_tag, end_tag_length, b, "qve");
}

void telnet_protocol_parser::tag_data_byte(unsigned char b) {
  if (b == ';') {
    tag_data[data_length] = '\0';
    // The state is set first, so a sink that resets the parser from the tag's handler wins.
    parser_state = state_after_semicolon;
    sink->process_tagged_data(start_tag, tag_data, data_length);
    return;
  }
  if (b == byte_cr) return;
  tag_data[data_length++] = (char)b;
  if (data_length <= max_data_length) return;
  vesk_log_at_level(2, "Warning in telnet_protocol_parser::process_tagged_rx_text(), tagged data "
                    "was too long, discarding.\n");
  tag_data[0] = '\0';
  data_length = 0;
  end_tag[0] = '\0';
  end_tag_length = 0;
  parser_state = state_text;
}

void telnet_protocol_parser::bare_tag_name_byte(unsigned char b) {
  if (b == ';') {
    start_tag[start_tag_length] = '\0';
    parser_state = state_text;
    sink->process_tagged_data(start_tag, "", 0);
    start_tag[0] = '\0';
    start_tag_length = 0;
    return;
  }
  add_name_byte(start_tag, start_tag_length, b, "qvt");
}
