/*
 * Sends packets through the framer and decodes them again with the unframer. store_frame may batch
 * packets into one multi-frame and deflate them, depending on the flags bits. The stream leaves
 * through drain, read_output or fill_buffer, and the unframe helper decodes it whole or in pieces.
 * Hand-built frames carry malformed input: a 16-bit little-endian size that counts the kind byte,
 * then a crypto byte, a kind byte and the data. A Python peer script checks both directions
 * against an independent zlib.
 */
#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>

#include "net/packet_framing.h"
#include "tests/net/packet_link.h"
#include "tests/support/test_support.h"

using packet_test::drain;
using packet_test::hex;
using packet_test::packet;
using packet_test::unframe;

namespace {

// Seeded pseudo-random bytes are repeatable and barely compressible, which forces the plain path
// when the framer tries deflate.
std::string random_bytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(gen());
  return out;
}

// Repeating one sentence gives highly compressible content of exactly n bytes.
std::string text_bytes(size_t n) {
  std::string out;
  while (out.size() < n) out += "the quick brown fox jumps over the lazy dog ";
  return out.substr(0, n);
}

// Produces a zlib stream without the framer, for building compressed frames by hand.
std::string deflate_text(const std::string& content) {
  std::string out(compressBound(uLong(content.size())), '\0');
  uLongf size = uLongf(out.size());
  compress(reinterpret_cast<Bytef*>(&out[0]), &size,
           reinterpret_cast<const Bytef*>(content.data()), uLong(content.size()));
  out.resize(size);
  return out;
}

// Flags are set before any store, so every frame in a test follows them.
std::unique_ptr<vesk_socket_packet_framer> new_framer(int flags) {
  std::unique_ptr<vesk_socket_packet_framer> framer(new vesk_socket_packet_framer);
  framer->set_flags(flags);
  return framer;
}

// A frame by hand: header, kind, data.
std::string frame(int kind, const std::string& data, int crypto = 0) {
  // The size counts the kind byte too: frame(0x10, "") gives 01 00 00 10, and 3 data bytes give
  // size 4.
  int size = int(data.size()) + 1;
  std::string out;
  out += static_cast<char>(size & 0xff);
  out += static_cast<char>(size >> 8);
  out += static_cast<char>(crypto);
  out += static_cast<char>(kind);
  return out + data;
}

// A sub-frame inside a multi-frame has a 2-byte little-endian length and the packet, with no kind
// byte.
std::string sub(const std::string& p) {
  std::string out;
  out += static_cast<char>(p.size() & 0xff);
  out += static_cast<char>(p.size() >> 8);
  return out + p;
}

TEST(PacketFraming, ByteExactFrames) {
  auto framer = new_framer(0x11);
  std::string p11 = packet(0x1100, "abcdefghi");
  ASSERT_EQ(p11.size(), 11u);
  ASSERT_TRUE(framer->store_frame(p11.data(), 11));
  EXPECT_TRUE(framer->has_output());
  // Header 0x0c is 11 packet bytes plus the kind byte; crypto and kind are both 0, a plain single
  // frame.
  EXPECT_EQ(drain(*framer), std::string("\x0c\x00\x00\x00", 4) + p11);

  // A compressible text packet goes out deflated.
  std::string text = packet(0x1101, "aaaaaaaaaaaaaaaaaaaabbbbbbbbbbbbbbbbbbbb");
  ASSERT_EQ(text.size(), 42u);
  framer->store_frame(text.data(), 42);
  std::string out = drain(*framer);
  // Kind 0x01 marks a deflated single frame, and it must be shorter than the 46 bytes it would
  // take plain.
  EXPECT_EQ(static_cast<unsigned char>(out[3]), 0x01);
  EXPECT_LT(out.size(), 46u);
  EXPECT_EQ(unframe(out), std::vector<std::string>{text});

  // Two small packets of one pass share one multi-frame, left plain when deflate is larger.
  std::string a = packet(0x1234, "\x01\x02\x03\x04\x05\x06");
  std::string b = packet(0x4321, "\x11\x22\x33\x44\x55\x66");
  framer->store_frame(a.data(), 8);
  framer->store_frame(b.data(), 8);
  // Size 0x15 = 21 is 1 kind byte plus two sub-frames of 2 + 8; kind 0x10 is an uncompressed
  // multi-frame.
  EXPECT_EQ(hex(drain(*framer)),
            "15 00 00 10 08 00 34 12 01 02 03 04 05 06 08 00 21 43 11 22 33 44 55 66");
  // Counters run over the whole test: four packets stored, three frames emitted, only the text
  // frame deflated.
  EXPECT_EQ(framer->frames_stored, 4);
  EXPECT_EQ(framer->frames_packed, 3);
  EXPECT_EQ(framer->frames_compressed, 1);
}

