// The HTTP downloader against the local web server on the web host (tools/http_server.py):
// every way a body can be delimited, the request it sends, and the transfers that must
// fail: cut short, too large, stalled, refused.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "net/http_downloader.h"
#include "tests/support/test_support.h"
#include "tests/support/web_server_process.h"

namespace {

using test_support::web_host;

// 2500 bytes holding every byte value, CR and LF included.
std::string sample_body() {
  std::string body;
  for (int i = 0; i < 2500; ++i) body += char((i * 37) & 0xff);
  return body;
}

struct progress_log {
  std::vector<std::pair<int, int>> calls;
  static void record(void* user, int32_t received, int32_t expected) {
    static_cast<progress_log*>(user)->calls.emplace_back(received, expected);
  }
};

class Downloader : public ::testing::Test {
protected:
  void SetUp() override {
    root = dir.file("site");
    mkdir(root.c_str(), 0700);
    test_support::write_file(root + "/file.bin", body);
    server.reset(new test_support::web_server_process(root));
    ASSERT_GT(server->port, 0);
  }

  // A downloader connected to the local server, reporting progress to progress.
  void connect(vesk_http_downloader& d) {
    ASSERT_EQ(d.set_connection(web_host(), server->port, 0), 1);
    d.progress_callback = progress_log::record;
    d.user = &progress;
  }

  test_support::temp_dir dir;
  std::string root;
  std::string body = sample_body();
  std::unique_ptr<test_support::web_server_process> server;
  progress_log progress;
};

TEST_F(Downloader, EveryBodyKindArrivesWhole) {
  for (const char* mode : {"length", "chunked", "close", "lf", "split", "keepopen"}) {
    server->set_mode("/file.bin", mode);
    vesk_http_downloader d;
    connect(d);
    std::string out = dir.file(std::string("out-") + mode);
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(d.download(web_host(), "/file.bin", out.c_str()), 1) << mode;
    // A server that keeps the connection open is left as soon as the body is complete.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << mode;
    EXPECT_EQ(test_support::read_file(out), body) << mode;
    int expected = std::string(mode) == "chunked" || std::string(mode) == "close" ? -1 : 2500;
    ASSERT_FALSE(progress.calls.empty());
    EXPECT_EQ(progress.calls.front(), std::make_pair(0, expected)) << mode;
    EXPECT_EQ(progress.calls.back(), std::make_pair(2500, expected)) << mode;
    progress.calls.clear();
  }
  // The request: the path percent-encoded, the fixed header lines, nothing else.
  vesk_http_downloader d;
  connect(d);
  d.download(web_host(), "/a dir/x.ogg", dir.file("missing").c_str());
  std::string requests = server->requests();
  EXPECT_NE(requests.find(std::string("GET /a%20dir/x.ogg HTTP/1.1\r\nHost: ") + web_host() +
                          "\r\nContent-Length: 0\r\nAccept-Encoding: identity\r\n"
                          "Connection: close\r\n\r\n"),
            std::string::npos);
}

TEST_F(Downloader, CallbackModeHandsOverTheBodyAndCanStop) {
  struct sink {
    std::string data;
    int stop_after = -1;
    static int take(void* user, const char* bytes, int length) {
      auto* s = static_cast<sink*>(user);
      s->data.append(bytes, size_t(length));
      return s->stop_after < 0 || int(s->data.size()) < s->stop_after;
    }
  };
  server->set_mode("/file.bin", "chunked");
  sink all;
  vesk_http_downloader d;
  ASSERT_EQ(d.set_connection(web_host(), server->port, 0), 1);
  d.data_callback = sink::take;
  d.user = &all;
  ASSERT_EQ(d.download(web_host(), "/file.bin"), 1);
  EXPECT_EQ(all.data, body);

  test_support::log_capture log;
  sink part;
  part.stop_after = 100;
  d.user = &part;
  EXPECT_EQ(d.download(web_host(), "/file.bin"), 0);
  EXPECT_NE(log.text().find("Error in vesk_http_downloader::download(), http data fetch failed."),
            std::string::npos);
  EXPECT_EQ(d.download(web_host(), "/file.bin", dir.file("x").c_str()), 0);
  EXPECT_NE(log.text().find("attempt to do file based download after setting data callback."),
            std::string::npos);
}

TEST_F(Downloader, IncompleteOversizedAndMissingBodiesFail) {
  test_support::log_capture log;
  struct row {
    const char* mode;
    int64_t max_bytes;
    const char* message;
  } rows[] = {
      {"truncate", -1, "connection closed before the whole response arrived."},
      {"oversize", 2500, "more than the 2500 bytes expected.  Bailing."},
      {"404", -1, "download failed for file '"},
  };
  for (const auto& row : rows) {
    server->set_mode("/file.bin", row.mode);
    vesk_http_downloader d;
    connect(d);
    d.max_bytes = row.max_bytes;
    std::string out = dir.file(std::string("out-") + row.mode);
    EXPECT_EQ(d.download(web_host(), "/file.bin", out.c_str()), 0) << row.mode;
    EXPECT_NE(log.text().find(row.message), std::string::npos) << row.mode;
  }
  // The 404 wrote nothing at all.
  struct stat info;
  EXPECT_NE(stat(dir.file("out-404").c_str(), &info), 0);
  EXPECT_NE(log.text().find("Error in vesk_http_downloader::download(), http data fetch failed."),
            std::string::npos);
}

TEST_F(Downloader, StalledTransferEndsAtTheStallLimit) {
  test_support::log_capture log;
  server->set_mode("/file.bin", "stall");
  vesk_http_downloader d;
  connect(d);
  d.read_timeout_ms = 200;
  d.stall_limit_ms = 700;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(d.download(web_host(), "/file.bin", dir.file("out").c_str()), 0);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, std::chrono::milliseconds(600));
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_NE(log.text().find("Error in vesk_http_downloader::download(), no data for 700 ms, "
                            "giving up."),
            std::string::npos);
  // Half the body had arrived: the progress shows it, the result does not count it.
  EXPECT_EQ(progress.calls.back(), std::make_pair(1250, 2500));
}

