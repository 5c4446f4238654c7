// The software mixer: any number of sound sources mixed into one stream of stereo 16-bit
// frames at 44100 frames a second, and the generated sounds (click, beep, white noise)
// beside playback of loaded 16-bit PCM.
// Layer: sound (foundation, PortAudio, Tremor, libogg).
//
// Threads:
// - GUI thread: constructs sources (every constructor ends by handing its source to
//   vesk_mixer::add_source) and runs vesk_mixer::reap_sources, which destroys them.
// - Audio thread (the output stream's callback): only vesk_mixer::mix_frame. It moves an
//   exhausted source to the finished list and never allocates, frees or destroys one.
// Locks, always taken in this order, never the other way round:
// 1. the active-list mutex guards the list of sources being played;
// 2. the finished-list mutex guards the list of exhausted sources waiting to be destroyed;
// 3. a playout guard's mutex guards that effect's count of existing PCM sources.
// White noise also takes the process-wide random generator's lock inside mix_frame.
// The GUI thread holds a list mutex only to link or unlink sources, never while it frees
// memory, so the audio thread waits on it for a few instructions at most.
#pragma once

#include <cstdint>
#include <mutex>

// The abstract base of every source. A source belongs to the mixer from the end of its
// constructor on; its creator keeps no pointer to it.
class vesk_sound_source {
public:
  vesk_sound_source() = default;
  vesk_sound_source(const vesk_sound_source&) = delete;
  vesk_sound_source& operator=(const vesk_sound_source&) = delete;

  // Writes one frame. Nonzero: the pair is to be mixed; zero: the source is exhausted and
  // whatever it wrote on this call is ignored.
  virtual int next_sample(int16_t& left, int16_t& right) = 0;
  virtual ~vesk_sound_source() = default;

  vesk_sound_source* next = nullptr;  // next source of the list that holds this one
  int32_t remaining = 0;              // calls left (the generated kinds)
};

// A short filtered-noise click: 351 frames, made by the image buttons.
class vesk_click_source final : public vesk_sound_source {
public:
  vesk_click_source();
  int next_sample(int16_t& left, int16_t& right) override;

  int32_t total = 352;
  int32_t accumulator = 0;
  uint32_t random_state = 689052;
};

// A short triangle-wave beep: 660 frames at about 99 Hz, made by the automap's bump.
class vesk_beep_source final : public vesk_sound_source {
public:
  vesk_beep_source();
  int next_sample(int16_t& left, int16_t& right) override;

  int32_t limit = 8192;
  int32_t step = 74;
  int16_t value = 0;
};

// White noise from the process-wide random generator for a duration in milliseconds
// (clamped to 0 .. the longest count a source can hold).
class vesk_noise_source final : public vesk_sound_source {
public:
  explicit vesk_noise_source(int duration_ms);
  int next_sample(int16_t& left, int16_t& right) override;
};

// The count of a loaded effect's PCM sources that exist (playing, or finished and not yet
// destroyed), which the soundpack uses to limit simultaneous playouts of one effect.
struct vesk_playout_guard {
  std::mutex mutex;
  int32_t playouts = 0;
};

// Playback of little-endian 16-bit PCM that outlives the source (the source never frees
// it). A guard, when given, counts the source from its construction to its destruction.
// A negative byte count, or null bytes, play as an empty buffer.
class vesk_pcm_source_base : public vesk_sound_source {
public:
  ~vesk_pcm_source_base() override;

  int64_t position = 0;    // byte offset of the next sample
  int64_t byte_count = 0;
  const unsigned char* pcm = nullptr;
  vesk_playout_guard* guard = nullptr;

protected:
  vesk_pcm_source_base(const void* bytes, int64_t count, vesk_playout_guard* playout_guard);
};

// One channel, played on both sides; a trailing odd byte is never played.
class vesk_pcm_mono_source final : public vesk_pcm_source_base {
public:
  vesk_pcm_mono_source(const void* bytes, int64_t count, vesk_playout_guard* playout_guard);
  int next_sample(int16_t& left, int16_t& right) override;
};

// Interleaved left and right samples; a trailing part frame is never played.
class vesk_pcm_stereo_source final : public vesk_pcm_source_base {
public:
  vesk_pcm_stereo_source(const void* bytes, int64_t count, vesk_playout_guard* playout_guard);
  int next_sample(int16_t& left, int16_t& right) override;
};

namespace vesk_mixer {

// GUI thread. Pushes the source at the head of the active list, then reaps; while sound is
// off that destroys the new source at once, so a sound started then never plays.
void add_source(vesk_sound_source* source);

// GUI thread. While sound is off, destroys every active source; then, whatever the flag,
// destroys every finished source.
void reap_sources();

// Audio thread, once for every output frame: the sum of every active source's next frame,
// softly clipped. Exhausted sources move to the finished list.
void mix_frame(int16_t& left, int16_t& right);

// Compresses a sum of samples into 16 bits: unchanged up to +-0x3FFF, then four bands of
// falling slope, and +-0x7FFF from +-0x40000 on.
int16_t soft_clip(int32_t sum);

}  // namespace vesk_mixer