struct round_trip_case {
  const char* name;
  int flags;
  std::vector<std::string> packets;
  // Compared with frames_packed after the drain.
  int frames;  // frames expected on the wire
};

TEST(PacketFraming, RoundTripEveryFraming) {
  std::vector<std::string> many;
  // Each packet is 3002 bytes, a 2-byte type plus 3000 random ones.
  for (int i = 0; i < 40; ++i) many.push_back(packet(uint16_t(i), random_bytes(3000, i)));
  std::vector<round_trip_case> cases = {
      {"single plain", 0x11, {packet(7, "xyz")}, 1},
      {"single compressed", 0x11, {packet(7, text_bytes(5000))}, 1},
      {"largest incompressible", 0x11, {random_bytes(65000, 1)}, 1},
      {"largest compressible", 0x11, {text_bytes(65000)}, 1},
      {"smallest", 0x11, {std::string("\x05", 1)}, 1},
      {"multi compressed", 0x11, {packet(1, text_bytes(100)), packet(2, text_bytes(200))}, 1},
      // 40 packets of 3002 bytes: 21 fit a batch (21 * 3004 = 63084), so two frames.
      {"batches split", 0x11, many, 2},
      {"batching off", 0x01, {packet(1, "a"), packet(2, text_bytes(300))}, 2},
      {"compression off", 0x10, {packet(1, text_bytes(300)), packet(2, "b")}, 1},
      {"both off", 0x00, {packet(1, text_bytes(300)), packet(2, "b")}, 2},
      {"two largest", 0x11, {random_bytes(65000, 2), random_bytes(65000, 3)}, 2},
  };
  for (const round_trip_case& c : cases) {
    SCOPED_TRACE(c.name);
    auto framer = new_framer(c.flags);
    for (const std::string& p : c.packets) ASSERT_TRUE(framer->store_frame(p.data(), int(p.size())));
    std::string stream = drain(*framer);
    EXPECT_EQ(framer->frames_packed, c.frames);
    // With the 0x01 bit clear, no frame may be deflated.
    if (!(c.flags & 0x01)) {
      EXPECT_EQ(framer->frames_compressed, 0);
    }
    EXPECT_EQ(unframe(stream), c.packets);
    // The stream decodes again in 4093-byte pieces, which cut frames at points that do not line up
    // with their bounds.
    EXPECT_EQ(unframe(stream, 4093), c.packets);
  }
}

TEST(PacketFraming, FramesCutAtEveryByte) {
  auto framer = new_framer(0x11);
  std::vector<std::string> packets = {packet(1, "alpha"), packet(2, text_bytes(80))};
  // Two packets are flushed as one batch, then a single packet follows, so the stream holds a
  // multi-frame and a single frame.
  for (const std::string& p : packets) framer->store_frame(p.data(), int(p.size()));
  framer->flush_batch();
  std::string single = packet(3, "z");
  framer->store_frame(single.data(), int(single.size()));
  packets.push_back(single);
  std::string stream = drain(*framer);
  // Each cut splits the stream into two deliveries and checks that a partial header or partial
  // body waits for more input.
  for (size_t cut = 1; cut < stream.size(); ++cut) {
    std::unique_ptr<vesk_socket_packet_unframer> u(new vesk_socket_packet_unframer);
    std::vector<std::string> got;
    char area[65530];
    u->incoming.put_data(stream.data(), int(cut));
    // Pass 0 drains what the first part allows and then appends the rest; pass 1 drains the
    // remainder. Only positive lengths count as packets.
    for (int pass = 0; pass < 2; ++pass) {
      while (u->frame_available()) {
        int n = u->get_frame(area, sizeof area);
        if (n > 0) got.emplace_back(area, size_t(n));
      }
      if (pass == 0) u->incoming.put_data(stream.data() + cut, int(stream.size() - cut));
    }
    ASSERT_EQ(got, packets) << "cut at " << cut;
  }
  // Feeding one byte at a time is the extreme cut.
  EXPECT_EQ(unframe(stream, 1), packets);
}

