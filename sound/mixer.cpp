// The software mixer and its sources. Threads and locks: see sound/mixer.h. Constructors,
// destructors, add_source and reap_sources run in the GUI thread; next_sample and
// mix_frame run in the audio thread.
#include "sound/mixer.h"

#include <climits>

#include "foundation/random.h"
#include "sound/audio_output.h"

namespace {

// Constant-initialised, so they exist before any static constructor could start a sound,
// and trivially destroyed, so nothing is left to tear down under a running audio thread.
std::mutex active_mutex;    // guards active_head
std::mutex finished_mutex;  // guards finished_head
vesk_sound_source* active_head = nullptr;
vesk_sound_source* finished_head = nullptr;

// Destroys a detached list, head first. No list mutex is held: a PCM source's destructor
// takes its guard's mutex.
void destroy_list(vesk_sound_source* source) {
  while (source) {
    vesk_sound_source* next = source->next;
    delete source;
    source = next;
  }
}

int64_t clamped_byte_count(const void* bytes, int64_t count) {
  if (!bytes || count < 0) return 0;
  return count;
}

int16_t little_endian_sample(const unsigned char* at) {
  return int16_t(uint16_t(at[0] | (at[1] << 8)));
}

// Sums of many loud sources stop at the ends of the 32-bit range instead of wrapping.
int32_t saturating_add(int32_t sum, int16_t sample) {
  int64_t wide = int64_t(sum) + sample;
  if (wide > INT32_MAX) return INT32_MAX;
  if (wide < INT32_MIN) return INT32_MIN;
  return int32_t(wide);
}

}  // namespace

// ---- generated sources ----------------------------------------------------------------

vesk_click_source::vesk_click_source() {
  remaining = 352;
  vesk_mixer::add_source(this);  // last: the mixer may destroy the source at once
}

int vesk_click_source::next_sample(int16_t& left, int16_t& right) {
  random_state = random_state * 1103515245u + 12345u;
  const int32_t gain = remaining * 2048 / total;
  const int32_t noise = int32_t(random_state & 0xFFF) - 2048;
  accumulator = accumulator - (accumulator >> 4) + gain * noise;
  left = right = int16_t(accumulator / 4096);
  --remaining;
  return remaining > 0;
}

vesk_beep_source::vesk_beep_source() {
  remaining = 661;
  vesk_mixer::add_source(this);
}

int vesk_beep_source::next_sample(int16_t& left, int16_t& right) {
  value = int16_t(value + step);
  if (value >= limit) step = -step;
  if (value <= -limit) step = -step;
  left = right = value;
  --remaining;
  return remaining > 0;
}

vesk_noise_source::vesk_noise_source(int duration_ms) {
  double count = duration_ms * 44100.0 / 1000.0;
  if (count < 0) count = 0;
  if (count > INT32_MAX) count = INT32_MAX;
  remaining = int32_t(count);
  vesk_mixer::add_source(this);
}

int vesk_noise_source::next_sample(int16_t& left, int16_t& right) {
  left = int16_t(int32_t(vesk_random_next() & 0xFFF) - 2048);
  right = int16_t(int32_t(vesk_random_next() & 0xFFF) - 2048);
  --remaining;
  return remaining > 0;
}

// ---- PCM playback ---------------------------------------------------------------------

vesk_pcm_source_base::vesk_pcm_source_base(const void* bytes, int64_t count,
                                           vesk_playout_guard* playout_guard)
    : byte_count(clamped_byte_count(bytes, count)),
      pcm(static_cast<const unsigned char*>(bytes)),
      guard(playout_guard) {
  if (guard) {
    std::lock_guard<std::mutex> lock(guard->mutex);
    ++guard->playouts;
  }
}

vesk_pcm_source_base::~vesk_pcm_source_base() {
  if (guard) {
    std::lock_guard<std::mutex> lock(guard->mutex);
    --guard->playouts;
  }
}

vesk_pcm_mono_source::vesk_pcm_mono_source(const void* bytes, int64_t count,
                                           vesk_playout_guard* playout_guard)
    : vesk_pcm_source_base(bytes, count, playout_guard) {
  vesk_mixer::add_source(this);
}

int vesk_pcm_mono_source::next_sample(int16_t& left, int16_t& right) {
  if (position + 1 >= byte_count) return 0;
  left = right = little_endian_sample(pcm + position);
  position += 2;
  return 1;
}

vesk_pcm_stereo_source::vesk_pcm_stereo_source(const void* bytes, int64_t count,
                                               vesk_playout_guard* playout_guard)
    : vesk_pcm_source_base(bytes, count, playout_guard) {
  vesk_mixer::add_source(this);
}

int vesk_pcm_stereo_source::next_sample(int16_t& left, int16_t& right) {
  if (position + 3 >= byte_count) return 0;
  left = little_endian_sample(pcm + position);
  right = little_endian_sample(pcm + position + 2);
  position += 4;
  return 1;
}

// ---- the mixer ------------------------------------------------------------------------

namespace vesk_mixer {

void add_source(vesk_sound_source* source) {
  {
    std::lock_guard<std::mutex> lock(active_mutex);
    source->next = active_head;
    active_head = source;
  }
  reap_sources();
}

void reap_sources() {
  vesk_sound_source* doomed = nullptr;
  if (!audio_sound_enabled.load()) {
    std::lock_guard<std::mutex> lock(active_mutex);
    doomed = active_head;
    active_head = nullptr;
  }
  destroy_list(doomed);
  {
    std::lock_guard<std::mutex> lock(finished_mutex);
    doomed = finished_head;
    finished_head = nullptr;
  }
  destroy_list(doomed);
}

void mix_frame(int16_t& left, int16_t& right) {
  int32_t sum_left = 0;
  int32_t sum_right = 0;
  {
    std::lock_guard<std::mutex> lock(active_mutex);
    vesk_sound_source* source = active_head;
    while (source) {
      vesk_sound_source* successor = source->next;
      int16_t l = 0;
      int16_t r = 0;
      if (source->next_sample(l, r)) {
        sum_left = saturating_add(sum_left, l);
        sum_right = saturating_add(sum_right, r);
      } else {
        // Retire it: unlink from the active list, hand it to the GUI thread to destroy.
        vesk_sound_source** link = &active_head;
        while (*link && *link != source) link = &(*link)->next;
        if (*link) *link = successor;
        std::lock_guard<std::mutex> finished_lock(finished_mutex);
        source->next = finished_head;
        finished_head = source;
      }
      source = successor;
    }
  }
  left = soft_clip(sum_left);
  right = soft_clip(sum_right);
}

int16_t soft_clip(int32_t x) {
  if (x >= 0) {
    if (x <= 0x3FFF) return int16_t(x);
    if (x <= 0x7FFF) return int16_t(x / 4 + 0x3000);
    if (x <= 0xFFFF) return int16_t(x / 8 + 0x4000);
    if (x <= 0x1FFFF) return int16_t(x / 16 + 0x5000);
    if (x <= 0x3FFFF) return int16_t(x / 32 + 0x6000);
    return 0x7FFF;
  }
  if (x >= -0x3FFF) return int16_t(x);
  if (x >= -0x7FFF) return int16_t(x / 4 - 0x3000);
  if (x >= -0xFFFF) return int16_t(x / 8 - 0x4000);
  if (x >= -0x1FFFF) return int16_t(x / 16 - 0x5000);
  if (x >= -0x3FFFF) return int16_t(x / 32 - 0x5FFF);
  return -0x7FFF;
}

}  // namespace vesk_mixer
