// Throughput of the server-text parser on realistic game output: room text and chatter
// with colour escapes, prompts, vitals, exits, map and group tags, a password prompt,
// fed in socket-sized chunks that cut lines and tags anywhere. The corpus comes from a
// fixed seed, so every run measures the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "client/telnet_protocol_parser.h"

namespace {

// Counts text bytes and tags, and keeps every other callback empty, so the timing is mostly the
// parser's own work; DoNotOptimize stops the compiler from dropping the arguments it is handed.
class counting_sink : public telnet_parser_sink {
public:
  int64_t text_bytes = 0;
  int64_t tags = 0;
  void begin_server_output() override {}
  void server_output(const char* bytes, int count) override {
    benchmark::DoNotOptimize(bytes);
    text_bytes += count;
  }
  void process_tagged_data(const char* tag, const char* data, int length) override {
    benchmark::DoNotOptimize(tag);
    benchmark::DoNotOptimize(data);
    benchmark::DoNotOptimize(length);
    ++tags;
  }
  void hide_input() override {}
  void show_input() override {}
  void ring_bell() override {}
  void end_server_output() override {}
};

struct corpus {
  std::string bytes;
  // Chunks cover bytes in order, end to end, with no gaps.
  std::vector<std::pair<size_t, size_t>> chunks;  // offset, length
};

// The packet link doubles every ";" of the text (colour escapes included) and carries
// tags; the text link has plain escapes and no tags.
corpus make_corpus(bool tagged, size_t target_size) {
  // A fixed seed, so both links get the same sequence of choices.
  std::mt19937 random(20240611u);
  // pick(n) returns a value from 0 to n-1.
  auto pick = [&](uint32_t n) { return (uint32_t)(random() % n); };
  const std::string semi = tagged ? ";;" : ";";
  const char* colours[] = {"31", "32", "33", "34", "35", "36", "37"};
  // On the packet link colour(true) gives "\x1b[1;;33m" for colour 33; on the text link it gives
  // "\x1b[1;33m".
  auto colour = [&](bool bright) {
    return std::string("\x1b[") + (bright ? "1" + semi : "") + colours[pick(7)] + "m";
  };
  const char* words[] = {"the", "a", "meadow", "stone", "river", "path", "north", "tower",
                         "ancient", "guard", "you", "see", "here", "lies", "small", "wooden",
                         "door", "shadow", "falls", "across", "quietly", "market", "smells"};
  auto sentence = [&]() {
    std::string s;
    uint32_t n = 6 + pick(14);
    for (uint32_t i = 0; i < n; ++i) s += std::string(i ? " " : "") + words[pick(23)];
    return s + ".";
  };
  // On the packet link tag("hp", "5 200") gives ";shp;5 200;ehp;"; on the text link it gives an
  // empty string, so the text corpus holds no tags.
  auto tag = [&](const std::string& name, const std::string& data) {
    if (!tagged) return std::string();
    return ";s" + name + ";" + data + ";e" + name + ";";
  };

  corpus c;
  std::string& out = c.bytes;
  while (out.size() < target_size) {
    // Of the ten values, 0 to 2 make a room, 3 and 4 chatter, 5 combat, 6 a group tag, 7 the rarer
    // extras, and 8 and 9 a prompt.
    switch (pick(10)) {
      case 0:
      case 1:
      case 2:  // a room
        out += colour(true) + "The " + words[pick(23)] + " road" + "\x1b[0m\r\n";
        for (uint32_t i = 0, n = 2 + pick(4); i < n; ++i) out += sentence() + "\r\n";
        out += colour(false) + "Exits: north, east, south.\x1b[0m\r\n";
        out += tag("dirs", "on " + std::string(1, char('A' + pick(26))) + char('A' + pick(26)));
        // Only the packet link gets maps, after about half of its rooms: 9 rows of 20 letters
        // each.
        if (tagged && pick(2)) {
          std::string map;
          for (int row = 0; row < 9; ++row) {
            for (int col = 0; col < 20; ++col) map += char('a' + pick(26));
            map += "\r\n";
          }
          out += tag("map", map);
        }
        break;
      case 3:
      case 4:  // channel chatter
        out += colour(true) + "[gossip] " + "\x1b[0m" + words[pick(23)] + ": " + sentence() +
               " ;) " + semi + "-)\r\n";
        break;
      case 5:  // combat
        out += colour(false) + "You hit the " + words[pick(23)] + " hard." + "\x1b[0m\r\n";
        out += tag("enemyhp", std::to_string(pick(101)) + " " + words[pick(23)]);
        break;
      case 6:
        out += tag("group", "Arwen 100 100 100\r\nBorin " + std::to_string(pick(100)) +
                                " 80 90\r\n");
        break;
      case 7:
        // One time in eight, a password prompt followed by byte sequences that begin with 0xff;
        // nothing else in the corpus has such bytes.
        if (pick(8) == 0) out += "Password: \xff\xfe\x01\xff\xfd\x01\r\n";
        if (pick(8) == 0) out += "\x07";
        // A tag-only sequence, so the text link never gets it.
        if (tagged && pick(4) == 0) out += ";tbclear;";
        break;
      default:  // the prompt
        out += tag("hp", std::to_string(pick(200)) + " 200 " + std::to_string(pick(150)) +
                             " 150 80 80");
        out += "<" + std::to_string(pick(200)) + "hp " + std::to_string(pick(150)) + "m> ";
        break;
    }
  }
  for (size_t at = 0; at < out.size();) {
    // Each chunk holds 512 to 4096 bytes (pick's range is 0 to 3584); the last chunk is cut to
    // whatever bytes remain.
    size_t n = 512 + pick(4096 - 512 + 1);
    if (n > out.size() - at) n = out.size() - at;
    c.chunks.emplace_back(at, n);
    at += n;
  }
  return c;
}

void run(benchmark::State& state, bool tagged) {
  // The corpus is about 4 MiB; it may run past that by part of the last event, since whole events
  // are added.
  const corpus c = make_corpus(tagged, 4u << 20);
  counting_sink sink;
  // The parser lives across chunks and passes, so lines and tags cut at chunk edges are joined by
  // its own state.
  telnet_protocol_parser parser(&sink);
  for (auto _ : state) {
    for (const auto& chunk : c.chunks) {
      const char* bytes = c.bytes.data() + chunk.first;
      if (tagged)
        parser.process_tagged_rx_text(bytes, (int)chunk.second);
      else
        parser.process_rx_text(bytes, (int)chunk.second);
    }
  }
  // The rate is of corpus bytes fed, whatever the parser emits.
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)c.bytes.size());
  // Averages tags over every pass; it is 0 for the text link.
  state.counters["tags_per_pass"] = (double)sink.tags / (double)state.iterations();
}

void BM_packet_link(benchmark::State& state) { run(state, true); }
void BM_text_link(benchmark::State& state) { run(state, false); }

BENCHMARK(BM_packet_link)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_text_link)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
