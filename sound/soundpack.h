// The soundpack: the server's "sound" tag names an effect, which is found in a registry or
// loaded on first use from an Ogg Vorbis file and played through a PCM source of the mixer
// (sound/mixer.h). Effect files live in "soundpack" below the configuration directory (kept
// current by the updater thread, client/soundpack_updater.h); the player's own files in
// "soundpack/custom" take precedence, and a "soundpack" below the start-up directory is
// searched before the configuration directory's.
// Layer: sound (foundation, Tremor, libogg).
//
// Names from the server become paths only inside a soundpack directory: a name must be a
// safe relative name and pass the updater's name rule with ".ogg" added
// (foundation/relative_names.h and foundation/update_names.h; so no "..", no control
// character, no "tmp/" or "custom/" at its start), and its file is opened below the
// directory without following links, without waiting, and only when it is a regular file.
// Effect records are never freed (the mixer's sources point at their playout guards); the
// registry holds at most max_effects of them and refuses keys over max_key_length
// characters, so no run of names makes it grow without bound (a record whose file was not
// found, or whose samples were freed, is reused once the registry is full).
// Names that resolve to one file (many names reach one "custom" file) share its one decoded
// copy (sound/decoded_files.h); the limit of copies playing at once stays per effect.
// The decoded copies are held within a total (default_decoded_total): when one more would
// pass it, the copies of the least recently asked effects that do not play are freed, and
// those effects go back to not loaded, to be decoded again when next asked. When the copies
// that play fill the total, the effect just loaded is the one freed and does not play.
// Beyond the total, at most the one effect being loaded is held: the loader thread does
// not start a decode while the total is passed and a result of its own waits for the GUI
// thread.
//
// Threads:
// - GUI thread: parse_audio_tag, get_sound_data, load_from_file, every read or write of an
//   effect in the registry, and the freeing of decoded copies to stay within the total.
// - Loader thread ("sound loader"): decoding takes about one 20 ms tick for the largest
//   effect, so parse_audio_tag hands the first load of an effect to this thread. It works
//   on a record of its own and never touches the registry's effects; the result comes back
//   through the main event queue (foundation/thread.h), which the main-loop pass runs in
//   the GUI thread, and the effect then plays for the tags that asked for it meanwhile. The
//   copy it hands back is pinned (sound/decoded_files.h) until the GUI thread has linked
//   it, so the GUI thread's freeing never takes it from under the result.
// - The registry's mutex guards its list and is never held together with another lock, nor
//   are the decoded-file table's and the loader's (its queue and its results in flight);
//   each effect's playout guard is the mixer's (sound/mixer.h). To free copies, the GUI
//   thread reaps the mixer, lists the registry's effects under its mutex, reads each one's
//   playout count under its guard, and drops a copy under the table's, one after another.
// - The audio thread reads the samples of the copies that play and takes no lock here; a
//   copy whose effects have a playout counted (playing, or finished and not yet reaped) is
//   never freed.
#pragma once

#include <cstdint>

#include "foundation/fixed_string.h"
#include "sound/mixer.h"

enum : int {
  vesk_effect_not_loaded = 0,  // new, or no file was found on the last attempt
  vesk_effect_loading = 1,     // its first load runs on the loader thread
  vesk_effect_loaded = 3,      // from the start-up or the configuration directory's soundpack
  vesk_effect_custom = 5,      // from the "custom" directory
  vesk_effect_failed = 99,     // a file was found but unusable; never tried again
};

// One sound of the soundpack, loaded on first request; the record is never freed, its
// samples may be, under the total.
struct vesk_sound_effect {
  // Decoded 16-bit samples, shared by every effect loaded from the same file; the
  // decoded-file table owns them. Null while not loaded.
  unsigned char* pcm = nullptr;
  int64_t byte_count = 0;
  int32_t channels = 0;          // 1 or 2 once loaded
  char key[1000] = "";           // "soundpack/" + name + ".ogg"
  vesk_sound_effect* next = nullptr;
  int state = vesk_effect_not_loaded;
  vesk_playout_guard guard;      // counts this effect's PCM sources
  int waiting_plays = 0;         // tags that arrived while it was loading
  int64_t last_asked = 0;        // when it was last asked for, in asks since the start
};

namespace vesk_soundpack {

constexpr int max_key_length = 999;
constexpr int max_effects = 4000;
// The decoded size of one effect: 20 s of mono or 10 s of stereo at 44100 Hz.
constexpr int max_decoded_bytes = 1764000;
// What the decoded effects hold together.
constexpr int64_t default_decoded_total = int64_t(256) * 1024 * 1024;
constexpr int fade_ms = 5;
// Copies of one effect that may play at once.
constexpr int max_playouts = 3;

// Appends the soundpack directory, configuration directory + "/soundpack", as a path that
// holds from any working directory; false without a configuration directory.
bool soundpack_directory(vesk_fixed_string& out);

// Handles one "sound" tag: its first word (ended by a space, TAB, LF or the end; a CR
// belongs to it) names the effect; the rest is ignored. Plays the effect unless three
// copies of it already play; an effect not yet tried is loaded on the loader thread and
// plays when it arrives.
void parse_audio_tag(const char* data);

// The effect for a name, loaded here on first use: looked for as
// config/soundpack/custom/<name after its first "/">.ogg, then start/soundpack/<name>.ogg,
// then config/soundpack/<name>.ogg. Null when the name is refused, no file is found (the
// next request looks again), the file was unusable, or the effect is still loading.
vesk_sound_effect* get_sound_data(const char* name);

// The registry's record for a key, created (state not loaded) when there is none; null
// when the key is too long or the registry is full.
vesk_sound_effect* find_or_create_effect(const char* key);

// Tries directory/<name>: 0 when it gives no file to use here (missing, not a regular file,
// reached through a link), 1 when the effect's state has been decided (loaded, with the
// fades applied, or failed). Loaded samples come pinned; the caller unpins them
// (vesk_decoded_files::unpin) once the effect that holds them is in the registry.
int load_from_file(vesk_sound_effect* effect, const char* directory, const char* name);

// Blocks until the loader thread has finished every load handed to it (true), or waits for
// the GUI thread to take its results before it decodes more (false); the results wait on
// the main event queue. For tests.
bool wait_for_loader();

// Sets the total the decoded effects hold (default_decoded_total); for tests, which use
// small files.
void set_decoded_total(int64_t bytes);

// Forgets every effect and every load in flight, as before the first tag, and sets the
// decoded total back to its default: effects that still play are kept aside, never freed.
// Reaps the mixer first. For tests that run many cases in one process.
void reset();

}  // namespace vesk_soundpack
