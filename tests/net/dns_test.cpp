// The DNS cache: dotted quads bypass it, the first lookup blocks, later ones answer from
// the cache and start one refresh at a time, failures and long names.
#include <arpa/inet.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "foundation/log.h"
#include "net/dns.h"
#include "tests/support/test_support.h"

namespace {

std::atomic<int> calls{0};
std::atomic<bool> release_lookup{true};
std::atomic<bool> answer{true};

// Resolves every name to 10.1.2.3 while answer is set; waits while release_lookup is clear.
bool fake_resolver(const char*, sockaddr_in* address) {
  ++calls;
  while (!release_lookup) usleep(1000);
  if (!answer) return false;
  *address = {};
  address->sin_family = AF_INET;
  address->sin_addr.s_addr = inet_addr("10.1.2.3");
  return true;
}

// Every case starts with the fake resolver idle and counting from zero.
class Dns : public ::testing::Test {
protected:
  void SetUp() override {
    calls = 0;
    release_lookup = true;
    answer = true;
  }
};

std::string text_of(const sockaddr_in& address) { return inet_ntoa(address.sin_addr); }

TEST_F(Dns, DottedQuadTable) {
  struct { const char* text; bool quad; } cases[] = {
      {"10.0.0.1", true},   {"0.0.0.0", true},     {"255.255.255.255", true},
      {"010.0.0.1", true},  {"10.0.0.256", false}, {"10.0.0", false},
      {"1.2.3.4.5", false}, {"1..2.3", false},     {"a.b.c.d", false},
      {"1.2.3.4 ", false},  {"", false},           {"1234.1.1.1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(vesk_dns_is_dotted_quad(c.text), c.quad) << c.text;
  EXPECT_FALSE(vesk_dns_is_dotted_quad(nullptr));

  vesk_dns_set_resolver(fake_resolver);
  sockaddr_in address;
  ASSERT_EQ(vesk_dns_lookup("010.0.0.1", &address), VESK_DNS_ANSWERED);
  EXPECT_EQ(text_of(address), "10.0.0.1");  // decimal, never octal
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(vesk_dns_query_only("10.0.0.256", &address), VESK_DNS_NO_ENTRY);
}

TEST_F(Dns, FirstLookupBlocksLaterOnesUseTheCacheWithOneRefresh) {
  vesk_dns_set_resolver(fake_resolver);
  sockaddr_in address = {};
  EXPECT_EQ(vesk_dns_query_only("game.example", &address), VESK_DNS_NO_ENTRY);
  ASSERT_EQ(vesk_dns_lookup("game.example", &address), VESK_DNS_ANSWERED);
  EXPECT_EQ(text_of(address), "10.1.2.3");
  EXPECT_EQ(calls, 1);

  release_lookup = false;  // the refresh started now hangs until released
  const int started = vesk_dns_lookups_started();
  ASSERT_EQ(vesk_dns_lookup("game.example", &address), VESK_DNS_ANSWERED);
  EXPECT_EQ(vesk_dns_lookups_started(), started + 1);
  ASSERT_TRUE(test_support::repeat_until([] { return calls == 2; }));
  EXPECT_TRUE(vesk_dns_lookup_running("game.example"));
  // No second refresh while one runs: the lookup decides that before it returns.
  ASSERT_EQ(vesk_dns_lookup("game.example", &address), VESK_DNS_ANSWERED);
  EXPECT_EQ(vesk_dns_lookups_started(), started + 1);
  release_lookup = true;
  // The refresh stores its result before the case ends.
  ASSERT_TRUE(test_support::repeat_until([] { return !vesk_dns_lookup_running("game.example"); }));
  EXPECT_EQ(calls, 2);
}

TEST_F(Dns, FailedHostStaysFailedUntilARefreshSucceeds) {
  test_support::log_capture log;
  vesk_dns_set_resolver(fake_resolver);
  answer = false;
  sockaddr_in address = {};
  EXPECT_EQ(vesk_dns_lookup("down.example", &address), VESK_DNS_FAILED);
  EXPECT_EQ(vesk_dns_lookup("down.example", &address), VESK_DNS_FAILED);
  answer = true;
  EXPECT_EQ(vesk_dns_lookup("down.example", &address), VESK_DNS_ANSWERED);

  // A failed refresh keeps serving the old address, with the warning.
  answer = false;
  release_lookup = true;
  EXPECT_EQ(vesk_dns_lookup("down.example", &address), VESK_DNS_ANSWERED);  // refresh fails
  ASSERT_TRUE(test_support::repeat_until([] { return !vesk_dns_lookup_running("down.example"); }));
  EXPECT_EQ(vesk_dns_query_only("down.example", &address), VESK_DNS_ANSWERED);
  EXPECT_EQ(text_of(address), "10.1.2.3");
  EXPECT_NE(log.text().find("Warning in vesk_thread_create(), using cached DNS entry."),
            std::string::npos);
}

TEST_F(Dns, OverlongNamesAreRefusedNotCut) {
  test_support::log_capture log;
  vesk_dns_set_resolver(fake_resolver);
  std::string longest(127, 'a'), too_long(128, 'a');
  sockaddr_in address;
  EXPECT_EQ(vesk_dns_lookup(longest.c_str(), &address), VESK_DNS_ANSWERED);
  EXPECT_EQ(vesk_dns_lookup(too_long.c_str(), &address), VESK_DNS_FAILED);
  EXPECT_EQ(vesk_dns_lookup(nullptr, &address), VESK_DNS_FAILED);
  EXPECT_NE(log.text().find("host name longer than 127 characters"), std::string::npos);
  EXPECT_EQ(calls, 1);
}

TEST_F(Dns, LocalhostResolvesThroughTheSystem) {
  sockaddr_in address = {};
  ASSERT_TRUE(vesk_dns_resolve("localhost", &address));
  EXPECT_EQ(address.sin_family, AF_INET);
  EXPECT_EQ(text_of(address), "127.0.0.1");
  EXPECT_FALSE(vesk_dns_resolve("", &address));
}

}  // namespace
