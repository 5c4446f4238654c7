#include "sound/soundpack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/config_dir.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/relative_names.h"
#include "foundation/update_names.h"
#include "foundation/text.h"
#include "foundation/thread.h"
#include "sound/decoded_files.h"
#include "sound/ogg_decoder.h"

namespace {

// Created on first use and never destroyed: the loader thread may still wait on it while
// the process exits.
struct registry_state {
  std::mutex mutex;  // guards head, count and kept
  vesk_sound_effect* head = nullptr;
  int count = 0;
  vesk_sound_effect* kept = nullptr;  // effects still playing at a reset
};

registry_state& registry() {
  static registry_state* state = new registry_state;
  return *state;
}

// A first load handed to the loader thread. The thread fills the scratch record only (its
// samples are the decoded-file table's); the GUI thread moves the result into the target.
struct load_job {
  vesk_sound_effect* target = nullptr;
  vesk_sound_effect scratch;
  std::string name;
  std::string tag_data;  // for the message when nothing can be played
  int generation = 0;
  bool in_flight = false;  // counted in the loader's results in flight
};

struct loader_state {
  std::mutex mutex;  // guards queue, busy, started, in_flight and held_back
  std::condition_variable wake;
  std::condition_variable idle;
  std::deque<load_job*> queue;
  bool busy = false;
  bool started = false;
  int in_flight = 0;  // results handed to the GUI thread and not yet taken
  bool held_back = false;  // waiting for them before the next decode
};

loader_state& loader() {
  static loader_state* state = new loader_state;
  return *state;
}

// Loads handed out before the last reset are dropped when they come back. GUI thread only.
int load_generation = 0;

// What the decoded copies may hold together; read by the loader thread too.
std::atomic<int64_t> decoded_total{vesk_soundpack::default_decoded_total};

// Asks for effects so far, which say how recently each was asked for. GUI thread only.
int64_t asks = 0;

// The configuration directory as a path that holds from any working directory: a relative
// one names a place below the start-up directory.
bool append_config_directory(vesk_fixed_string& out) {
  const char* config = vesk_client_get_config_directory();
  if (!config) return false;
  if (config[0] != '/' && vesk_client_in_config_directory()) {
    out.append(vesk_client_get_startup_directory());
    out.append('/');
  }
  out.append(config);
  return true;
}

// The file name below a soundpack directory for an effect name, when the name may become
// one: it must be a safe relative name and pass the updater's rule with ".ogg" added.
bool file_name_for(const char* name, vesk_fixed_string& file) {
  file.append(name);
  file.append(".ogg");
  const char* reason = "too long";
  if (!file.is_cut() && vesk_relative_name_is_safe(name, &reason) &&
      vesk_update_name_is_allowed(file.text(), &reason))
    return true;
  vesk_log_at_level(2, "vesk_soundpack - refused sound name '%s': %s.\n", name, reason);
  return false;
}

// Opens directory/name for reading below the directory without following links and
// without waiting, and tells which file it is; -1 unless it is a regular file.
int open_below(const char* directory, const char* name, vesk_file_identity* file) {
  const int base = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (base < 0) return -1;
  const char* leaf = nullptr;
  const int parent = vesk_open_parent_directory(base, name, false, &leaf);
  close(base);
  if (parent < 0) return -1;
  const int fd = vesk_open_regular_file(parent, leaf, vesk_links::refuse, O_RDONLY);
  close(parent);
  if (fd < 0) return -1;
  struct stat status;
  if (fstat(fd, &status) != 0) {
    close(fd);
    return -1;
  }
  *file = vesk_file_identity_of(status);
  return fd;
}

// Steps through the three locations for an effect that is not loaded. Returns the effect
// when it is playable, null otherwise (its state then says whether to look again).
vesk_sound_effect* search_locations(vesk_sound_effect* effect, const char* name) {
  vesk_fixed_string custom_file;
  const char* slash = strchr(name, '/');
  custom_file.append(slash ? slash + 1 : name);
  custom_file.append(".ogg");
  vesk_fixed_string own_file;
  own_file.append(name);
  own_file.append(".ogg");

  vesk_fixed_string custom_directory;
  if (vesk_soundpack::soundpack_directory(custom_directory)) {
    custom_directory.append('/');
    custom_directory.append(vesk_update_custom_folder);
  }
  const int custom =
      custom_directory.length() > 0
          ? vesk_soundpack::load_from_file(effect, custom_directory.text(), custom_file.text())
          : 0;
  if (custom == 0) {
    vesk_log_at_level(3,
                      "vesk_soundpack::get_sound_data() - unable to open custom soundpack file "
                      "'%s'.  Falling back to normal locations.\n",
                      effect->key);
  } else if (effect->state == vesk_effect_loaded) {
    effect->state = vesk_effect_custom;
  } else {
    // An unusable custom file is passed over.
    effect->state = vesk_effect_not_loaded;
  }
  if (effect->state == vesk_effect_custom) {
    vesk_log_at_level(3, "vesk_soundpack::get_sound_data() - got custom sound '%s'.\n", name);
    return effect;
  }

  // Without a known start-up directory "/soundpack" would name the root's.
  const char* start = vesk_client_get_startup_directory();
  vesk_fixed_string start_directory(start);
  start_directory.append("/soundpack");
  if (*start && vesk_soundpack::load_from_file(effect, start_directory.text(), own_file.text())) {
    vesk_log_at_level(2, "vesk_soundpack::get_sound_data() - got SVN soundpack file '%s/%s'.\n",
                      start, effect->key);
  } else {
    vesk_log_at_level(2,
                      "vesk_soundpack::get_sound_data() - unable to open SVN soundpack file "
                      "'%s'.  Falling back to normal locations.\n",
                      effect->key);
    vesk_fixed_string config_directory;
    if (!vesk_soundpack::soundpack_directory(config_directory) ||
        !vesk_soundpack::load_from_file(effect, config_directory.text(), own_file.text())) {
      vesk_log_at_level(3, "vesk_soundpack::get_sound_data() - file '%s' not found.\n",
                        effect->key);
      return nullptr;
    }
  }
  if (effect->state == vesk_effect_loaded) {
    vesk_log_at_level(3, "vesk_soundpack::get_sound_data() - loaded sound '%s'.\n", effect->key);
    return effect;
  }
  vesk_log_at_level(3, "vesk_soundpack::get_sound_data() - file '%s' failed decode.\n",
                    effect->key);
  return nullptr;
}

// The registry's effect for a usable name, or null (refused name, key too long, full).
vesk_sound_effect* effect_for(const char* name) {
  vesk_fixed_string file;
  if (!file_name_for(name, file)) return nullptr;
  vesk_fixed_string key("soundpack/");
  key.append(file.text());
  return vesk_soundpack::find_or_create_effect(key.text());
}

void no_sound(const char* tag_data) {
  vesk_log_at_level(1, "vesk_soundpack::parse_audio_tag - no sound available for '%s'\n",
                    tag_data);
}

void asked(vesk_sound_effect* effect) { effect->last_asked = ++asks; }

// GUI thread: while the decoded copies pass the total, frees the copy of the least recently
// asked effects that do not play (a copy that no effect holds first), and those effects go
// back to not loaded. A pinned copy, on its way to an effect, is passed over.
void keep_within_total() {
  const int64_t total = decoded_total.load();
  std::vector<vesk_decoded_files::copy> held = vesk_decoded_files::copies();
  int64_t bytes = 0;
  for (const vesk_decoded_files::copy& c : held) bytes += c.bytes;
  if (bytes <= total) return;
  // Finished copies no longer play.
  vesk_mixer::reap_sources();
  std::vector<vesk_sound_effect*> loaded;
  {
    registry_state& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (vesk_sound_effect* effect = r.head; effect; effect = effect->next)
      if (effect->pcm) loaded.push_back(effect);
  }
  struct copy_use {
    int64_t last_asked = -1;
    bool playing = false;
    std::vector<vesk_sound_effect*> effects;
  };
  std::unordered_map<const unsigned char*, copy_use> uses;
  // The registry's mutex is never held with a guard's.
  for (vesk_sound_effect* effect : loaded) {
    int playouts = 0;
    {
      std::lock_guard<std::mutex> lock(effect->guard.mutex);
      playouts = effect->guard.playouts;
    }
    copy_use& use = uses[effect->pcm];
    use.last_asked = std::max(use.last_asked, effect->last_asked);
    use.playing = use.playing || playouts > 0;
    use.effects.push_back(effect);
  }
  const auto last_asked = [&](const unsigned char* pcm) {
    const auto found = uses.find(pcm);
    return found == uses.end() ? int64_t(-1) : found->second.last_asked;
  };
  std::stable_sort(held.begin(), held.end(),
                   [&](const vesk_decoded_files::copy& a, const vesk_decoded_files::copy& b) {
                     return last_asked(a.pcm) < last_asked(b.pcm);
                   });
  for (const vesk_decoded_files::copy& c : held) {
    if (bytes <= total) break;
    const auto found = uses.find(c.pcm);
    if (found != uses.end() && found->second.playing) continue;
    if (!vesk_decoded_files::drop(c.pcm)) continue;
    bytes -= c.bytes;
    if (found == uses.end()) continue;
    for (vesk_sound_effect* effect : found->second.effects) {
      vesk_log_at_level(3,
                        "vesk_soundpack - freed the decoded samples of '%s', asked least "
                        "recently: the decoded effects hold %lld bytes, at most %lld.\n",
                        effect->key, (long long)bytes, (long long)total);
      effect->pcm = nullptr;
      effect->byte_count = 0;
      effect->channels = 0;
      effect->state = vesk_effect_not_loaded;
    }
  }
}

// GUI thread: an effect whose samples were just linked joins the total; false, with a log
// line, when it was the one freed (the copies that play fill the total).
bool kept_within_total(vesk_sound_effect* effect) {
  vesk_decoded_files::unpin(effect->pcm);
  keep_within_total();
  if (effect->pcm) return true;
  vesk_log_at_level(2,
                    "vesk_soundpack - no room for the decoded samples of '%s': the effects "
                    "that play hold the total of %lld bytes.\n",
                    effect->key, (long long)decoded_total.load());
  return false;
}

// Starts one more copy of a loaded effect unless three already play.
void play(vesk_sound_effect* effect) {
  // Finished copies no longer count.
  vesk_mixer::reap_sources();
  int playouts = 0;
  {
    std::lock_guard<std::mutex> lock(effect->guard.mutex);
    playouts = effect->guard.playouts;
  }
  if (playouts >= vesk_soundpack::max_playouts) {
    vesk_log_at_level(3,
                      "vesk_soundpack::parse_audio_tag() - too many simultaneous playouts of "
                      "'%s'\n",
                      effect->key);
    return;
  }
  // The source hands itself to the mixer, which destroys it after playing.
  if (effect->channels == 1)
    new vesk_pcm_mono_source(effect->pcm, effect->byte_count, &effect->guard);
  else
    new vesk_pcm_stereo_source(effect->pcm, effect->byte_count, &effect->guard);
}

// GUI thread: a load's result moves into its effect, which then plays for every tag that
// waited for it.
void finish_load(void* argument) {
  load_job* job = static_cast<load_job*>(argument);
  if (job->generation != load_generation) {
    delete job;
    return;
  }
  if (job->in_flight) {
    loader_state& l = loader();
    std::lock_guard<std::mutex> lock(l.mutex);
    if (--l.in_flight == 0) l.held_back = false;
    l.wake.notify_all();
  }
  vesk_sound_effect* effect = job->target;
  effect->pcm = job->scratch.pcm;
  effect->byte_count = job->scratch.byte_count;
  effect->channels = job->scratch.channels;
  effect->state = job->scratch.state;
  const int plays = effect->waiting_plays;
  effect->waiting_plays = 0;
  if (effect->pcm && !kept_within_total(effect)) {
    no_sound(job->tag_data.c_str());
  } else if (effect->state == vesk_effect_loaded || effect->state == vesk_effect_custom) {
    for (int i = 0; i < plays; ++i) play(effect);
  } else {
    no_sound(job->tag_data.c_str());
  }
  delete job;
}

void loader_thread(void*) {
  loader_state& l = loader();
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(l.mutex);
      l.wake.wait(lock, [&] { return !l.queue.empty(); });
    }
    // Past the total, the next decode waits for the GUI thread to take the last result,
    // which frees the copies of the effects least recently asked: besides the total, the
    // copies hold at most the one effect being loaded.
    const bool over = vesk_decoded_files::held().bytes > decoded_total.load();
    load_job* job = nullptr;
    {
      std::unique_lock<std::mutex> lock(l.mutex);
      if (over && l.in_flight > 0) {
        l.held_back = true;
        l.idle.notify_all();
        l.wake.wait(lock, [&] { return l.in_flight == 0; });
        l.held_back = false;
      }
      if (l.queue.empty()) continue;  // a reset dropped them
      job = l.queue.front();
      l.queue.pop_front();
      l.busy = true;
      job->in_flight = true;
      ++l.in_flight;
    }
    search_locations(&job->scratch, job->name.c_str());
    vesk_main_event_queue.schedule(new vesk_event_v1(finish_load, job), 0);
    std::lock_guard<std::mutex> lock(l.mutex);
    l.busy = false;
    if (l.queue.empty()) l.idle.notify_all();
  }
}

