/*
 * Resolves host names to IPv4 addresses and caches the answers in a linked list of entries that
 * every thread shares through vesk_dns_cache_mutex. vesk_dns_lookup asks the cache first. On a
 * miss it runs lookup_thread in the calling thread and asks the cache again. On a hit it answers
 * at once and hands the entry to a new thread for a refresh. The resolver call itself runs outside
 * the mutex, and the flags and address are written back under it. An entry with a lookup running
 * is never deleted, so the lookup thread's pointer stays valid.
 */
#include "net/dns.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "foundation/log.h"
#include "foundation/thread.h"
#include "net/network_socket.h"

pthread_mutex_t vesk_dns_cache_mutex = PTHREAD_MUTEX_INITIALIZER;

namespace {

// One cached host. has_address stays set once any lookup has succeeded, and failed only tells how
// the latest lookup ended. A failed refresh therefore keeps the last good address.
struct dns_entry {
  char host[vesk_dns_max_host_length + 1];
  int has_address;
  int failed;
  int lookup_running;
  sockaddr_in address;
  dns_entry* next;
};

dns_entry* cache_head = nullptr;
// Counts only lookups actually begun, not the calls refused because one was already running.
int lookups_started = 0;  // under the mutex
// Read without the mutex by lookup_thread; set_resolver and reset_cache replace it.
bool (*resolver)(const char*, sockaddr_in*) = vesk_dns_resolve;

void log_line(const char* text, int flags) { vesk_log_message(text, flags, VESK_MODULE_THREADS); }

// Names the cache cannot hold whole are refused rather than cut to another name.
bool host_too_long(const char* host) {
  if (strlen(host) <= static_cast<size_t>(vesk_dns_max_host_length)) return false;
  vesk_log_messagef(VESK_LOG_ERROR, VESK_MODULE_THREADS,
                    "Error in vesk_dns_lookup(), host name longer than %d characters.",
                    vesk_dns_max_host_length);
  return true;
}

dns_entry* find_entry(const char* host) {
  for (dns_entry* entry = cache_head; entry; entry = entry->next)
    if (strcmp(entry->host, host) == 0) return entry;
  return nullptr;
}

void lookup_thread(void* argument) {
  // entry->host is written only before the entry is linked into the cache, so it is read here
  // without the lock.
  dns_entry* entry = static_cast<dns_entry*>(argument);
  sockaddr_in result = {};
  // The slow call runs unlocked, so cache queries for other hosts are not held up while it waits.
  bool resolved = resolver(entry->host, &result);
  pthread_mutex_lock(&vesk_dns_cache_mutex);
  entry->lookup_running = 0;
  if (resolved) {
    entry->failed = 0;
    entry->has_address = 1;
    entry->address = result;
  } else {
    entry->failed = 1;
  }
  pthread_mutex_unlock(&vesk_dns_cache_mutex);
}

}  // namespace

void vesk_dns_set_resolver(bool (*replacement)(const char*, sockaddr_in*)) {
  resolver = replacement ? replacement : vesk_dns_resolve;
}

int vesk_dns_lookups_started() {
  pthread_mutex_lock(&vesk_dns_cache_mutex);
  const int started = lookups_started;
  pthread_mutex_unlock(&vesk_dns_cache_mutex);
  return started;
}

bool vesk_dns_lookup_running(const char* host) {
  if (!host) return false;
  pthread_mutex_lock(&vesk_dns_cache_mutex);
  const dns_entry* entry = find_entry(host);
  const bool running = entry && entry->lookup_running;
  pthread_mutex_unlock(&vesk_dns_cache_mutex);
  return running;
}

void vesk_dns_reset_cache() {
  pthread_mutex_lock(&vesk_dns_cache_mutex);
  dns_entry* entry = cache_head;
  cache_head = nullptr;
  while (entry) {
    dns_entry* next = entry->next;
    // A running entry is only unlinked: its lookup thread still holds the pointer and writes to it
    // when it ends.
    if (!entry->lookup_running) delete entry;
    entry = next;
  }
  resolver = vesk_dns_resolve;
  pthread_mutex_unlock(&vesk_dns_cache_mutex);
}