TEST(PacketFraming, SizeLimits) {
  test_support::log_capture log;
  auto framer = new_framer(0x11);
  std::string largest = random_bytes(65000, 9);
  std::string too_large = random_bytes(65001, 9);
  // 65000 bytes is the largest accepted input; 65001 is rejected, and take_error reports it once
  // and then clears it.
  framer->store_frame_flagging(largest.data(), 65000);
  EXPECT_FALSE(framer->take_error());
  framer->store_frame_flagging(too_large.data(), 65001);
  EXPECT_TRUE(framer->take_error());
  EXPECT_FALSE(framer->take_error());  // read and cleared
  // A zero-length store is refused.
  EXPECT_FALSE(framer->store_frame(largest.data(), 0));
  EXPECT_NE(log.text().find("Error in vesk_socket_packet_framer::store_frame_unchecked(), cannot "
                            "build frame with input data size of 65001."),
            std::string::npos);
  // Only the 65000-byte packet reaches the stream.
  EXPECT_EQ(unframe(drain(*framer)), std::vector<std::string>{largest});
}

TEST(PacketFraming, ReadOutputFlushesOnlyWhenTheQueueIsShort) {
  // Flags 0x10 batch without compression. The first packet is flushed to the queue while the
  // second waits in the batch.
  auto framer = new_framer(0x10);
  std::string first = packet(5, "first");
  framer->store_frame(first.data(), int(first.size()));
  framer->flush_batch();
  std::string second = packet(6, "second");
  framer->store_frame(second.data(), int(second.size()));
  char out[200];
  // Four bytes are queued already: the batch waits.
  EXPECT_EQ(framer->read_output(out, 4), 4);
  EXPECT_EQ(framer->frames_packed, 1);
  std::string stream(out, 4);
  int n = framer->read_output(out, sizeof out);
  EXPECT_EQ(framer->frames_packed, 2);
  stream.append(out, size_t(n));
  EXPECT_FALSE(framer->has_output());
  EXPECT_EQ(framer->read_output(out, sizeof out), 0);
  // A null destination yields 0.
  EXPECT_EQ(framer->read_output(nullptr, 5), 0);
  EXPECT_EQ(unframe(stream), (std::vector<std::string>{first, second}));
}

TEST(PacketFraming, FillBufferFlushesOnlyWhenTheQueueIsShort) {
  auto framer = new_framer(0x10);
  std::string big = random_bytes(20000, 4);
  // The flushed 20000-byte frame fills the buffer to max_fill on its own, so the small batch
  // waits; emptying the buffer lets the second fill take the rest.
  framer->store_frame(big.data(), int(big.size()));
  framer->flush_batch();
  std::string small = packet(5, "tail");
  framer->store_frame(small.data(), int(small.size()));
  vesk_socket_buffer* buffer = vesk_socket_buffer::allocate();
  // The queue already fills the buffer: the batch waits.
  EXPECT_EQ(framer->fill_buffer(*buffer), vesk_socket_buffer::max_fill);
  EXPECT_EQ(framer->frames_packed, 1);
  std::string stream(buffer->data, size_t(buffer->length));
  buffer->length = 0;
  framer->fill_buffer(*buffer);
  EXPECT_EQ(framer->frames_packed, 2);
  EXPECT_FALSE(framer->has_output());
  stream.append(buffer->data, size_t(buffer->length));
  vesk_socket_buffer::release(buffer);
  EXPECT_EQ(unframe(stream), (std::vector<std::string>{big, small}));
}


// delivered lists what arrives before the trailing good frame; fails_link means the unframer gives
// up, and that frame is lost too.
struct malformed_case {
  const char* name;
  std::string bytes;
  const char* logged;
  std::vector<std::string> delivered;  // before the good frame that follows
  bool fails_link;
};

