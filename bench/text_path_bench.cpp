// The whole road of game text from the bytes a read returns to the lines stored in the
// scrollback model, as the client runs it in one tick during a flood of 80-column lines
// with four colour changes each:
//   - text link: one read of 4096 bytes (the link's pace per pass) through the telnet
//     parser into an ANSI display model;
//   - packet link: one TLS record of 16 KiB holding zlib frames of 16 KiB text packets (as
//     a busy server sends them) through the unframer, the packet manager, the packet link's
//     text entry and the tag parser into an ANSI display model.
// The lines match the flood of tools/game_server.py: pieces of 20 characters from a fixed
// deck, each after one of six colour sequences, "\r\n" at the end; they are not escaped
// for the packet link, as the flood server does not escape them either.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "client/connection_holder.h"
#include "client/packet_link.h"
#include "display/ansi_display_model.h"
#include "net/packet_manager.h"

namespace {

constexpr int read_size = 4096;
constexpr int record_size = 16384;
constexpr int text_packet_size = 16384;
// The model starts again past this many lines, so memory stays bounded.
constexpr int lines_kept = 200000;

std::string flood_text(int count) {
  static const char* words[] = {"the", "a", "you", "see", "an", "old", "oak", "road", "north",
                                "south", "east", "west", "dusty", "signpost", "leans", "to",
                                "of", "and", "is", "in", "river", "bridge", "guard", "stands",
                                "here", "sword", "shield", "gold", "coins", "lie", "on",
                                "ground"};
  static const char* colours[] = {"\x1b[31m", "\x1b[32m", "\x1b[33m",
                                  "\x1b[36m", "\x1b[1m\x1b[37m", "\x1b[0m"};
  std::mt19937 random(7);
  std::vector<std::string> pieces;
  for (int i = 0; i < 128; ++i) {
    std::string text;
    while (text.size() < 20) text += std::string(words[random() % 32]) + " ";
    pieces.push_back(text.substr(0, 20));
  }
  std::string out;
  for (int i = 0; i < count; ++i) {
    for (int part = 0; part < 4; ++part) {
      out += colours[random() % 6];
      out += pieces[random() % 128];
    }
    out += "\r\n";
  }
  return out;
}

// The main window's part as the parser's sink: text into the main display's model.
class display_sink : public telnet_parser_sink {
public:
  vesk_ansi_display_model model;
  void begin_server_output() override { model.output_pending = 0; }
  void server_output(const char* bytes, int count) override {
    model.display_socket_data(bytes, count);
  }
  void process_tagged_data(const char*, const char*, int) override {}
  void hide_input() override {}
  void show_input() override {}
  void ring_bell() override {}
  void end_server_output() override {}
};

class quiet_listener : public connection_listener {
public:
  void socket_update_start_connection_status(connection_holder*, link_status) override {}
  void disconnect(const char*) override {}
};

// The default window's main display: 9-pixel glyphs, a pane 80 columns fit in.
void setup(vesk_ansi_display_model& model) {
  int widths[256] = {};
  for (int c = 32; c <= 126; ++c) widths[c] = 9;
  model.textctrl.set_char_widths(widths, 18);
  model.textctrl.set_size(940, 600);
}

// Counts the lines one step added to the pane, and keeps the pane bounded between steps.
class line_count {
public:
  explicit line_count(display_sink& counted) : sink(counted), last(current()) {}
  void step_done(benchmark::State& state) {
    lines += current() - last;
    if (current() >= lines_kept) {
      state.PauseTiming();
      sink.model.clear();
      state.ResumeTiming();
    }
    last = current();
  }
  // Lines per second and bytes per second of the run.
  void report(benchmark::State& state, int64_t bytes) const {
    state.SetBytesProcessed(bytes);
    state.counters["lines/s"] = benchmark::Counter((double)lines, benchmark::Counter::kIsRate);
  }

private:
  int current() const { return sink.model.textctrl.get_last_line(); }
  display_sink& sink;
  int last;
  int64_t lines = 0;
};

void BM_text_link_read(benchmark::State& state) {
  const std::string text = flood_text(20000);
  auto sink = std::make_unique<display_sink>();
  setup(sink->model);
  quiet_listener listener;
  connection_holder holder(&listener, sink.get());
  size_t at = 0;
  int64_t bytes = 0;
  line_count count(*sink);
  for (auto _ : state) {
    if (at + read_size > text.size()) at = 0;
    holder.receive_text(text.data() + at, read_size);
    at += read_size;
    bytes += read_size;
    count.step_done(state);
  }
  count.report(state, bytes);
}
BENCHMARK(BM_text_link_read)->Unit(benchmark::kMicrosecond);

// The flood as the packet server sends it: 16 KiB text packets, each a zlib frame of its
// own, their frames one stream cut into full records (a frame may end in the next one).
std::vector<std::string> packet_records(const std::string& text) {
  vesk_socket_packet_framer framer;
  framer.set_flags(vesk_socket_packet_framer::flag_compress);
  std::string stream;
  for (size_t at = 0; at < text.size(); at += text_packet_size) {
    std::string packet("\x00\x11", 2);
    packet += text.substr(at, text_packet_size);
    framer.store_frame(packet.data(), (int)packet.size());
    std::string frame((size_t)framer.outgoing.get_size(), '\0');
    framer.outgoing.read_block(&frame[0], (int)frame.size());
    stream += frame;
  }
  // The last record is shorter and ends with the last frame, so the records can repeat.
  std::vector<std::string> records;
  for (size_t at = 0; at < stream.size(); at += record_size)
    records.push_back(stream.substr(at, record_size));
  return records;
}

void BM_packet_link_record(benchmark::State& state) {
  const std::vector<std::string> records = packet_records(flood_text(20000));
  auto sink = std::make_unique<display_sink>();
  setup(sink->model);
  quiet_listener listener;
  connection_holder holder(&listener, sink.get());
  auto link = std::make_unique<packet_socket_linkage>(&holder);
  auto manager = std::make_unique<vesk_socket_packet_manager>();
  size_t next = 0;
  int64_t bytes = 0;
  line_count count(*sink);
  for (auto _ : state) {
    const std::string& record = records[next];
    next = (next + 1) % records.size();
    manager->unframer.incoming.put_data(record.data(), (int)record.size());
    while (vesk_socket_packet_buffer* packet = manager->get_next_incoming_packet()) {
      link->process_received_packet(packet);
      vesk_socket_packet_buffer::dispose(packet);
    }
    bytes += (int64_t)record.size();
    count.step_done(state);
  }
  count.report(state, bytes);
}
BENCHMARK(BM_packet_link_record)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