namespace {
// Reads four decimal numbers 0..255 separated by three dots, nothing else, at most three
// digits each (leading zeros are decimal, never octal).
bool parse_dotted_quad(const char* text, unsigned char out[4]) {
  if (!text) return false;
  const char* p = text;
  for (int part = 0; part < 4; ++part) {
    int value = 0, digits = 0;
    while (isdigit(static_cast<unsigned char>(*p))) {
      if (++digits > 3) return false;
      value = value * 10 + (*p++ - '0');
    }
    if (digits == 0 || value > 255) return false;
    out[part] = static_cast<unsigned char>(value);
    // Each of the first three parts must be followed by a dot. After the fourth, only the end of
    // the text may follow, so "1.2.3.4.5" fails at 117.
    if (part < 3 && *p++ != '.') return false;
  }
  return *p == '\0';
}
void dotted_quad_address(const char* host, sockaddr_in* address) {
  unsigned char parts[4] = {};
  // Callers pass only texts that have already passed vesk_dns_is_dotted_quad, so the parse result
  // is not checked here.
  parse_dotted_quad(host, parts);
  *address = {};
  address->sin_family = AF_INET;
  // s_addr is in network byte order, so copying the parts in text order gives the address as
  // written.
  memcpy(&address->sin_addr.s_addr, parts, 4);
}
}  // namespace

bool vesk_dns_is_dotted_quad(const char* text) {
  unsigned char parts[4];
  return parse_dotted_quad(text, parts);
}

bool vesk_dns_resolve(const char* host, sockaddr_in* address) {
  if (!host || !*host) return false;
  if (vesk_dns_is_dotted_quad(host)) {
    dotted_quad_address(host, address);
    return true;
  }
  vesk_network_init();
  addrinfo hints = {};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* results = nullptr;
  // Only IPv4 stream results are requested, and the first one is taken.
  if (getaddrinfo(host, nullptr, &hints, &results) != 0 || !results) return false;
  *address = {};
  address->sin_family = AF_INET;
  address->sin_addr = reinterpret_cast<sockaddr_in*>(results->ai_addr)->sin_addr;
  freeaddrinfo(results);
  return true;
}

int vesk_dns_cache_find(const char* host, sockaddr_in* address) {
  dns_entry* entry = find_entry(host);
  if (!entry) return VESK_DNS_NO_ENTRY;
  // With no address yet, a running first lookup reads as pending and a finished failed one as
  // failed.
  if (!entry->has_address) return entry->failed ? VESK_DNS_FAILED : VESK_DNS_PENDING;
  if (entry->failed)
    log_line("Warning in vesk_thread_create(), using cached DNS entry.", VESK_LOG_NOTICE);
  *address = entry->address;
  return VESK_DNS_ANSWERED;
}

int vesk_dns_cache_query(const char* host, sockaddr_in* address) {
  // Names too long to cache fail here, before the cache is searched.
  if (!host || host_too_long(host)) return VESK_DNS_FAILED;
  if (vesk_dns_is_dotted_quad(host)) {
    dotted_quad_address(host, address);
    return VESK_DNS_ANSWERED;
  }
  pthread_mutex_lock(&vesk_dns_cache_mutex);
  int result = vesk_dns_cache_find(host, address);
  pthread_mutex_unlock(&vesk_dns_cache_mutex);
  return result;
}

int vesk_dns_query_only(const char* host, sockaddr_in* address) {
  return vesk_dns_cache_query(host, address);
}

void vesk_dns_start_lookup(const char* host, bool blocking) {
  // Dotted quads, empty names and names too long for the cache never get an entry.
  if (!host || !*host || vesk_dns_is_dotted_quad(host) || host_too_long(host)) return;
  // Allocated before taking the mutex, so the allocation stays outside the lock. It is deleted
  // when the host already has an entry.
  dns_entry* fresh = new dns_entry{};
  snprintf(fresh->host, sizeof fresh->host, "%s", host);
  pthread_mutex_lock(&vesk_dns_cache_mutex);
  dns_entry* entry = find_entry(host);
  if (!entry) {
    fresh->lookup_running = 1;
    fresh->next = cache_head;
    cache_head = fresh;
    entry = fresh;
  } else {
    delete fresh;
    if (entry->lookup_running) entry = nullptr;  // one lookup per host at a time
    else entry->lookup_running = 1;
  }
  if (entry) ++lookups_started;
  pthread_mutex_unlock(&vesk_dns_cache_mutex);
  if (!entry) return;
  // A blocking lookup runs here, so the cache query that follows in vesk_dns_lookup sees its
  // result.
  if (blocking) lookup_thread(entry);
  else vesk_thread_create("dns lookup", lookup_thread, entry);
}

void vesk_dns_start_background_lookup(const char* host) { vesk_dns_start_lookup(host, false); }

int vesk_dns_lookup(const char* host, sockaddr_in* address) {
  if (vesk_dns_cache_query(host, address) == VESK_DNS_ANSWERED) {
    // A cached answer is returned without waiting. The refresh starts only if no lookup of this
    // host is running.
    vesk_dns_start_lookup(host, false);
    return VESK_DNS_ANSWERED;
  }
  // On a miss or failure this blocks. If another thread's lookup is already running, it returns at
  // once, and the query below may then report pending.
  vesk_dns_start_lookup(host, true);
  return vesk_dns_cache_query(host, address);
}