TEST(PacketFraming, MalformedFramesAreLoggedAndNeverReadOutOfBounds) {
  std::string p1 = packet(1, "one");
  std::string p2 = packet(2, "two");
  std::string good_zlib = deflate_text(text_bytes(500));
  std::string huge(70000, 'a');
  std::vector<malformed_case> cases = {
      {"size 0", std::string("\x00\x00\x00", 3), "frame size 0 is out of range", {}, true},
      {"size beyond the largest frame", std::string("\xfa\xff\x00", 3) + std::string(70000, 'x'),
       "frame size 65530 is out of range", {}, true},
      {"crypto type 1", frame(0x00, p1, 1), "crypto type 1 not supported", {}, false},
      {"unknown kind bit", frame(0x04, p1), "compression type 4 not supported", {}, false},
      {"bad zlib", frame(0x01, "not a zlib stream"), "zlib inflate failed", {}, false},
      {"truncated zlib", frame(0x01, good_zlib.substr(0, good_zlib.size() / 2)),
       "zlib inflate failed", {}, false},
      {"zlib with trailing bytes", frame(0x01, good_zlib + "junk"),
       "zlib inflate left behind available bytes", {}, false},
      {"inflates beyond the limit", frame(0x01, deflate_text(huge)), "zlib inflate failed", {},
       false},
      {"truncated last sub-frame", frame(0x10, sub(p1) + sub(p2).substr(0, 5)),
       "internal frame size is 5, remaining data size 5", {p1}, false},
      {"lone length byte", frame(0x10, sub(p1) + "\x07"),
       "internal frame size is 0, remaining data size 1", {p1}, false},
      {"empty multi-frame", frame(0x10, ""), "internal frame size is 0, remaining data size 0",
       {}, false},
      {"empty sub-frames", frame(0x10, sub("") + sub(p1) + sub("") + sub("") + sub(p2) + sub("")),
       "empty sub-frame skipped", {p1, p2}, false},
      {"empty single frame", frame(0x00, ""), "empty frame skipped", {}, false},
      {"compressed empty content", frame(0x01, deflate_text("")), "empty frame skipped", {},
       false},
  };
  // A valid frame after each bad input shows whether decoding recovers.
  std::string after = frame(0x00, packet(9, "after"));
  for (const malformed_case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case runs whole and in 977-byte pieces, and must log the same text and deliver the same
    // packets.
    for (int piece : {0, 1}) {
      test_support::log_capture log;
      std::vector<std::string> expected = c.delivered;
      if (!c.fails_link) expected.push_back(packet(9, "after"));
      std::vector<std::string> got = unframe(c.bytes + after, piece == 0 ? 0 : 977);
      EXPECT_EQ(got, expected);
      EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
    }
  }
}

// One inflate state serves the link: after a stream that failed halfway, and between good
// streams, each compressed frame decodes as if it were the first.
TEST(PacketFraming, CompressedFramesDecodeAfterAFailedOne) {
  test_support::log_capture log;
  std::string a = packet(1, text_bytes(3000)), b = packet(2, "second"), c = packet(3, "third");
  std::string good_zlib = deflate_text(a);
  // The order is good, truncated, good, junk, good, then kind 0x11, a deflated multi-frame holding
  // c and a.
  std::string stream = frame(0x01, deflate_text(a)) +
                       frame(0x01, good_zlib.substr(0, good_zlib.size() / 2)) +
                       frame(0x01, deflate_text(b)) + frame(0x01, "not a zlib stream") +
                       frame(0x01, deflate_text(a)) + frame(0x11, deflate_text(sub(c) + sub(a)));
  // The two failed frames deliver nothing, and the rest decode in order.
  EXPECT_TRUE(unframe(stream, 0) == (std::vector<std::string>{a, b, a, c, a}));
}

TEST(PacketFraming, FailedLinkDiscardsEverythingAfter) {
  test_support::log_capture log;
  std::unique_ptr<vesk_socket_packet_unframer> u(new vesk_socket_packet_unframer);
  // A zero size header fails the link before the good frame behind it.
  std::string bad = std::string("\x00\x00\x00", 3) + frame(0, packet(1, "x"));
  u->incoming.put_data(bad.data(), int(bad.size()));
  EXPECT_FALSE(u->frame_available());
  EXPECT_TRUE(u->has_failed());
  std::string good = frame(0, packet(2, "y"));
  u->incoming.put_data(good.data(), int(good.size()));
  char area[100];
  // Data added after the failure is discarded too, so get_frame returns 0 and incoming is emptied.
  EXPECT_EQ(u->get_frame(area, sizeof area), 0);
  EXPECT_TRUE(u->incoming.is_empty());
}

