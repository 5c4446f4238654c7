#include "foundation/logfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

using test_support::read_file;
using test_support::temp_dir;

TEST(NumberFormatting, DecimalAndHex) {
  char buffer[72];
  vesk_format_int(buffer, 0);
  EXPECT_STREQ(buffer, "0");
  vesk_format_int(buffer, INT_MIN);
  EXPECT_STREQ(buffer, "-2147483648");
  EXPECT_EQ(vesk_format_int_decimal(buffer, 1234), 4);
  EXPECT_STREQ(buffer, "1234");
  vesk_format_pointer_hex(buffer, 0);
  EXPECT_STREQ(buffer, "0x0");
  vesk_format_pointer_hex(buffer, 255);
  EXPECT_STREQ(buffer, "0xff");
  vesk_format_pointer_hex(buffer, 0xdeadbeef00ULL);
  EXPECT_STREQ(buffer, "0xdeadbeef00");
}

TEST(SignalSafeLogfile, WritesTextNumbersAndNull) {
  temp_dir dir;
  vesk_signal_safe_logfile file;
  ASSERT_TRUE(file.open(dir.file("f").c_str()));
  EXPECT_TRUE(file.write(nullptr));
  EXPECT_TRUE(file.write_int(0));
  EXPECT_TRUE(file.write_int(INT_MIN));
  EXPECT_TRUE(file.write_hex(0));
  EXPECT_TRUE(file.write_hex(255));
  file.close();
  EXPECT_EQ(read_file(dir.file("f")), "(null)0-21474836480x00xff");
}

TEST(SignalSafeLogfile, DescriptorZeroIsValid) {
  temp_dir dir;
  int saved = dup(0);
  close(0);
  vesk_signal_safe_logfile file;
  ASSERT_TRUE(file.open(dir.file("zero").c_str()));
  EXPECT_EQ(file.fd.load(), 0);
  EXPECT_TRUE(file.write("x"));
  file.close();
  dup2(saved, 0);
  close(saved);
  EXPECT_EQ(read_file(dir.file("zero")), "x");
}

TEST(SignalSafeLogfile, FailedWritesAreReportedOncePerRun) {
  test_support::log_capture log;
  vesk_client_debug_printf("start\n");
  vesk_signal_safe_logfile full;
  ASSERT_TRUE(full.open("/dev/full"));
  EXPECT_FALSE(full.write("a"));
  EXPECT_FALSE(full.write("b"));
  std::string report = "Error in vesk_signal_safe_logfile::write(), write failed.\n";
  EXPECT_EQ(log.text(), "start\n" + report);
  // A success in between re-arms the report.
  int saved = full.fd;
  full.fd = open("/dev/null", O_WRONLY);
  EXPECT_TRUE(full.write("ok"));
  close(full.fd);
  full.fd = saved;
  EXPECT_FALSE(full.write("c"));
  EXPECT_EQ(log.text(), "start\n" + report + report);
  full.close();
}

TEST(ClientLogfile, LongMessagesAreCut) {
  test_support::log_capture log;
  std::string message(12000, 'm');
  vesk_client_debug_printf("%s", message.c_str());
  EXPECT_EQ(log.text(), std::string(10239, 'm'));
}

TEST(ClientLogfile, MissingDirectoryDropsUntilRenamed) {
  temp_dir dir;
  std::string missing = dir.file("no/such/dir/log.txt");
  vesk_client_set_debug_logfile_name(missing.c_str());
  vesk_client_debug_printf("lost\n");
  EXPECT_FALSE(vesk_client_debug_logfile_is_open());
  EXPECT_TRUE(vesk_client_debug_logfile_open_failed());
  vesk_client_debug_printf("lost too\n");

  std::string good = dir.file("log.txt");
  vesk_client_set_debug_logfile_name(good.c_str());
  EXPECT_FALSE(vesk_client_debug_logfile_open_failed());  // opens the new file
  vesk_client_debug_printf("kept\n");
  EXPECT_STREQ(vesk_client_get_debug_logfile_name(), good.c_str());
  vesk_client_debug_logfile_close();
  EXPECT_EQ(read_file(good), "kept\n");
}

TEST(ClientLogfile, RenameRefusedWhileOpenAndCloseTwiceReported) {
  temp_dir dir;
  std::string first = dir.file("first.txt");
  vesk_client_set_debug_logfile_name(first.c_str());
  vesk_client_debug_printf("one\n");
  vesk_client_set_debug_logfile_name(dir.file("second.txt").c_str());
  vesk_client_debug_printf("two\n");
  vesk_client_debug_logfile_close();
  EXPECT_EQ(read_file(first),
            "one\nError in vesk_client_set_debug_logfile_name(), logfile already open.\ntwo\n");
  EXPECT_EQ(read_file(dir.file("second.txt")), "");
}

TEST(ClientLogfile, AutoOpenNameLivesBelowTmp) {
  std::string name = "quendris-autoopen-" + std::to_string(getpid()) + ".txt";
  vesk_client_set_autoopen_debug_logfile_name(name.c_str());
  vesk_client_debug_printf("auto\n");
  EXPECT_EQ(std::string(vesk_client_get_debug_logfile_name()), "/tmp/" + name);
  vesk_client_debug_logfile_close();
  EXPECT_EQ(read_file("/tmp/" + name), "auto\n");
  unlink(("/tmp/" + name).c_str());
}

TEST(ClientLogfile, ConcurrentWritersKeepLinesWhole) {
  test_support::log_capture log;
  constexpr int threads = 8;
  constexpr int lines = 500;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([t] {
      std::string filler(200 + t * 37, char('a' + t));
      for (int i = 0; i < lines; ++i) vesk_client_debug_printf("%d %d %s\n", t, i, filler.c_str());
    });
  }
  for (std::thread& w : workers) w.join();
  std::istringstream in(log.text());
  std::map<int, int> next_line;
  std::string line;
  int total = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    int t = -1, i = -1;
    std::string filler;
    fields >> t >> i >> filler;
    ASSERT_GE(t, 0);
    ASSERT_EQ(filler, std::string(200 + t * 37, char('a' + t))) << line;
    EXPECT_EQ(next_line[t]++, i);
    ++total;
  }
  EXPECT_EQ(total, threads * lines);
}

}  // namespace
