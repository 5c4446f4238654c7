#include "foundation/logfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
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

// Nothing but a regular file is opened, and the open never waits: a FIFO that no one
// reads (or a link to one), a folder and a device are refused at once and left as they
// were. A link to a regular file is written through, as before.
TEST(SignalSafeLogfile, OpensOnlyARegularFileAndNeverWaits) {
  temp_dir dir;
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(symlink("fifo", dir.file("to_fifo").c_str()), 0);
  ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0700), 0);
  for (const std::string& path :
       {fifo, dir.file("to_fifo"), dir.file("folder"), std::string("/dev/null")}) {
    vesk_signal_safe_logfile file;
    bool opened = true;
    EXPECT_TRUE(test_support::returns_without_waiting_on(
        fifo, [&] { opened = file.open(path.c_str()); }))
        << path;
    EXPECT_FALSE(opened) << path;
    EXPECT_EQ(file.fd.load(), -1) << path;
    file.close();
  }
  struct stat st;
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  test_support::write_file(dir.file("real"), "before\n");
  ASSERT_EQ(symlink("real", dir.file("link").c_str()), 0);
  vesk_signal_safe_logfile file;
  ASSERT_TRUE(file.open(dir.file("link").c_str()));
  EXPECT_TRUE(file.write("after\n"));
  file.close();
  EXPECT_EQ(read_file(dir.file("real")), "before\nafter\n");
}

TEST(SignalSafeLogfile, FailedWritesAreReportedOncePerRun) {
  test_support::log_capture log;
  vesk_client_debug_printf("start\n");
  vesk_signal_safe_logfile full;
  full.fd = open("/dev/full", O_WRONLY);  // the writer opens no device itself
  ASSERT_GE(full.fd.load(), 0);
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

// A message past the 10240-byte buffer is cut; a line stays a line, so the next message
// still starts on its own.
TEST(ClientLogfile, LongMessagesAreCutAndKeepTheirNewline) {
  const std::string long_text(12000, 'm');
  struct {
    const char* format;
    std::string text;
    std::string written;
  } cases[] = {
      {"%s", long_text, std::string(10239, 'm')},
      {"%s\n", long_text, std::string(10238, 'm') + "\n"},
      {"%s\n", std::string(10238, 'm'), std::string(10238, 'm') + "\n"},  // fits exactly
      {"%s\n", std::string(10239, 'm'), std::string(10238, 'm') + "\n"},
  };
  for (const auto& c : cases) {
    test_support::log_capture log;
    vesk_client_debug_printf(c.format, c.text.c_str());
    vesk_client_debug_printf("next\n");
    EXPECT_EQ(log.text(), c.written + "next\n") << c.format << " " << c.text.size();
  }
}

// A line that keeps coming back, alone or in turn with others, is written twice and then
// counted. The count is written once the line has stayed away for 16 messages, when the
// line makes room for a new one (eight are remembered) and when the file closes. Pieces
// without a newline are never counted.
TEST(ClientLogfile, RepeatedLinesAreCounted) {
  test_support::log_capture log;
  for (int i = 0; i < 1000; ++i) vesk_client_debug_printf("refused '%s'\n", "bell");
  for (int i = 0; i < 500; ++i) {
    vesk_client_debug_printf("refused 'gong'\n");
    vesk_client_debug_printf("no sound for 'gong'\n");
  }
  for (int i = 0; i < 3; ++i) vesk_client_debug_printf("piece");
  vesk_client_debug_printf("end\n");
  for (int i = 0; i < 16; ++i) vesk_client_debug_printf("line %d\n", i);
  for (int i = 0; i < 3; ++i) vesk_client_debug_printf("last\n");
  std::string expected =
      "refused 'bell'\nrefused 'bell'\n"
      "refused 'gong'\nno sound for 'gong'\nrefused 'gong'\nno sound for 'gong'\n"
      // 16 messages after the last "bell", during the flood of the other two
      "(repeated 998 more times: refused 'bell')\n"
      "piecepiecepieceend\n";
  for (int i = 0; i < 16; ++i) {
    // "end" and five lines fill the eight places; the next lines push the oldest out.
    if (i == 5) expected += "(repeated 498 more times: refused 'gong')\n";
    if (i == 6) expected += "(repeated 498 more times: no sound for 'gong')\n";
    expected += "line " + std::to_string(i) + "\n";
  }
  expected += "last\nlast\n";
  EXPECT_EQ(log.text(), expected);
  const std::string path = log.path();
  vesk_client_debug_logfile_close();
  EXPECT_EQ(read_file(path), expected + "(repeated 1 more time: last)\n");

  // A long line's count shows its start.
  test_support::log_capture again;
  const std::string long_line(500, 'q');
  for (int i = 0; i < 4; ++i) vesk_client_debug_printf("%s\n", long_line.c_str());
  const std::string again_path = again.path();
  vesk_client_debug_logfile_close();
  EXPECT_EQ(read_file(again_path), long_line + "\n" + long_line + "\n(repeated 2 more times: " +
                                       std::string(120, 'q') + "...)\n");
}

// Lines of a file, each of which must end in "\n".
std::vector<std::string> whole_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    EXPECT_NE(end, std::string::npos) << "unfinished line: " << text.substr(at);
    if (end == std::string::npos) break;
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// However much is logged, the logfile and the one previous file stay within the limit,
// nothing else is left beside them, and the newest lines are kept whole. A file grown past
// the limit by earlier runs is started afresh at its first message.
TEST(ClientLogfile, SizeLimitKeepsOnePreviousFile) {
  temp_dir dir;
  const std::string path = dir.file("log.txt");
  const std::string earlier_runs(5000, 'e');
  test_support::write_file(path, earlier_runs + "\n");
  if (vesk_client_debug_logfile_is_open()) vesk_client_debug_logfile_close();
  vesk_client_set_debug_logfile_size_limit(4096);
  vesk_client_set_debug_logfile_name(path.c_str());
  vesk_client_debug_printf("first of this run\n");
  EXPECT_EQ(read_file(path + ".old"), earlier_runs + "\n");
  EXPECT_EQ(read_file(path), "Debug logfile reached 4096 bytes; the lines before are in '" +
                                 path + ".old'.\nfirst of this run\n");

  constexpr int count = 2000;
  for (int i = 0; i < count; ++i) vesk_client_debug_printf("bad tag %d '%s'\n", i, "x..y");
  vesk_client_debug_printf("%s\n", std::string(20000, 'z').c_str());  // longer than the limit
  vesk_client_debug_printf("still logging\n");
  vesk_client_debug_logfile_close();

  const std::string current = read_file(path);
  const std::string previous = read_file(path + ".old");
  EXPECT_LE(current.size(), 4096u);
  EXPECT_LE(previous.size(), 4096u);
  EXPECT_EQ(test_support::count_entries(dir.path()), 2);
  std::vector<std::string> lines = whole_lines(previous);
  for (const std::string& line : whole_lines(current)) lines.push_back(line);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.back(), "still logging");
  // The bad tags that are kept follow one another without a gap, up to the last one.
  int expected = -1;
  for (const std::string& line : lines) {
    int n = -1;
    if (sscanf(line.c_str(), "bad tag %d", &n) != 1) continue;
    if (expected >= 0) {
      EXPECT_EQ(n, expected) << line;
    }
    expected = n + 1;
  }
  EXPECT_EQ(expected, count);
}