TEST(PacketFraming, SmallDestinationIsCutAndLogged) {
  test_support::log_capture log;
  std::unique_ptr<vesk_socket_packet_unframer> u(new vesk_socket_packet_unframer);
  // The packet is 18 bytes, 16 characters plus the 2-byte type.
  std::string p = packet(3, "0123456789abcdef");
  std::string stream = frame(0, p) + frame(0x10, sub(p) + sub(p));
  u->incoming.put_data(stream.data(), int(stream.size()));
  char area[10];
  // A 10-byte destination cuts both the single frame and the first sub-frame to 10 bytes and logs
  // each cut.
  EXPECT_EQ(u->get_frame(area, sizeof area), 10);
  EXPECT_EQ(std::string(area, 10), p.substr(0, 10));
  EXPECT_EQ(u->get_frame(area, sizeof area), 10);
  char roomy[100];
  // The second sub-frame fits, yet a multi-frame destination under 65000 bytes is still logged.
  EXPECT_EQ(u->get_frame(roomy, sizeof roomy), int(p.size()));
  std::string text = log.text();
  EXPECT_NE(text.find("destination size 10 is too small for frame of size 18."), std::string::npos);
  EXPECT_NE(text.find("multi destination size 10 is too small"), std::string::npos);
  EXPECT_NE(text.find("multi destination size 100 is smaller than 65000"), std::string::npos);
}

// Python's zlib as an independent peer, both ways.
TEST(PacketFraming, PythonPeerAgrees) {
  test_support::temp_dir dir;
  std::string script = PACKET_PEER_SCRIPT;

  auto framer = new_framer(0x11);
  std::vector<std::string> sent = {packet(1, "hello"), packet(2, text_bytes(3000))};
  for (const std::string& p : sent) framer->store_frame(p.data(), int(p.size()));
  // The first two packets share a batch and each later one is flushed alone, so the peer sees both
  // frame shapes.
  framer->flush_batch();
  std::vector<std::string> more = {packet(3, text_bytes(40000)), random_bytes(65000, 5),
                                   packet(4, "x")};
  for (const std::string& p : more) {
    framer->store_frame(p.data(), int(p.size()));
    framer->flush_batch();
  }
  sent.insert(sent.end(), more.begin(), more.end());
  test_support::write_file(dir.file("ours"), drain(*framer));
  // decode prints one packet per line as hex without spaces, which h reproduces here.
  test_support::process_result decoded =
      test_support::run_process({test_support::python(), script, "decode", dir.file("ours")});
  ASSERT_EQ(decoded.exit_status, 0) << decoded.output;
  auto h = [](const std::string& p) {
    std::string out = hex(p);
    out.erase(std::remove(out.begin(), out.end(), ' '), out.end());
    return out;
  };
  std::string plain_hex;
  for (const std::string& p : sent) plain_hex += h(p) + "\n";
  EXPECT_EQ(decoded.output, plain_hex);

  std::vector<std::string> theirs = {packet(10, "single"), packet(11, text_bytes(900)),
                                     packet(12, "m1"), packet(13, text_bytes(2000)),
                                     packet(14, "z1"), packet(15, "z2")};
  // Each spec line gives the kind in hex, the crypto byte, and packet hex; the crypto 1 line must
  // be dropped and logged.
  std::string spec = "00 0 " + h(theirs[0]) + "\n" + "01 0 " + h(theirs[1]) + "\n" +
                     "00 1 " + h(packet(99, "dropped")) + "\n" + "10 0 " + h(theirs[2]) + " " +
                     h(theirs[3]) + "\n" + "11 0 " + h(theirs[4]) + " " + h(theirs[5]) + "\n";
  test_support::write_file(dir.file("spec"), spec);
  test_support::process_result encoded = test_support::run_process(
      {test_support::python(), script, "encode", dir.file("spec"), dir.file("theirs")});
  ASSERT_EQ(encoded.exit_status, 0) << encoded.output;
  std::string stream = test_support::read_file(dir.file("theirs"));
  test_support::log_capture log;
  EXPECT_EQ(unframe(stream), theirs);
  // The peer's stream must decode the same way when fed one byte at a time.
  EXPECT_EQ(unframe(stream, 1), theirs);
  EXPECT_NE(log.text().find("crypto type 1 not supported"), std::string::npos);
}

}  // namespace