// Hands the first load of an effect to the loader thread; without one it loads here.
void start_load(vesk_sound_effect* effect, const char* name, const char* tag_data) {
  load_job* job = new load_job;
  job->target = effect;
  safe_strcpy(job->scratch.key, effect->key, sizeof job->scratch.key);
  job->name = name;
  job->tag_data = tag_data;
  job->generation = load_generation;
  effect->state = vesk_effect_loading;
  effect->waiting_plays = 1;
  loader_state& l = loader();
  {
    std::lock_guard<std::mutex> lock(l.mutex);
    if (!l.started) l.started = vesk_thread_create("sound loader", loader_thread, nullptr);
    if (l.started) {
      l.queue.push_back(job);
      l.wake.notify_one();
      return;
    }
  }
  vesk_log_at_level(1, "Error in vesk_soundpack - no loader thread, loading '%s' here.\n",
                    effect->key);
  search_locations(&job->scratch, name);
  finish_load(job);
}

}  // namespace

namespace vesk_soundpack {

bool soundpack_directory(vesk_fixed_string& out) {
  if (!append_config_directory(out)) return false;
  out.append("/soundpack");
  return !out.is_cut();
}

void parse_audio_tag(const char* data) {
  const char* text = data ? data : "";
  vesk_fixed_string name;
  for (const char* p = text; *p && *p != ' ' && *p != '\t' && *p != '\n'; ++p) name.append(*p);
  vesk_sound_effect* effect = effect_for(name.text());
  if (!effect) {
    no_sound(text);
    return;
  }
  asked(effect);
  switch (effect->state) {
    case vesk_effect_custom:
      vesk_log_at_level(3, "vesk_soundpack::get_sound_data() - got custom sound '%s'.\n",
                        name.text());
      play(effect);
      break;
    case vesk_effect_loaded:
      play(effect);
      break;
    case vesk_effect_loading:
      // More copies than may play at once would be refused when it arrives.
      if (effect->waiting_plays < max_playouts) ++effect->waiting_plays;
      break;
    case vesk_effect_not_loaded:
      start_load(effect, name.text(), text);
      break;
    default:
      no_sound(text);
      break;
  }
}

vesk_sound_effect* get_sound_data(const char* name) {
  vesk_sound_effect* effect = effect_for(name ? name : "");
  if (!effect) return nullptr;
  asked(effect);
  switch (effect->state) {
    case vesk_effect_loaded:
      return effect;
    case vesk_effect_custom:
      vesk_log_at_level(3, "vesk_soundpack::get_sound_data() - got custom sound '%s'.\n", name);
      return effect;
    case vesk_effect_not_loaded: {
      vesk_sound_effect* found = search_locations(effect, name);
      return effect->pcm && !kept_within_total(effect) ? nullptr : found;
    }
    default:
      return nullptr;
  }
}

vesk_sound_effect* find_or_create_effect(const char* key) {
  if (!key || strlen(key) > size_t(max_key_length)) {
    vesk_log_at_level(2, "vesk_soundpack::find_or_create_effect() - key too long.\n");
    return nullptr;
  }
  registry_state& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  vesk_sound_effect* reusable = nullptr;
  for (vesk_sound_effect* effect = r.head; effect; effect = effect->next) {
    if (strcmp(effect->key, key) == 0) return effect;
    if (!reusable && effect->state == vesk_effect_not_loaded) reusable = effect;
  }
  if (r.count >= max_effects) {
    // A record whose file was never found holds nothing; it takes the new key.
    if (!reusable) {
      vesk_log_at_level(2, "vesk_soundpack::find_or_create_effect() - registry full, '%s' "
                           "refused.\n",
                        key);
      return nullptr;
    }
    safe_strcpy(reusable->key, key, sizeof reusable->key);
    return reusable;
  }
  vesk_sound_effect* effect = new vesk_sound_effect;
  safe_strcpy(effect->key, key, sizeof effect->key);
  effect->next = r.head;
  r.head = effect;
  ++r.count;
  return effect;
}

int load_from_file(vesk_sound_effect* effect, const char* directory, const char* name) {
  vesk_file_identity file;
  const int fd = open_below(directory, name, &file);
  if (fd < 0) return 0;
  vesk_fixed_string path(directory);
  path.append('/');
  path.append(name);
  vesk_pcm_buffer buffer;
  if (vesk_decoded_files::find(file, &buffer)) {
    close(fd);
    vesk_log_at_level(3,
                      "vesk_soundpack::load_from_file() - '%s' shares the samples already "
                      "decoded from that file.\n",
                      path.text());
    effect->pcm = buffer.pcm;
    effect->byte_count = buffer.byte_count;
    effect->channels = buffer.channels;
    effect->state = vesk_effect_loaded;
    return 1;
  }
  const int result = vesk_ogg_decode_from_descriptor(fd, path.text(), max_decoded_bytes, &buffer);
  if (result == vesk_ogg_cannot_open) {
    vesk_log_at_level(2, "Error in vesk_soundpack::load_from_file() - cannot open '%s'.\n",
                      path.text());
    return 0;
  }
  if (result == vesk_ogg_bad_stream || result == vesk_ogg_too_large) {
    vesk_log_at_level(2,
                      result == vesk_ogg_bad_stream
                          ? "Error in vesk_soundpack::load_from_file() - bad file format for "
                            "'%s'.\n"
                          : "Error in vesk_soundpack::load_from_file() - file '%s' exceeds "
                            "available decode space.\n",
                      path.text());
    effect->state = vesk_effect_failed;
    return 1;
  }
  if (buffer.sample_rate != 44100 || (buffer.channels != 1 && buffer.channels != 2)) {
    if (buffer.sample_rate != 44100)
      vesk_log_at_level(2,
                        "Error in vesk_soundpack::load_from_file() - file '%s' had unusable "
                        "sample rate %d.\n",
                        path.text(), buffer.sample_rate);
    else
      vesk_log_at_level(2,
                        "Error in vesk_soundpack::load_from_file() - file '%s' had unusable "
                        "channel count %d.\n",
                        path.text(), buffer.channels);
    free(buffer.pcm);
    effect->state = vesk_effect_failed;
    return 1;
  }
  vesk_pcm_fade_in(&buffer, fade_ms);
  vesk_pcm_fade_out(&buffer, fade_ms);
  // Another thread may have decoded the same file meanwhile: one copy is kept.
  vesk_pcm_buffer held;
  vesk_decoded_files::hold(file, buffer, &held);
  effect->pcm = held.pcm;
  effect->byte_count = held.byte_count;
  effect->channels = held.channels;
  effect->state = vesk_effect_loaded;
  return 1;
}

bool wait_for_loader() {
  loader_state& l = loader();
  std::unique_lock<std::mutex> lock(l.mutex);
  l.idle.wait(lock, [&] { return !l.busy && (l.queue.empty() || l.held_back); });
  return l.queue.empty();
}

void set_decoded_total(int64_t bytes) { decoded_total = bytes; }

void reset() {
  {
    loader_state& l = loader();
    std::lock_guard<std::mutex> lock(l.mutex);
    for (load_job* job : l.queue) delete job;
    l.queue.clear();
    l.in_flight = 0;
    l.wake.notify_all();
  }
  wait_for_loader();
  ++load_generation;
  decoded_total = default_decoded_total;
  vesk_mixer::reap_sources();
  registry_state& r = registry();
  vesk_sound_effect* effects = nullptr;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    effects = r.head;
    r.head = nullptr;
    r.count = 0;
  }
  // The registry's mutex is never held with a guard's.
  vesk_sound_effect* still_playing = nullptr;
  std::vector<const unsigned char*> samples_in_use;
  while (vesk_sound_effect* effect = effects) {
    effects = effect->next;
    int playouts = 0;
    {
      std::lock_guard<std::mutex> guard_lock(effect->guard.mutex);
      playouts = effect->guard.playouts;
    }
    if (playouts > 0) {
      effect->next = still_playing;
      still_playing = effect;
      samples_in_use.push_back(effect->pcm);
    } else {
      delete effect;
    }
  }
  vesk_decoded_files::forget_all_except(samples_in_use);
  std::lock_guard<std::mutex> lock(r.mutex);
  while (vesk_sound_effect* effect = still_playing) {
    still_playing = effect->next;
    effect->next = r.kept;
    r.kept = effect;
  }
}

}  // namespace vesk_soundpack