// Standard output cannot start afresh: it takes the first lines up to the limit, whole and
// in order, then one line that says the rest is dropped.
TEST(ClientLogfile, StandardOutputStopsAtTheLimit) {
  if (vesk_client_debug_logfile_is_open()) vesk_client_debug_logfile_close();
  vesk_client_set_debug_logfile_size_limit(4096);
  testing::internal::CaptureStdout();
  for (int i = 0; i < 2000; ++i) vesk_client_debug_printf("bad tag %d '%s'\n", i, "x..y");
  vesk_client_debug_printf("%s\n", std::string(20000, 'z').c_str());
  vesk_client_debug_printf("dropped too\n");
  vesk_client_debug_logfile_close();
  const std::string output = testing::internal::GetCapturedStdout();
  EXPECT_LE(output.size(), 4096u);
  std::vector<std::string> lines = whole_lines(output);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back(),
            "Debug log reached 4096 bytes on standard output; further messages are dropped.");
  lines.pop_back();
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i], "bad tag " + std::to_string(i) + " 'x..y'");
  EXPECT_GT(lines.size(), 100u);
}

// A message before the logfile is named (a start-up that found its configuration directory
// late) opens the log on standard output; naming the file moves the log there, with the
// repeat count and a line that says where it went left behind, and the file's bound holds.
TEST(ClientLogfile, EarlyMessagesOnStandardOutputMoveToTheNamedFile) {
  temp_dir dir;
  const std::string path = dir.file("log.txt");
  if (vesk_client_debug_logfile_is_open()) vesk_client_debug_logfile_close();
  vesk_client_set_debug_logfile_size_limit(4096);
  testing::internal::CaptureStdout();
  for (int i = 0; i < 5; ++i) vesk_client_debug_printf("before the name\n");
  vesk_client_set_debug_logfile_name(path.c_str());
  for (int i = 0; i < 2000; ++i) vesk_client_debug_printf("bad tag %d '%s'\n", i, "x..y");
  vesk_client_debug_printf("still logging\n");
  EXPECT_STREQ(vesk_client_get_debug_logfile_name(), path.c_str());
  vesk_client_debug_logfile_close();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "before the name\nbefore the name\n(repeated 3 more times: before the name)\n"
            "Debug log continues in '" + path + "'.\n");
  const std::string current = read_file(path);
  EXPECT_LE(current.size(), 4096u);
  EXPECT_LE(read_file(path + ".old").size(), 4096u);
  EXPECT_EQ(whole_lines(current).back(), "still logging");
  EXPECT_EQ(current.find("already open"), std::string::npos);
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

// A FIFO at the logfile's name (one no one reads would hold the client's first message
// for ever): the log stays closed, messages are dropped as for any name that cannot be
// opened, and the FIFO is left as it was.
TEST(ClientLogfile, AFifoAtTheNameDropsMessagesAndIsLeftAlone) {
  temp_dir dir;
  const std::string fifo = dir.file("log.txt");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  vesk_client_set_debug_logfile_name(fifo.c_str());
  EXPECT_TRUE(test_support::returns_without_waiting_on(fifo, [] {
    vesk_client_debug_printf("lost\n");
    vesk_client_debug_printf("lost too\n");
  }));
  EXPECT_FALSE(vesk_client_debug_logfile_is_open());
  EXPECT_TRUE(vesk_client_debug_logfile_open_failed());
  struct stat st;
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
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