// Peers that would hold the thread for ever: each download ends, by the head's bound, the
// size cap or the deadline (made small here, and nothing else ends these answers).
TEST_F(Downloader, HostilePeersAreLeftByTheHeadBoundTheCapOrTheDeadline) {
  test_support::log_capture log;
  struct row {
    const char* mode;
    int64_t max_bytes;
    int deadline_base_ms;
    const char* message;
  } rows[] = {
      {"drip", 2500, 300, "transfer not done by its deadline, giving up."},
      {"endless", -1, 300, "transfer not done by its deadline, giving up."},
      {"endless", 100000, 600000, "more than the 100000 bytes expected.  Bailing."},
      {"head", -1, 600000, "more than 65536 bytes or 200 lines outside a body, refused."},
      {"cookies", -1, 600000, "more than 65536 bytes or 200 lines outside a body, refused."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mode);
    server->set_mode("/file.bin", row.mode);
    vesk_http_downloader d;
    connect(d);
    d.max_bytes = row.max_bytes;
    d.deadline_base_ms = row.deadline_base_ms;
    d.deadline_min_rate = INT32_MAX;  // the bytes add next to nothing to the deadline
    size_t before = log.text().size();
    EXPECT_EQ(d.download(web_host(), "/file.bin", dir.file("out").c_str()), 0);
    EXPECT_NE(log.text().find(row.message, before), std::string::npos) << log.text();
  }
}

// A connection reset in the middle of the body: the read error's message, and the file
// deleted (named file without a progress callback) or emptied (the caller's descriptor).
TEST_F(Downloader, ReadErrorMidBody) {
  test_support::log_capture log;
  server->set_mode("/file.bin", "reset");
  vesk_http_downloader with_progress;
  connect(with_progress);
  std::string out = dir.file("with-progress");
  EXPECT_EQ(with_progress.download(web_host(), "/file.bin", out.c_str()), 0);
  EXPECT_NE(log.text().find("Error in vesk_http_downloader::download(), blocking read failed, "
                            "not all bytes read."),
            std::string::npos)
      << log.text();

  vesk_http_downloader quiet;
  ASSERT_EQ(quiet.set_connection(web_host(), server->port, 0), 1);
  std::string named = dir.file("named");
  EXPECT_EQ(quiet.download(web_host(), "/file.bin", named.c_str()), 0);
  EXPECT_NE(log.text().find("Error in vesk_http_downloader::download(), blocking read failed, "
                            "unknown file state.  Deleting file."),
            std::string::npos);
  struct stat info;
  EXPECT_NE(stat(named.c_str(), &info), 0);

  int fd = open(dir.file("own").c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(quiet.download_to_descriptor(web_host(), "/file.bin", fd, "own"), 0);
  ASSERT_EQ(fstat(fd, &info), 0);
  EXPECT_EQ(info.st_size, 0);
  // A whole body goes into the descriptor from its start, which stays open.
  server->set_mode("/file.bin", "length");
  ASSERT_EQ(write(fd, "old", 3), 3);
  EXPECT_EQ(quiet.download_to_descriptor(web_host(), "/file.bin", fd, "own"), 1);
  EXPECT_EQ(test_support::read_file(dir.file("own")), body);
  EXPECT_EQ(close(fd), 0);
}

TEST_F(Downloader, RefusedCallsAndConnections) {
  test_support::log_capture log;
  vesk_http_downloader d;
  EXPECT_EQ(d.set_connection(nullptr, 80, 0), 0);
  EXPECT_EQ(d.download(nullptr, "/", dir.file("x").c_str()), 0);
  EXPECT_EQ(d.download(web_host(), nullptr, dir.file("x").c_str()), 0);
  EXPECT_EQ(d.download(web_host(), "/", nullptr), 0);
  EXPECT_EQ(d.download(web_host(), "/"), 0);
  std::string text = log.text();
  for (const char* message :
       {"Error in vesk_http_downloader::set_connection(), NULL host name.",
        "Error in vesk_http_downloader::download(), NULL host.",
        "Error in vesk_http_downloader::download(), NULL path.",
        "Error in vesk_http_downloader::download(), NULL destination file name.",
        "Error in vesk_http_downloader::download(), NULL destination file name and NULL "
        "download data callback."})
    EXPECT_NE(text.find(message), std::string::npos) << message;

  // Nobody listens on the server's port once it is gone.
  int port = server->port;
  server.reset();
  ASSERT_EQ(d.set_connection(web_host(), port, 0), 1);
  EXPECT_EQ(d.download(web_host(), "/file.bin", dir.file("x").c_str()), 0);
  EXPECT_NE(log.text().find("Error in vesk_http_downloader::download(), connect failed."),
            std::string::npos);
}

}  // namespace
