// Output filters: a chain of byte sinks in front of a connection socket's output, and the
// accumulator, which collects the bytes in a byte queue for the owner to drain into socket
// buffers (the TLS text link writes through it).
// Layer: net (foundation). Thread: the one that runs the main-loop pass; no lock.
// Diagnostics: module 51.
#pragma once

#include <cstddef>

#include "net/data_queue.h"

class vesk_server_socket_filter {
public:
  virtual int get_status() { return 0; }
  virtual void reset() = 0;
  virtual void flush() = 0;
  virtual bool put_char(char c) = 0;
  virtual void put_string(const char* text) = 0;
  virtual void put_data(const void* bytes, int count) = 0;
  // The next filter's chain status, 0 at the end of the chain.
  virtual int get_chain_status();
  // Own error flag OR the chain's; the result becomes the own flag.
  virtual int get_error_flags();
  virtual ~vesk_server_socket_filter() = default;

  // Filters bring their own allocation: one that reaches this deallocation is reported
  // and its memory orphaned rather than handed to the wrong allocator.
  static void operator delete(void* pointer, size_t size);

  vesk_server_socket_filter* next_filter = nullptr;
  int error_flag = 0;
};

class vesk_server_socket_filter_accumulator : public vesk_server_socket_filter {
public:
  vesk_server_socket_filter_accumulator() = default;
  ~vesk_server_socket_filter_accumulator() override;  // releases the queue's chunks

  // From the pool "vesk_server_socket_filter_accumulator" and back to it.
  static void* operator new(size_t size);
  static void operator delete(void* pointer, size_t size);

  void reset() override;
  void flush() override {}
  // Each sets the error flag when not every byte was stored; empty input does nothing.
  bool put_char(char c) override;
  void put_string(const char* text) override;
  void put_data(const void* bytes, int count) override;
  // Below 1: unlimited; n bytes: room for (n + 4071) / 4072 + 1 chunks.
  void set_max_bytes(int bytes);

  // The owner drains it with read_block.
  vesk_socket_data_queue queue;
};
