// The HTTP message processor and its cookies, without a transport: built requests and
// responses byte for byte, and received messages fed whole, split at every byte and byte
// by byte, with the callbacks they cause.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/http_cookie.h"
#include "net/http_processor.h"
#include "tests/support/test_support.h"

namespace {

using processor = vesk_http_data_processor_oline;

std::string drain(processor& p) {
  std::string out;
  char buffer[700];
  int n;
  while ((n = p.get_outgoing_data(buffer, sizeof buffer)) > 0) out.append(buffer, n);
  return out;
}

// Records the callbacks as text: "R<status>" message received, "D<bytes>" content data,
// "C" message complete, "X" close connection.
struct recorder {
  std::string events;
  std::string body;
  int refuse_data = 0;  // content data callback gives up

  explicit recorder(processor& p) {
    p.user = this;
    p.on_message_received = [](processor* proc, void* user) {
      static_cast<recorder*>(user)->events += "R" + std::to_string(proc->get_status_code());
      return 1;
    };
    p.on_message_complete = [](processor*, void* user) {
      static_cast<recorder*>(user)->events += "C";
      return 1;
    };
    p.on_content_data = [](processor*, void* user, const char* data, int length) {
      auto* r = static_cast<recorder*>(user);
      r->body.append(data, length);
      if (r->events.empty() || r->events.back() != 'D') r->events += "D";
      return r->refuse_data ? 0 : 1;
    };
    p.on_close_connection = [](processor*, void* user) {
      static_cast<recorder*>(user)->events += "X";
    };
  }
};

// Feeds text in pieces cut at the given positions; the last feed's result, or the first
// failing one.
int feed_in_pieces(processor& p, const std::string& text, const std::vector<size_t>& cuts) {
  size_t start = 0;
  int result = 1;
  for (size_t i = 0; i <= cuts.size(); ++i) {
    size_t end = i < cuts.size() ? cuts[i] : text.size();
    if (end > start) result = p.feed_received_data(text.data() + start, int(end - start));
    if (result != 1) return result;
    start = end;
  }
  return result;
}

// A client processor that asked for path with GET (or HEAD), then received the text.
struct exchange {
  processor p;
  recorder r{p};
  int result = 0;
  exchange(const std::string& text, const std::vector<size_t>& cuts = {},
           const char* verb = "GET") {
    p.close_requested = 1;
    if (std::string(verb) == "HEAD")
      p.start_http_HEAD("h", "/");
    else
      p.start_http_GET("h", "/");
    drain(p);
    result = feed_in_pieces(p, text, cuts);
  }
};

TEST(HttpProcessor, GetRequestIsBuiltByteForByte) {
  processor p;
  p.close_requested = 1;
  ASSERT_EQ(p.start_http_GET("www.example", "/a b"), 1);
  EXPECT_EQ(drain(p),
            "GET /a%20b HTTP/1.1\r\nHost: www.example\r\nContent-Length: 0\r\n"
            "Accept-Encoding: identity\r\nConnection: close\r\n\r\n");

  // Every byte outside "!" to "~" is encoded, in lower case, for every request builder.
  processor q;
  ASSERT_EQ(q.start_http_HEAD("h", "/x\xc3\xa9\r\n%?q=1"), 1);
  EXPECT_EQ(drain(q).substr(0, 35), "HEAD /x%c3%a9%0d%0a%?q=1 HTTP/1.1\r\n");
  processor r;
  ASSERT_EQ(r.start_http_GET("h", ""), 1);
  EXPECT_EQ(drain(r).substr(0, 16), "GET / HTTP/1.1\r\n");
}

TEST(HttpProcessor, BuildersRefuseUnsafeHostsAndUnfinishedExchanges) {
  test_support::log_capture log;
  for (const char* host : {"a b", "a\r\nX-Evil: 1", "a\tb", "a\nb"}) {
    processor p;
    EXPECT_EQ(p.start_http_GET(host, "/"), 0) << host;
    EXPECT_EQ(drain(p), "");
  }
  processor nothing;
  EXPECT_EQ(nothing.start_http_GET(nullptr, "/"), 0);

  // A POST whose body is still owed refuses the next builder with the error.
  processor p;
  ASSERT_EQ(p.start_http_POST("h", "/form", VESK_HTTP_CONTENT_FORM, 10), 1);
  EXPECT_EQ(p.start_http_GET("h", "/"), 0);
  EXPECT_NE(log.text().find("Error in vesk_http_data_processor_oline, attempt to "
                            "'start_http_GET' without completing previous message."),
            std::string::npos);
  // A request that asked for the close refuses silently until initialised again.
  processor closing;
  closing.close_requested = 1;
  ASSERT_EQ(closing.start_http_GET("h", "/"), 1);
  EXPECT_EQ(closing.start_http_GET("h", "/"), 0);
  closing.initialise();
  EXPECT_EQ(closing.start_http_GET("h", "/"), 1);
}

TEST(HttpProcessor, PostPullsItsBodyPlainOrChunked) {
  struct source {
    std::string text;
    size_t at = 0;
    static int pull(processor*, void* user, char* buffer, int size) {
      auto* s = static_cast<source*>(user);
      if (s->at == s->text.size()) return -1;
      int n = std::min<int>(size, 4);  // small pieces: several chunks
      n = std::min<int>(n, int(s->text.size() - s->at));
      s->text.copy(buffer, n, s->at);
      s->at += n;
      return n;
    }
  };
  source plain{"0123456789"};
  processor p;
  p.user = &plain;
  p.on_get_tx_data = source::pull;
  ASSERT_EQ(p.start_http_POST("h", "/f", VESK_HTTP_CONTENT_JSON, 10), 1);
  EXPECT_EQ(drain(p),
            "POST /f HTTP/1.1\r\nHost: h\r\nContent-Type: application/json; charset=utf-8\r\n"
            "Content-Length: 10\r\nAccept-Encoding: identity\r\n\r\n0123456789");

  source chunked{"0123456789"};
  processor c;
  c.user = &chunked;
  c.on_get_tx_data = source::pull;
  c.chunked_output = 1;
  ASSERT_EQ(c.start_http_POST("h", "/f", 3, 10), 1);
  EXPECT_EQ(drain(c),
            "POST /f HTTP/1.1\r\nHost: h\r\nContent-Type: binary/unknown; charset=utf-8\r\n"
            "Transfer-Encoding: chunked\r\nAccept-Encoding: identity\r\n\r\n"
            "4\r\n0123\r\n4\r\n4567\r\n2\r\n89\r\n0\r\n\r\n");
}

TEST(HttpProcessor, AuthorizationIsSentEncodedAndNeverLogged) {
  test_support::log_capture log;
  processor p;
  EXPECT_EQ(p.set_authorization_user("aladdin"), 1);
  EXPECT_EQ(p.set_authorization_password("open sesame"), 1);
  ASSERT_EQ(p.start_http_GET("h", "/"), 1);
  EXPECT_NE(drain(p).find("\r\nAuthorization: Basic YWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n"),
            std::string::npos);

  std::string secret = "pw-" + std::string(70, 's');
  EXPECT_EQ(p.set_authorization_password(secret.c_str()), 0);
  EXPECT_NE(log.text().find("set_authorization_password(), incoming string of length 73 too "
                            "long, cut to 63."),
            std::string::npos);
  EXPECT_EQ(log.text().find("pw-"), std::string::npos);
}

TEST(HttpProcessor, LengthDelimitedResponseInEveryTwoWaySplit) {
  const std::string response =
      "HTTP/1.1 200 OK\r\ncontent-length: 5\r\nContent-Type: text/html; charset=x\r\n\r\nhello";
  for (size_t cut = 0; cut <= response.size(); ++cut) {
    exchange e(response, {cut});
    EXPECT_EQ(e.result, 1) << cut;
    EXPECT_EQ(e.r.events, "R200DCX") << cut;
    EXPECT_EQ(e.r.body, "hello") << cut;
    EXPECT_EQ(e.p.content_type, VESK_HTTP_CONTENT_TEXT_HTML);
  }
}

TEST(HttpProcessor, ResponseTable) {
  struct row {
    const char* name;
    std::string text;
    bool ok;
    const char* events;
    const char* body;
  } rows[] = {
      {"LF-only", "HTTP/1.1 200 OK\nContent-Length: 3\n\nabc", true, "R200DCX", "abc"},
      {"CR-only", "HTTP/1.1 200 OK\rContent-Length: 3\r\rabc", true, "R200DCX", "abc"},
      {"LF CR", "HTTP/1.1 200 OK\n\rContent-Length: 3\n\r\n\rabc", true, "R200DCX", "abc"},
      {"blank lines before the status line",
       "\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nz", true, "R200DCX", "z"},
      {"no blank after the name: header ignored",
       "HTTP/1.1 200 OK\r\nContent-Length:9\r\nContent-Length: 1\r\n\r\nq", true, "R200DCX",
       "q"},
      {"folded header lines are skipped",
       "HTTP/1.1 200 OK\r\nX-Long: a\r\n  b c\r\n\tContent-Length: 99\r\n"
       "Content-Length: 2\r\n\r\nok",
       true, "R200DCX", "ok"},
      {"204 has no body", "HTTP/1.1 204 No Content\r\nContent-Length: 10\r\n\r\n", true,
       "R204CX", ""},
      {"304 has no body", "HTTP/1.1 304 Not Modified\r\n\r\n", true, "R304CX", ""},
      {"zero length", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", true, "R200CX", ""},
      {"chunked with extensions and trailers",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n"
       "5;name=value\r\nhello\r\nA \r\n0123456789\r\n0\r\nX-Trailer: 1\r\n\r\n",
       true, "R200DCX", "hello0123456789"},
      {"chunked, LF only", "HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n3\nabc\n0\n\n", true,
       "R200DCX", "abc"},
      {"chunked ignored for HTTP/1.0",
       "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 2\r\n\r\n3\r", true,
       "R200DCX", "3\r"},
      {"trailing bytes after a closing response are dropped",
       "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nzGARBAGE\r\n\r\n", true, "R200DCX", "z"},
      {"status code not a number", "HTTP/1.1 2x0 OK\r\n\r\n", false, "", ""},
      {"status code zero", "HTTP/1.1 0 OK\r\n\r\n", false, "", ""},
      {"no reason", "HTTP/1.1 200\r\n\r\n", false, "", ""},
      {"bad content length", "HTTP/1.1 200 OK\r\nContent-Length: -4\r\n\r\n", false, "", ""},
      {"content length beyond 32 bits", "HTTP/1.1 200 OK\r\nContent-Length: 4294967301\r\n\r\n",
       false, "", ""},
      {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nxyz\r\n", false,
       "R200", ""},
      {"empty chunk size line", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n\r\n", false,
       "R200", ""},
      {"chunk size beyond 32 bits",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n100000000\r\n", false, "R200", ""},
      {"chunk data not followed by a line end",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n", false, "R200D", "ab"},
      {"a request where a response was due", "GET / HTTP/1.1\r\n\r\n", false, "", ""},
  };
  test_support::log_capture log;
  for (const auto& row : rows) {
    exchange whole(row.text);
    // 0 (input no longer wanted after the close) is success as much as 1.
    EXPECT_EQ(whole.result >= 0, row.ok) << row.name;
    EXPECT_EQ(whole.r.events, row.events) << row.name;
    EXPECT_EQ(whole.r.body, row.body) << row.name;
    // Byte by byte gives the same.
    std::vector<size_t> every;
    for (size_t i = 1; i < row.text.size(); ++i) every.push_back(i);
    exchange bytes(row.text, every);
    EXPECT_EQ(bytes.result >= 0, row.ok) << row.name << " (byte by byte)";
    EXPECT_EQ(bytes.r.events, row.events) << row.name << " (byte by byte)";
    EXPECT_EQ(bytes.r.body, row.body) << row.name << " (byte by byte)";
  }
  EXPECT_NE(log.text().find("Warning in vesk_http_data_processor_oline::header_line_parse(), "
                            "failed to parse response line 'HTTP/1.1 200'."),
            std::string::npos);
  EXPECT_NE(log.text().find("Warning in vesk_http_data_processor_oline::header_line_parse(), "
                            "got bad content length, line: Content-Length: -4"),
            std::string::npos);
}

TEST(HttpProcessor, HeadResponseHasNoBodyAndEndsAfterTheHead) {
  exchange e("HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n", {}, "HEAD");
  EXPECT_EQ(e.result, 1);
  EXPECT_EQ(e.r.events, "R200CX");
}

TEST(HttpProcessor, CloseDelimitedBodyEndsOnlyAtTheClose) {
  exchange open_ended("HTTP/1.0 200 OK\r\n\r\nsome data");
  EXPECT_EQ(open_ended.result, 1);
  EXPECT_EQ(open_ended.r.events, "R200D");
  EXPECT_TRUE(open_ended.p.in_body());
  EXPECT_EQ(open_ended.p.connection_closed(), 1);
  EXPECT_EQ(open_ended.r.events, "R200DCX");
  EXPECT_EQ(open_ended.r.body, "some data");

  // A body of known length, a chunked body or a head cut short is never complete.
  for (const char* cut : {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort",
                          "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab",
                          "HTTP/1.1 200 OK\r\nContent-Len"}) {
    exchange e(cut);
    EXPECT_EQ(e.result, 1) << cut;
    EXPECT_EQ(e.p.connection_closed(), 0) << cut;
    EXPECT_EQ(e.r.events.find('C'), std::string::npos) << cut;
  }
}

TEST(HttpProcessor, LongLinesAreCutAndCallbacksCanGiveUp) {
  std::string header = "X-Big: " + std::string(7000, 'v');
  exchange e("HTTP/1.1 200 OK\r\n" + header + "\r\nContent-Length: 1\r\n\r\n!");
  EXPECT_EQ(e.result, 1);
  EXPECT_EQ(e.r.body, "!");
  std::string status_line = "HTTP/1.1 200 " + std::string(7000, 'r');
  exchange f(status_line + "\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(std::string(f.p.first_line).size(), 5999u);
  EXPECT_EQ(std::string(f.p.reason).size(), 255u);

  processor p;
  recorder r(p);
  r.refuse_data = 1;
  p.start_http_GET("h", "/");
  drain(p);
  std::string text = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nabcd";
  EXPECT_EQ(p.feed_received_data(text.data(), int(text.size())), -1);
  EXPECT_TRUE(p.is_finished());
  EXPECT_EQ(p.feed_received_data("x", 1), -1);
  EXPECT_EQ(p.get_outgoing_data(&text[0], 4), -1);
}

// Whatever the peer sends outside a body is bounded: the head, the trailer lines and a
// chunk size line, by bytes and by lines (empty ones too). Fed whole and byte by byte.
TEST(HttpProcessor, LinesOutsideABodyAreBounded) {
  test_support::log_capture log;
  auto lines = [](int count, size_t width) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "X-" + std::to_string(i) + ": " + std::string(width, 'h') + "\r\n";
    return text;
  };
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  struct row {
    const char* name;
    std::string text;
    bool refused;
    const char* events;
  } rows[] = {
      {"200 lines with the empty one", ok + lines(197, 10) + "Content-Length: 0\r\n\r\n", false,
       "R200CX"},
      {"201 lines", ok + lines(198, 10) + "Content-Length: 0\r\n\r\n", true, ""},
      {"60 KB of head", ok + lines(12, 5000) + "Content-Length: 0\r\n\r\n", false, "R200CX"},
      {"70 KB of head", ok + lines(14, 5000) + "Content-Length: 0\r\n\r\n", true, ""},
      {"endless head line", ok + "X-Endless: " + std::string(70000, 'e'), true, ""},
      {"empty lines before the status line", std::string(400, '\n') + ok, true, ""},
      {"endless chunk size line",
       ok + "Transfer-Encoding: chunked\r\n\r\n" + std::string(70000, '0'), true, "R200"},
  };
  for (const auto& row : rows) {
    for (bool bytewise : {false, true}) {
      std::vector<size_t> cuts;
      if (bytewise)
        for (size_t i = 1; i < row.text.size(); ++i) cuts.push_back(i);
      exchange e(row.text, cuts);
      // Once the response closed the connection, later bytes are not wanted (0).
      if (row.refused)
        EXPECT_EQ(e.result, -1) << row.name << (bytewise ? " byte by byte" : "");
      else
        EXPECT_GE(e.result, 0) << row.name << (bytewise ? " byte by byte" : "");
      EXPECT_EQ(e.r.events, row.events) << row.name;
    }
  }
  EXPECT_NE(log.text().find("Warning in vesk_http_data_processor_oline::feed_received_data(), "
                            "more than 65536 bytes or 200 lines outside a body, refused."),
            std::string::npos);

  // The server role answers such a request "400" and reads no further: a long head, and
  // endless trailer lines after a chunked body.
  struct {
    std::string request;
    const char* events;
  } requests[] = {
      {"GET / HTTP/1.1\r\n" + lines(250, 2), "X"},
      {"GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n" +
           lines(250, 2),
       "R0DCX"},
  };
  for (const auto& request : requests) {
    processor server;
    recorder r(server);
    EXPECT_EQ(server.feed_received_data(request.request.data(), int(request.request.size())), 1);
    EXPECT_EQ(drain(server),
              "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(r.events, request.events);
  }
}

// The chunk lines of one body together hold at most 64 KiB more than the body: a body
// wrapped one byte a chunk in long extensions is refused within a few chunks, however it
// is split, while small chunks of a body of any size pass, and so does the next exchange.
TEST(HttpProcessor, ChunkLinesOfABodyAreBoundedTogether) {
  test_support::log_capture log;
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  std::string endless = head;
  for (int i = 0; i < 40; ++i) endless += "1;" + std::string(60000, 'x') + "\r\nb\r\n";
  for (bool bytewise : {false, true}) {
    std::vector<size_t> cuts;
    if (bytewise)
      for (size_t i = 1; i < 200000; ++i) cuts.push_back(i);
    exchange e(endless, cuts);
    EXPECT_EQ(e.result, -1) << bytewise;
    EXPECT_EQ(e.r.events, "R200D") << bytewise;
    EXPECT_EQ(e.r.body, "b") << bytewise;  // the second chunk line passes the bound
  }
  EXPECT_NE(log.text().find("Warning in vesk_http_data_processor_oline::feed_received_data(), "
                            "chunk lines of more than 65536 bytes beyond the body's own, "
                            "refused."),
            std::string::npos);

  // 100,000 chunks of 8 bytes: 500 KB of chunk lines for a body of 800 KB.
  std::string small = head, body;
  for (int i = 0; i < 100000; ++i) {
    small += "8\r\nabcdefgh\r\n";
    body += "abcdefgh";
  }
  small += "0\r\n\r\n";
  exchange fine(small);
  EXPECT_EQ(fine.result, 1);
  EXPECT_EQ(fine.r.events, "R200DCX");
  EXPECT_EQ(fine.r.body, body);
}

// Cookies come only from a request's "Cookie:" header, and no more than the jar's bound.
TEST(HttpProcessor, CookiesOnlyFromRequestsAndNoMoreThanTheBound) {
  test_support::log_capture log;
  std::string flood;
  for (int i = 0; i < 150; ++i) flood += "c" + std::to_string(i) + "=v; ";
  exchange client("HTTP/1.1 200 OK\r\nCookie: " + flood + "\r\nSet-Cookie: s=1\r\n"
                  "Content-Length: 0\r\n\r\n");
  EXPECT_EQ(client.result, 1);
  EXPECT_EQ(client.p.cookies.received, nullptr);

  processor server;
  recorder r(server);
  std::string request = "GET / HTTP/1.1\r\nCookie: " + flood + "\r\nCookie: " + flood +
                        "\r\nCookie: late=1; c3=again\r\n\r\n";
  ASSERT_EQ(server.feed_received_data(request.data(), int(request.size())), 1);
  int count = 0;
  for (const vesk_http_cookie* c = server.cookies.received; c; c = c->next) ++count;
  EXPECT_EQ(count, vesk_http_cookie::max_received);
  EXPECT_EQ(vesk_http_cookie::find_value(server.cookies.received, "late"), nullptr);
  // A cookie already held is still updated when the jar is full.
  EXPECT_STREQ(vesk_http_cookie::find_value(server.cookies.received, "c3"), "again");
  EXPECT_NE(log.text().find("Error in vesk_http_cookie::add_received_cookie() - more than 64 "
                            "cookies, the rest dropped."),
            std::string::npos);
  EXPECT_EQ(vesk_http_cookie::add_received_cookie(server.cookies, "one_more", "x"), nullptr);
}

TEST(HttpProcessor, VersionNumbers) {
  test_support::log_capture log;
  struct { const char* text; int number; } rows[] = {
      {"HTTP/1.0", 10}, {"HTTP/1.1", 11}, {"http/1.1", 11}, {"HTTP/0.9", 0},
      {"HTTP/2", 20},   {"HTTP/1.10", 20}, {"FTP/1.0", 20},
  };
  for (const auto& row : rows)
    EXPECT_EQ(processor::try_extract_http_version_number(row.text), row.number) << row.text;
  EXPECT_NE(log.text().find("try_extract_http_version_number(), got bad http version 'FTP/1.0'."),
            std::string::npos);
}

// Server role: a request is read with its cookies, and the response sends cookies back.
TEST(HttpProcessor, ServerReadsRequestCookiesAndSendsSetCookieLines) {
  processor p;
  recorder r(p);
  vesk_http_cookie::set_cookie_prefix(p.cookies, "sid_");
  std::string request =
      "GET //game/map?x=1&y=2 HTTP/1.1\r\nHost: web.example\r\n"
      "Cookie: sid_user=ada; other=y;  sid_token=t0k\r\n\r\n";
  ASSERT_EQ(p.feed_received_data(request.data(), int(request.size())), 1);
  EXPECT_EQ(r.events, "R0C");
  EXPECT_STREQ(p.request_method, "GET");
  EXPECT_STREQ(p.request_path, "game/map");
  EXPECT_STREQ(p.request_query, "x=1&y=2");
  EXPECT_STREQ(p.request_host, "web.example");
  EXPECT_STREQ(vesk_http_cookie::find_value(p.cookies.received, "USER"), "ada");
  EXPECT_STREQ(vesk_http_cookie::find_value(p.cookies.received, "token"), "t0k");
  EXPECT_EQ(vesk_http_cookie::find_value(p.cookies.received, "other"), nullptr);

  vesk_http_cookie::set_cookie(p.cookies, "session", "abc", "web.example", 3600, 1);
  vesk_http_cookie::expire_cookie(p.cookies, "old", "");
  ASSERT_EQ(p.send_response(200, VESK_HTTP_CONTENT_TEXT_PLAIN, 0, "OK"), 1);
  EXPECT_EQ(drain(p),
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 0\r\n"
            "Set-Cookie: old=; Domain=; Path=/; Max-Age=0; HttpOnly\r\n"
            "Set-Cookie: session=abc; Domain=web.example; Path=/; Max-Age=3600; HttpOnly; "
            "Secure\r\n\r\n");

  // The next request on the same connection is a new message.
  std::string second = "HEAD /x HTTP/1.1\r\n\r\n";
  ASSERT_EQ(p.feed_received_data(second.data(), int(second.size())), 1);
  EXPECT_EQ(r.events, "R0CR0C");
  EXPECT_STREQ(p.request_method, "HEAD");
}

TEST(HttpProcessor, ServerAnswersBadRequestsAndExpectations) {
  test_support::log_capture log;
  processor p;
  recorder r(p);
  std::string request = "GET\r\n\r\nmore input";
  EXPECT_EQ(p.feed_received_data(request.data(), int(request.size())), 1);
  EXPECT_EQ(drain(p), "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(r.events, "X");
  EXPECT_EQ(p.feed_received_data("x", 1), -1);  // finished once the answer is out

  processor post;
  recorder pr(post);
  std::string body = "POST /f HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc";
  ASSERT_EQ(post.feed_received_data(body.data(), int(body.size())), 1);
  EXPECT_EQ(pr.events, "R0DC");
  EXPECT_EQ(pr.body, "abc");
  EXPECT_EQ(drain(post), "HTTP/1.1 100 continue\r\nContent-Length: 0\r\n\r\n");

  processor fixed;
  EXPECT_EQ(fixed.send_response_301("http://x/ y"), 0);
  EXPECT_EQ(fixed.send_response_301("http://x/y"), 1);
  EXPECT_EQ(drain(fixed),
            "HTTP/1.1 301 Moved Permanently\r\nContent-Length: 0\r\nLocation: http://x/y\r\n\r\n");
  EXPECT_EQ(fixed.send_response(200, 1, 0, "OK\r\nX-Evil: 1"), 0);
}

TEST(HttpCookie, FieldLimitsAndValuesStayOutOfTheLog) {
  test_support::log_capture log;
  vesk_http_cookie cookie;
  std::string key63(63, 'k'), key64(64, 'k');
  EXPECT_EQ(cookie.set_key(key63.c_str()), 1);
  EXPECT_EQ(cookie.set_key(key64.c_str()), 0);
  EXPECT_EQ(std::string(cookie.key), key63);
  EXPECT_NE(log.text().find("Error in vesk_http_cookie::set_key() - incoming string '" + key64 +
                            "' too long."),
            std::string::npos);
  std::string value = "secret" + std::string(300, 'v');
  EXPECT_EQ(cookie.set_value(value.c_str()), 0);
  EXPECT_NE(log.text().find("Error in vesk_http_cookie::set_value() - incoming string of length "
                            "306 too long."),
            std::string::npos);
  EXPECT_EQ(log.text().find("secret"), std::string::npos);
  EXPECT_EQ(cookie.set_value("a\r\nSet-Cookie: b=c"), 0);
  EXPECT_EQ(cookie.set_value(nullptr), 1);
  EXPECT_STREQ(cookie.value, "");

  vesk_http_cookie_jar jar;
  EXPECT_EQ(vesk_http_cookie::set_cookie_prefix(jar, std::string(32, 'p').c_str()), 0);
  EXPECT_EQ(vesk_http_cookie::parse_cookie_header(jar, "a=1; b=2;c; =x"), 3);
  EXPECT_STREQ(vesk_http_cookie::find_value(jar.received, "a"), "1");
  EXPECT_STREQ(vesk_http_cookie::find_value(jar.received, "B"), "2");
  EXPECT_STREQ(vesk_http_cookie::find_value(jar.received, "c"), "");
  EXPECT_TRUE(vesk_http_cookie::remove_received_cookie(jar, "a"));
  EXPECT_FALSE(vesk_http_cookie::remove_received_cookie(jar, "a"));
  EXPECT_EQ(vesk_http_cookie::find_value(jar.received, "a"), nullptr);
  // A value too long is refused whole, not stored empty.
  EXPECT_EQ(vesk_http_cookie::parse_cookie_header(jar, ("d=" + value).c_str()), 0);
  EXPECT_EQ(vesk_http_cookie::find_value(jar.received, "d"), nullptr);
}

}  // namespace
