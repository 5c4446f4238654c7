// Host names to IPv4 addresses through one process-wide cache. The first lookup of a host
// resolves in the calling thread; later lookups answer from the cache at once and start a
// background refresh in a short-lived "dns lookup" thread, so an address change is picked
// up without the caller waiting again. Dotted-quad texts never touch the cache.
// Layer: net (foundation, POSIX). Diagnostics: module 7.
// Threads: callers run in any thread; refreshes run in detached threads. The list and every
// entry's flags and address are read and written only under vesk_dns_cache_mutex; the slow
// getaddrinfo call runs outside it. Entries live until the process ends.
#pragma once

#include <netinet/in.h>
#include <pthread.h>

enum : int {
  VESK_DNS_ANSWERED = 0,
  VESK_DNS_PENDING = 1,
  VESK_DNS_FAILED = 2,
  VESK_DNS_NO_ENTRY = 3,
};

// Longest host name the cache keeps; longer names are refused (failed), never cut.
constexpr int vesk_dns_max_host_length = 127;

extern pthread_mutex_t vesk_dns_cache_mutex;

// The main entry: a result code above; the address is filled in on VESK_DNS_ANSWERED.
int vesk_dns_lookup(const char* host, sockaddr_in* address);
// Null host: failed; dotted quad: answered directly; else the cache, under the mutex.
int vesk_dns_cache_query(const char* host, sockaddr_in* address);
// The cache rule for the entry of the host; the caller holds the mutex.
int vesk_dns_cache_find(const char* host, sockaddr_in* address);
// Starts a lookup unless one runs for the host; blocking runs it in the calling thread.
void vesk_dns_start_lookup(const char* host, bool blocking);
void vesk_dns_start_background_lookup(const char* host);
int vesk_dns_query_only(const char* host, sockaddr_in* address);
// Resolves without the cache (dotted quads directly); false on failure.
bool vesk_dns_resolve(const char* host, sockaddr_in* address);
// Four decimal numbers 0..255 separated by three dots, 4 to 12 digits in all.
bool vesk_dns_is_dotted_quad(const char* text);
// Replaces the resolver that lookups use (null restores vesk_dns_resolve): a seam for
// tests that need slow or failing lookups.
void vesk_dns_set_resolver(bool (*resolver)(const char* host, sockaddr_in* address));
// How many lookups have been started in this process (blocking or not), counted when the
// decision is taken; and whether a lookup of the host is running now. Seams for tests that
// must tell that no refresh was started, or wait until one has ended.
int vesk_dns_lookups_started();
bool vesk_dns_lookup_running(const char* host);
// Empties the cache and restores vesk_dns_resolve, for tests that need a cache as at
// start. An entry whose lookup still runs is only unlinked: its thread still writes to it.
void vesk_dns_reset_cache();
