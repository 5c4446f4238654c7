/*
 * Packs outgoing packets into length-prefixed frames and unpacks incoming ones. A frame on the
 * wire is a 2-byte little-endian body size, a crypto byte (0 on the sending side), then a body of
 * one kind byte and the data; the kind marks zlib compression and whether the data is a batch of
 * sub-frames, each led by its own 2-byte length. The framer packs each packet at once or gathers
 * packets in batch until room or a reader needs them, then packs the batch as one frame. The
 * unframer reads a header, waits for the whole body, then hands out its packets one per get_frame
 * call, with data_size and position tracking what is left.
 */
#include "net/packet_framing.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "foundation/log.h"

namespace {

void log_error(const char* text) { vesk_log_message(text, VESK_LOG_ERROR, VESK_MODULE_PACKETS); }

// Lengths go on the wire low byte first; only the low 16 bits of value are kept.
void put_u16(char* out, int value) {
  out[0] = static_cast<char>(value & 0xff);
  out[1] = static_cast<char>((value >> 8) & 0xff);
}

int get_u16(const char* in) {
  return static_cast<uint8_t>(in[0]) | (static_cast<uint8_t>(in[1]) << 8);
}

constexpr int kind_zlib = 0x01;
constexpr int kind_multi = 0x10;

}  // namespace

// Unbatched, the packet becomes a frame at once; batched, it is appended as a 2-byte length and
// its bytes, after the batch is flushed if the packet would not fit.
bool vesk_socket_packet_framer::store_frame(const void* bytes, int count) {
  if (count < 1 || count > max_packet || !bytes) {
    vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_PACKETS,
                      "Error in vesk_socket_packet_framer::store_frame_unchecked(), cannot build "
                      "frame with input data size of %d.", count);
    return false;
  }
  if (!(flags & flag_batch)) {
    ++frames_stored;
    return pack_outgoing_frame(static_cast<const char*>(bytes), count, 0);
  }
  // Example: batch_length 10 and a count past max_packet - 10: the batch is packed first,
  // batch_length drops to 0, and this packet starts a new batch.
  if (max_packet - batch_length < count) flush_batch();
  if (batch_length + count > max_packet) {
    vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_PACKETS,
                      "Error in vesk_socket_packet_framer::store_frame_internal(), bad data "
                      "lengths %d and %d.", count, batch_length);
    return false;
  }
  // Each entry takes count + 2 bytes of the batch buffer.
  put_u16(batch + batch_length, count);
  memcpy(batch + batch_length + 2, bytes, size_t(count));
  batch_length += count + 2;
  ++batch_count;
  ++frames_stored;
  return true;
}

void vesk_socket_packet_framer::store_frame_flagging(const void* bytes, int count) {
  // Turns a refused packet into the link's error flag instead of a result the caller must test.
  if (!store_frame(bytes, count)) error = 1;
}

bool vesk_socket_packet_framer::flush_batch() {
  if (batch_count == 0) return false;
  // A batch of one goes out as a plain frame: its 2-byte entry length is skipped and the kind has
  // no multi bit, so the receiver sees a single frame.
  bool packed = batch_count == 1 ? pack_outgoing_frame(batch + 2, batch_length - 2, 0)
                                 : pack_outgoing_frame(batch, batch_length, kind_multi);
  batch_length = 0;
  batch_count = 0;
  // The packets of a batch were accepted already; losing them now fails the link.
  if (!packed) error = 1;
  return packed;
}

int vesk_socket_packet_framer::fill_buffer(vesk_socket_buffer& buffer) {
  // The batch is packed only when the queued bytes alone would leave the buffer short of what it
  // can still take; otherwise packets keep gathering.
  if (batch_count > 0 && outgoing.get_size() < vesk_socket_buffer::max_fill - buffer.length) {
    flush_batch();
  }
  return buffer.fill_from_queue(outgoing);
}

int vesk_socket_packet_framer::read_output(void* destination, int n) {
  if (!destination || n <= 0) return 0;
  // Same rule for a direct read: a request larger than what is queued gets the batch packed first.
  if (batch_count > 0 && outgoing.get_size() < n) flush_batch();
  return outgoing.read_block(destination, n);
}

bool vesk_socket_packet_framer::set_flags(int new_flags) {
  // Pending packets are packed under the old flags before the new ones apply.
  flush_batch();
  flags = new_flags;
  return true;
}

