#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "net/packet_buffer.h"
#include "tests/support/test_support.h"

namespace {

struct pooled {
  vesk_socket_packet_buffer* p = vesk_socket_packet_buffer::allocate();
  ~pooled() { vesk_socket_packet_buffer::dispose(p); }
};

TEST(PacketBuffer, TypeAndGrowthUpToTheLimit) {
  pooled packet;
  vesk_socket_packet_buffer* p = packet.p;
  p->init(0x1101);
  EXPECT_EQ(std::string(p->bytes(), 2), "\x01\x11");
  EXPECT_EQ(p->get_type(), 0x1101);
  EXPECT_EQ(p->read_position, 2);
  EXPECT_EQ(p->length, 2);
  std::string payload(1022, 'p');
  EXPECT_TRUE(p->write_data(payload.data(), 1022));
  EXPECT_EQ(p->capacity, 1024);
  EXPECT_EQ(p->data, p->inline_storage);
  EXPECT_TRUE(p->write_byte('!'));  // the 1023rd payload byte needs byte 1025
  EXPECT_EQ(p->capacity, 4096);
  EXPECT_NE(p->data, p->inline_storage);
  std::string rest(65534 - 1023, 'q');
  EXPECT_TRUE(p->write_data(rest.data(), int(rest.size())));
  EXPECT_EQ(p->capacity, 65536);
  EXPECT_EQ(p->length, 65536);
  EXPECT_FALSE(p->write_byte('x'));
  EXPECT_FALSE(p->write_string("x"));
  EXPECT_FALSE(p->grow());
  EXPECT_EQ(p->get_type(), 0x1101);
  EXPECT_EQ(p->bytes()[1024], '!');
  p->set_type(7);
  EXPECT_EQ(p->get_type(), 7);

  // A write that does not fit keeps what fitted.
  pooled other;
  other.p->init(1);
  std::string big(70000, 'b');
  EXPECT_FALSE(other.p->write_data(big.data(), int(big.size())));
  EXPECT_EQ(other.p->length, 65536);
  EXPECT_FALSE(other.p->write_data(nullptr, 1));
  EXPECT_FALSE(other.p->write_string(nullptr));
}

TEST(PacketBuffer, ReadLineByteAndData) {
  pooled packet;
  vesk_socket_packet_buffer* p = packet.p;
  p->init(3);
  p->write_string("abc\n\nde");
  char line[1000];
  EXPECT_EQ(p->read_line(line, 1000), 4);
  EXPECT_STREQ(line, "abc");
  EXPECT_EQ(p->read_line(line, 1000), 1);  // the empty line
  EXPECT_STREQ(line, "");
  EXPECT_EQ(p->read_line(line, 1000), 3);  // the unterminated end
  EXPECT_STREQ(line, "de");
  EXPECT_EQ(p->read_line(line, 1000), 0);
  EXPECT_EQ(p->read_byte(), 0);

  p->init(3);
  p->write_string("abc\nxy");
  char small[3];
  EXPECT_EQ(p->read_line(small, 3), 3);
  EXPECT_STREQ(small, "ab");
  EXPECT_EQ(p->read_line(small, 3), 2);
  EXPECT_STREQ(small, "c");
  EXPECT_EQ(p->read_byte(), 'x');
  EXPECT_EQ(p->read_line(small, 0), 0);
  EXPECT_EQ(p->read_line(small, 1), 1);  // no room for text: an empty line, nothing consumed
  char rest[4];
  EXPECT_EQ(p->read_data(rest, 0), 0);
  EXPECT_EQ(p->read_data(rest, 4), 1);
  EXPECT_EQ(rest[0], 'y');
  EXPECT_EQ(p->read_data(rest, 4), 0);
}

TEST(PacketBuffer, WriteAtLocationAndRawPackets) {
  test_support::log_capture log;
  pooled packet;
  vesk_socket_packet_buffer* p = packet.p;
  p->init(16);
  p->write_data("\0\0\0\0", 4);
  EXPECT_TRUE(p->write_at_location(0x34, 0));
  EXPECT_TRUE(p->write_at_location(0x12, 1));
  EXPECT_EQ(std::string(p->bytes(), 6), std::string("\x10\x00\x34\x12\x00\x00", 6));
  EXPECT_TRUE(p->write_at_location(1, 1021));
  EXPECT_FALSE(p->write_at_location(1, 1022));
  EXPECT_FALSE(p->write_at_location(1, -1));
  EXPECT_NE(log.text().find("Error in vesk_socket_packet_buffer::write_at_location(), location "
                            "out of range."),
            std::string::npos);

  p->init_from_raw("\x05\x06xyz", 5);
  EXPECT_EQ(p->get_type(), 0x0605);
  EXPECT_EQ(p->length, 5);
  EXPECT_EQ(p->read_byte(), 'x');

  // A one-byte packet: logged, its missing type byte is 0, never a left-over.
  p->init(0xffff);
  p->init_from_raw("\x07", 1);
  EXPECT_EQ(p->length, 2);
  EXPECT_EQ(p->get_type(), 7);
  EXPECT_NE(log.text().find("Error in vesk_socket_packet_buffer raw constructor, data len of 1 is "
                            "too short."),
            std::string::npos);

  // A raw packet larger than the inline storage grows.
  std::string big(5000, 'g');
  p->init_from_raw(big.data(), 5000);
  EXPECT_EQ(p->capacity, 16384);
  EXPECT_EQ(std::string(p->bytes(), 5000), big);
}

TEST(PacketBuffer, CopiesKeepTheirOwnStorageAndChainsGoBack) {
  // Sizes of the source, and of what the copy held before (a grown copy's own block is
  // freed, which the leak checker of the sanitizer build sees).
  for (auto sizes : {std::make_pair(10, 0), std::make_pair(3000, 0), std::make_pair(10, 5000),
                     std::make_pair(3000, 20000)}) {
    int size = sizes.first;
    SCOPED_TRACE(size);
    SCOPED_TRACE(sizes.second);
    pooled source, copy;
    std::string before(size_t(sizes.second), 'b');
    copy.p->init(1);
    copy.p->write_data(before.data(), sizes.second);
    source.p->init(0x1100);
    std::string payload(size_t(size), 'c');
    source.p->write_data(payload.data(), size);
    source.p->read_byte();
    ASSERT_TRUE(copy.p->copy_from(*source.p));
    EXPECT_EQ(copy.p->capacity, source.p->capacity);
    EXPECT_EQ(copy.p->length, source.p->length);
    EXPECT_EQ(copy.p->read_position, 3);
    EXPECT_EQ(std::string(copy.p->bytes(), size_t(copy.p->length)),
              std::string(source.p->bytes(), size_t(source.p->length)));
    // Inline stays inline; a grown source gives the copy a block of its own.
    EXPECT_EQ(copy.p->data == copy.p->inline_storage, source.p->data == source.p->inline_storage);
    EXPECT_NE(copy.p->data, source.p->data);
    source.p->set_type(9);
    EXPECT_EQ(copy.p->get_type(), 0x1100);
    // A copy of itself changes nothing.
    ASSERT_TRUE(copy.p->copy_from(*copy.p));
    EXPECT_EQ(std::string(copy.p->bytes() + 2, size_t(size)), payload);
  }

  vesk_socket_packet_buffer* chain = nullptr;
  for (int i = 0; i < 3; ++i) {
    vesk_socket_packet_buffer* p = vesk_socket_packet_buffer::allocate();
    p->init(uint16_t(i));
    std::string grown(2000, 'g');
    if (i == 1) p->write_data(grown.data(), 2000);  // a heap block to free on the way
    p->next = chain;
    chain = p;
  }
  vesk_socket_packet_buffer::release_chain(&chain);
  EXPECT_EQ(chain, nullptr);
  vesk_socket_packet_buffer::release_chain(nullptr);
}

}  // namespace
