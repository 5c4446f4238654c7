// Throughput of the packet link's framing: packets of one pass batched, deflated and
// queued, then read back by the unframer. The packets come from a fixed seed: game-like
// text that compresses, or random bytes that do not.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "net/packet_framing.h"

namespace {

// Builds count packets of exactly size bytes each, from a fixed seed (1234), so every run frames
// the same bytes; each packet begins with the same two bytes "\x00\x11", which count toward size.
std::vector<std::string> make_packets(bool text, int count, int size) {
  static const char* words[] = {"the", "guard", "says", "north", "gold", "sword", "you",
                                "see", "a", "dark", "room", "hp", "130/140", "exits:"};
  std::mt19937 gen(1234);
  std::vector<std::string> packets;
  for (int i = 0; i < count; ++i) {
    std::string p("\x00\x11", 2);
    // Words are added whole, so the loop can overshoot size by up to one word and its space.
    while (int(p.size()) < size) {
      if (text) {
        p += words[gen() % (sizeof words / sizeof *words)];
        p += ' ';
      } else {
        p += static_cast<char>(gen());
      }
    }
    // Cuts the overshoot back: with size 64, a packet that reached 67 bytes with "130/140 " is
    // trimmed to its first 64 bytes.
    p.resize(size_t(size));
    packets.push_back(p);
  }
  return packets;
}

// One pass: the packets, then the flush the socket's output request makes.
void frame_pass(benchmark::State& state, bool text, int flags) {
  // range(0) is the size of each of the 16 packets in the pass.
  std::vector<std::string> packets = make_packets(text, 16, int(state.range(0)));
  std::unique_ptr<vesk_socket_packet_framer> framer(new vesk_socket_packet_framer);
  framer->set_flags(flags);
  // A 280000-byte scratch area that each read_block call drains into; its contents are never
  // checked.
  std::string sink(70000 * 4, '\0');
  int64_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& p : packets) framer->store_frame(p.data(), int(p.size()));
    framer->flush_batch();
    while (!framer->outgoing.is_empty()) framer->outgoing.read_block(&sink[0], int(sink.size()));
    // Counts the packets' own bytes, not the deflated stream, so the reported rate is of input
    // bytes.
    for (const std::string& p : packets) bytes += int64_t(p.size());
  }
  state.SetBytesProcessed(bytes);
}

void BM_FrameText(benchmark::State& state) { frame_pass(state, true, 0x11); }
void BM_FrameRandom(benchmark::State& state) { frame_pass(state, false, 0x11); }
void BM_FrameTextUncompressed(benchmark::State& state) { frame_pass(state, true, 0x10); }

void BM_UnframeText(benchmark::State& state) {
  std::vector<std::string> packets = make_packets(true, 16, int(state.range(0)));
  std::unique_ptr<vesk_socket_packet_framer> framer(new vesk_socket_packet_framer);
  for (const std::string& p : packets) framer->store_frame(p.data(), int(p.size()));
  framer->flush_batch();
  // The stream is framed once, outside the timed loop; only the unframing below is measured.
  std::string stream(size_t(framer->outgoing.get_size()), '\0');
  framer->outgoing.read_block(&stream[0], int(stream.size()));
  std::unique_ptr<vesk_socket_packet_unframer> unframer(new vesk_socket_packet_unframer);
  std::unique_ptr<char[]> area(new char[65530]);
  int64_t bytes = 0;
  for (auto _ : state) {
    // The same whole stream is fed again each pass, and the loop below takes every frame out of it
    // before the next pass.
    unframer->incoming.put_data(stream.data(), int(stream.size()));
    while (unframer->frame_available()) bytes += unframer->get_frame(area.get(), 65530);
  }
  state.SetBytesProcessed(bytes);
}

BENCHMARK(BM_FrameText)->Arg(64)->Arg(512)->Arg(4000);
BENCHMARK(BM_FrameRandom)->Arg(64)->Arg(4000);
BENCHMARK(BM_FrameTextUncompressed)->Arg(512);
BENCHMARK(BM_UnframeText)->Arg(64)->Arg(512)->Arg(4000);

}  // namespace

BENCHMARK_MAIN();