bool vesk_socket_packet_framer::pack_outgoing_frame(const char* content, int size, int kind) {
  const char* body_data = content;
  int body_data_size = size;
  // Compression is tried only when flagged and the data is at least compress_minimum bytes; a zlib
  // failure fails the whole frame instead of sending the data uncompressed.
  if ((flags & flag_compress) && size >= compress_minimum) {
    z_stream stream;
    memset(&stream, 0, sizeof stream);
    if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK) {
      log_error("Error in vesk_socket_packet_framer::try_compress_frame(), zlib init failed?");
      return false;
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content));
    stream.avail_in = uInt(size);
    stream.next_out = reinterpret_cast<Bytef*>(compressed);
    // Output is bounded by max_body; deflate output that would not fit never reaches Z_STREAM_END,
    // so such a frame fails.
    stream.avail_out = uInt(max_body);
    int result = deflate(&stream, Z_FINISH);
    int left_in = int(stream.avail_in);
    int produced = int(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
      log_error("Error in vesk_socket_packet_framer::try_compress_frame(), zlib deflate failed.");
      return false;
    }
    if (left_in != 0) {
      log_error("Error in vesk_socket_packet_framer::try_compress_frame(), zlib deflate left "
                "behind available bytes.");
      return false;
    }
    // Compressed bytes are used only when no longer than the input; output of equal length is
    // still sent compressed.
    if (produced <= size) {
      body_data = compressed;
      body_data_size = produced;
      kind |= kind_zlib;
      ++frames_compressed;
    }
  }
  // The body counts the kind byte: 100 data bytes give a body of 101 and 104 bytes on the wire.
  int body = body_data_size + 1;
  if (body > max_body) {
    vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_PACKETS,
                      "Error in vesk_socket_packet_framer::pack_outgoing_frame(), final frame "
                      "size %d is too large.", body);
    return false;
  }
  int room = outgoing.get_remaining_space();
  // A negative remaining space skips the test, the queue having no limit; body + 3 equals the 4
  // header bytes plus the data.
  if (room >= 0 && room < body + 3) {
    log_error("Warning in vesk_socket_packet_framer::pack_outgoing_frame(), out of space in "
              "outgoing data queue.");
    return false;
  }
  char header[4];
  put_u16(header, body);
  header[2] = 0;  // crypto type
  header[3] = static_cast<char>(kind);
  if (outgoing.put_data(header, 4) != 4 ||
      outgoing.put_data(body_data, body_data_size) != body_data_size) {
    // Only the heap can refuse an unlimited queue; the stream is now broken.
    log_error("Error in vesk_socket_packet_framer::pack_outgoing_frame(), outgoing data queue "
              "refused the frame.");
    return false;
  }
  ++frames_packed;
  return true;
}

bool vesk_socket_packet_unframer::frame_available() {
  // After a failure each later call discards whatever has arrived, so the link stays failed and
  // the incoming queue does not build up.
  if (failed) {
    incoming.reset();
    return false;
  }
  if (single_pending || multi_pending) return true;
  // data_size 0 means no header has been read; once the 3 header bytes are taken it holds the body
  // size until the body is pulled.
  if (data_size == 0) {
    if (incoming.get_size() < 3) return false;
    char header[3];
    incoming.read_block(header, 3);
    int size = get_u16(header);
    // A bad size leaves no way to find the next frame boundary, so the link fails for good.
    if (size < 1 || size > vesk_socket_packet_framer::max_body) {
      vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_PACKETS,
                        "Error in vesk_socket_packet_unframer::frame_available(), frame size %d "
                        "is out of range, link failed.", size);
      failed = 1;
      incoming.reset();
      return false;
    }
    data_size = size;
    crypto_type = static_cast<uint8_t>(header[2]);
  }
  // The header stays consumed while the body is incomplete; the next call goes straight to this
  // test.
  return incoming.get_size() >= data_size;
}

void vesk_socket_packet_unframer::finish_frame() {
  // Clears all frame state so the next frame_available reads a fresh header.
  single_pending = 0;
  multi_pending = 0;
  position = nullptr;
  data_size = 0;
}

vesk_socket_packet_unframer::~vesk_socket_packet_unframer() {
  // Only an inflate state that was set up needs inflateEnd.
  if (!inflater) return;
  inflateEnd(inflater);
  delete inflater;
}

bool vesk_socket_packet_unframer::zlib_decompress(const char* source, int size) {
  // One inflate state serves every frame of the link: reset between frames, it starts each
  // stream as a fresh one would, without its allocations.
  if (!inflater) {
    z_stream* stream = new z_stream;
    memset(stream, 0, sizeof *stream);
    if (inflateInit(stream) != Z_OK) {
      delete stream;
      log_error("Error in vesk_socket_packet_unframer::zlib_decompress(), zlib init failed?");
      return false;
    }
    inflater = stream;
  } else if (inflateReset(inflater) != Z_OK) {
    log_error("Error in vesk_socket_packet_unframer::zlib_decompress(), zlib init failed?");
    return false;
  }
  z_stream& stream = *inflater;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(source));
  stream.avail_in = uInt(size);
  stream.next_out = reinterpret_cast<Bytef*>(inflated);
  stream.avail_out = uInt(max_inflated);
  int result = inflate(&stream, Z_FINISH);
  int left_in = int(stream.avail_in);
  // inflateReset zeroes total_out, so produced counts only this frame's output.
  int produced = int(stream.total_out);
  // Output larger than max_inflated cannot reach Z_STREAM_END, so such a frame is dropped.
  if (result != Z_STREAM_END) {
    log_error("Error in vesk_socket_packet_unframer::zlib_decompress(), zlib inflate failed.");
    return false;
  }
  if (left_in != 0) {
    log_error("Error in vesk_socket_packet_unframer::zlib_decompress(), zlib inflate left behind "
              "available bytes.");
    return false;
  }
  // From here packets are read from the inflated buffer instead of frame_buffer.
  position = inflated;
  data_size = produced;
  return true;
}

bool vesk_socket_packet_unframer::try_pull_frame() {
  int size = data_size;  // 1..65529, checked with the header
  // The whole body leaves incoming now; on a failure below only this frame is dropped and the link
  // is not marked failed.
  incoming.read_block(frame_buffer, size);
  if (crypto_type != 0) {
    vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_PACKETS,
                      "Error in vesk_socket_packet_unframer::try_pull_frame(), crypto type %d not "
                      "supported.", crypto_type);
    finish_frame();
    return false;
  }
  // Body byte 0 is the kind and the data follows it, so data_size leaves that byte out.
  int kind = static_cast<uint8_t>(frame_buffer[0]);
  position = frame_buffer + 1;
  data_size = size - 1;
  if (kind & kind_zlib) {
    if (!zlib_decompress(frame_buffer + 1, size - 1)) {
      finish_frame();
      return false;
    }
    ++frames_decompressed;
  } else if (kind & ~kind_multi) {
    vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_PACKETS,
                      "Error in vesk_socket_packet_unframer::try_pull_frame(), compression type "
                      "%d not supported.", kind);
    finish_frame();
    return false;
  }
  if (kind & kind_multi) {
    multi_pending = 1;
  } else {
    single_pending = 1;
  }
  ++frames_pulled;
  return true;
}

// A destination smaller than the packet gets only its first capacity bytes and the rest of that
// packet is lost; a large enough destination below max_packet is used but logged as misuse.
int vesk_socket_packet_unframer::copy_out(void* destination, int capacity, int size, bool multi) {
  int count = size;
  if (capacity < size) {
    vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_PACKETS,
                      multi ? "Error in vesk_socket_packet_unframer::get_frame(), multi " "destination size %d is too small for frame of size %d." : "Error in vesk_socket_packet_unframer::get_frame(), destination " "size %d is too small for frame of size %d.",
                      capacity, size);
    count = capacity < 0 ? 0 : capacity;
  } else if (capacity < vesk_socket_packet_framer::max_packet) {
    vesk_log_messagef(VESK_LOG_MISUSE, VESK_MODULE_PACKETS,
                      multi ? "Warning in vesk_socket_packet_unframer::get_frame(), multi destination size " "%d is smaller than %d, possible data loss in the future." : "Warning in vesk_socket_packet_unframer::get_frame(), destination size %d is " "smaller than %d, possible data loss in the future.",
                      capacity, vesk_socket_packet_framer::max_packet);
  }
  memcpy(destination, position, size_t(count));
  return count;
}

int vesk_socket_packet_unframer::get_frame(void* destination, int capacity) {
  // 0 means no packet this call: nothing complete has arrived, or a frame or sub-frame was
  // dropped, and later frames wait for the next call.
  if (!frame_available()) return 0;
  if (!single_pending && !multi_pending && !try_pull_frame()) return 0;
  if (single_pending) {
    int size = data_size;
    // A single frame whose data is empty after the kind byte, or after inflate, carries no packet.
    if (size == 0) {
      vesk_log_message("Warning in vesk_socket_packet_unframer::get_frame(), empty frame "
                       "skipped.",
                       VESK_LOG_WARNING, VESK_MODULE_PACKETS);
      finish_frame();
      return 0;
    }
    int count = copy_out(destination, capacity, size, false);
    finish_frame();
    ++frames_delivered;
    return count;
  }
  // Multi-frame: the next sub-frame, skipping empty ones.
  for (;;) {
    // Example: data 05 00, 5 bytes, 03 00, 3 bytes gives data_size 12; the first call returns 5
    // and leaves 5, the second returns 3 and finishes the frame.
    int length = data_size >= 2 ? get_u16(position) : 0;
    // A sub-frame length past the data left means the batch is malformed, so the rest of this
    // frame is dropped.
    if (data_size < 2 || length > data_size - 2) {
      vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_PACKETS,
                        "Error in vesk_socket_packet_unframer::get_frame(), internal frame size "
                        "is %d, remaining data size %d.", length, data_size);
      finish_frame();
      return 0;
    }
    position += 2;
    data_size -= 2;
    if (length == 0) {
      vesk_log_message("Warning in vesk_socket_packet_unframer::get_frame(), empty sub-frame "
                       "skipped.",
                       VESK_LOG_WARNING, VESK_MODULE_PACKETS);
      if (data_size == 0) {
        finish_frame();
        return 0;
      }
      continue;
    }
    int count = copy_out(destination, capacity, length, true);
    position += length;
    data_size -= length;
    // While sub-frames remain the frame stays pending, so frame_available returns true without
    // touching incoming.
    if (data_size == 0) finish_frame();
    ++frames_delivered;
    return count;
  }
}
