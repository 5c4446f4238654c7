// The soundpack against real files in a configuration directory and a start-up directory
// of the test's own: the order of the three locations, files that cannot be used, hostile
// names and planted links, the bounds of the registry, one decoded copy per file, and the
// "sound" tag with its loader thread and the limit of three copies, with frames pulled from
// the mixer by hand.
#include "sound/soundpack.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "foundation/config_dir.h"
#include "foundation/log.h"
#include "foundation/logfile.h"
#include "foundation/thread.h"
#include "sound/audio_output.h"
#include "sound/decoded_files.h"
#include "sound/ogg_decoder.h"
#include "tests/sound/mixed_frames.h"
#include "tests/support/ogg_files.h"
#include "tests/support/test_support.h"

namespace {

using test_support::tone;
using test_support::write_ogg;

class Soundpack : public mixed_frames::mixing_test {
protected:
  void SetUp() override {
    setenv("HOME", home.path().c_str(), 1);
    ASSERT_EQ(chdir(start.path().c_str()), 0);
    ASSERT_TRUE(vesk_client_set_up_config_directory("Quendris"));
    ASSERT_TRUE(vesk_client_cd_to_config_directory());
    config = home.file(".Quendris");
    vesk_debug_level = 3;
  }
  // An effect file of `frames` frames at a place below the configuration directory
  // ("config/...") or the start-up directory ("start/...").
  std::string place(const std::string& where, size_t frames, int channels = 1,
                    int rate = 44100) {
    const std::string path = full(where);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    EXPECT_TRUE(write_ogg(path, tone(frames, channels), channels, rate)) << path;
    return path;
  }
  std::string full(const std::string& where) {
    if (where.rfind("config/", 0) == 0) return config + where.substr(6);
    return start.path() + where.substr(5);
  }

  test_support::temp_dir home;
  test_support::temp_dir start;
  test_support::log_capture log;
  std::string config;
};

TEST_F(Soundpack, CustomThenStartUpThenConfigurationDirectory) {
  place("config/soundpack/custom/creak.ogg", 1000);
  place("start/soundpack/door/creak.ogg", 2000);
  place("config/soundpack/door/creak.ogg", 3000);

  vesk_sound_effect* effect = vesk_soundpack::get_sound_data("door/creak");
  ASSERT_NE(effect, nullptr) << log.text();
  EXPECT_EQ(effect->byte_count, 2000);
  EXPECT_EQ(effect->state, vesk_effect_custom);
  EXPECT_STREQ(effect->key, "soundpack/door/creak.ogg");
  EXPECT_NE(log.text().find("got custom sound 'door/creak'."), std::string::npos);
  // The fades reach both ends.
  EXPECT_EQ(effect->pcm[0] | effect->pcm[1] << 8, 0);
  EXPECT_EQ(effect->pcm[1998] | effect->pcm[1999] << 8, 0);
  // Found again without looking.
  EXPECT_EQ(vesk_soundpack::get_sound_data("door/creak"), effect);

  vesk_soundpack::reset();
  unlink(full("config/soundpack/custom/creak.ogg").c_str());
  effect = vesk_soundpack::get_sound_data("door/creak");
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->byte_count, 4000);
  EXPECT_EQ(effect->state, vesk_effect_loaded);
  EXPECT_NE(log.text().find("got SVN soundpack file '" + start.path() +
                            "/soundpack/door/creak.ogg'."),
            std::string::npos)
      << log.text();

  vesk_soundpack::reset();
  unlink(full("start/soundpack/door/creak.ogg").c_str());
  effect = vesk_soundpack::get_sound_data("door/creak");
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->byte_count, 6000);
  EXPECT_NE(log.text().find("loaded sound 'soundpack/door/creak.ogg'."), std::string::npos);
}

TEST_F(Soundpack, ACustomFileThatCannotBeUsedIsPassedOver) {
  std::filesystem::create_directories(config + "/soundpack/custom");
  test_support::write_file(config + "/soundpack/custom/bell.ogg", "not a sound");
  place("config/soundpack/bell.ogg", 500, 2);
  vesk_sound_effect* effect = vesk_soundpack::get_sound_data("bell");
  ASSERT_NE(effect, nullptr) << log.text();
  EXPECT_EQ(effect->state, vesk_effect_loaded);
  EXPECT_EQ(effect->channels, 2);
  EXPECT_EQ(effect->byte_count, 2000);
}

TEST_F(Soundpack, UnusableFilesFailForGoodAndAreNotReadAgain) {
  place("config/soundpack/fast.ogg", 1000, 1, 48000);
  place("config/soundpack/wide.ogg", 1000, 3);
  place("start/soundpack/long.ogg", 882001);
  test_support::write_file(config + "/soundpack/text.ogg", "plain text\n");
  const std::string good = test_support::read_file(place("config/soundpack/good.ogg", 20000));
  test_support::write_file(config + "/soundpack/cut.ogg", good.substr(0, 1500));
  ASSERT_TRUE(test_support::write_chained_ogg(config + "/soundpack/chain.ogg",
                                              {{4410, 1, 44100}, {800, 2, 8000}}));
  const std::pair<const char*, const char*> cases[] = {
      {"fast", "had unusable sample rate 48000."},
      {"wide", "had unusable channel count 3."},
      {"long", "exceeds available decode space."},
      {"text", "bad file format for '"},
      {"cut", "bad file format for '"},
      {"chain", "chains streams of different formats: link 2 has 8000 Hz and 2 channels"},
  };
  for (const auto& c : cases) {
    const size_t before = log.text().size();
    EXPECT_EQ(vesk_soundpack::get_sound_data(c.first), nullptr) << c.first;
    EXPECT_NE(log.text().find(c.second, before), std::string::npos) << c.first << log.text();
    EXPECT_NE(log.text().find("failed decode.", before), std::string::npos) << c.first;
    vesk_sound_effect* effect =
        vesk_soundpack::find_or_create_effect(("soundpack/" + std::string(c.first) + ".ogg").c_str());
    EXPECT_EQ(effect->state, vesk_effect_failed) << c.first;
    EXPECT_EQ(effect->pcm, nullptr) << c.first;
  }
  // No samples of a refused file are kept.
  EXPECT_EQ(vesk_decoded_files::held().files, 0);
  // A good file in the same place later changes nothing, and nothing is opened for it.
  test_support::write_file(config + "/soundpack/text.ogg", good);
  const size_t before = log.text().size();
  EXPECT_EQ(vesk_soundpack::get_sound_data("text"), nullptr);
  EXPECT_EQ(log.text().substr(before), "");
}

TEST_F(Soundpack, AMissingEffectIsLookedForAgainOnTheNextRequest) {
  EXPECT_EQ(vesk_soundpack::get_sound_data("later"), nullptr);
  EXPECT_NE(log.text().find("file 'soundpack/later.ogg' not found."), std::string::npos);
  vesk_sound_effect* record = vesk_soundpack::find_or_create_effect("soundpack/later.ogg");
  EXPECT_EQ(record->state, vesk_effect_not_loaded);
  place("config/soundpack/later.ogg", 100);
  EXPECT_EQ(vesk_soundpack::get_sound_data("later"), record);
  EXPECT_EQ(record->state, vesk_effect_loaded);
}

TEST_F(Soundpack, NamesStayInsideTheSoundpackAndLinksAreNotFollowed) {
  // Targets that the names below would reach if they became paths as they stand.
  place("config/escape.ogg", 100);
  place("config/soundpack/custom/creak.ogg", 100);
  place("config/soundpack/tmp/update.ogg", 100);
  const std::string outside = place("config/outside/x.ogg", 100);
  std::filesystem::create_directories(config + "/soundpack");
  symlink(outside.c_str(), (config + "/soundpack/link.ogg").c_str());
  symlink((config + "/outside").c_str(), (config + "/soundpack/dir").c_str());
  mkfifo((config + "/soundpack/pipe.ogg").c_str(), 0600);
  place("config/soundpack/bell.ogg", 100);

  const char* const refused[] = {"../escape", "/etc/passwd", "door/../../escape", "a\\b",
                                 "bell\r", "", ".", "a//b", "tmp/update", "custom/creak",
                                 "link", "dir/x", "pipe"};
  for (const char* name : refused) {
    EXPECT_EQ(vesk_soundpack::get_sound_data(name), nullptr) << name;
  }
  EXPECT_EQ(log.text().find("loaded sound"), std::string::npos) << log.text();
  EXPECT_NE(log.text().find("refused sound name '../escape': a \".\" or \"..\" component."),
            std::string::npos)
      << log.text();
  // A name the rule takes still plays.
  EXPECT_NE(vesk_soundpack::get_sound_data("bell"), nullptr);
}

TEST_F(Soundpack, TheRegistryIsBounded) {
  const std::string longest = "soundpack/" + std::string(985, 'n') + ".ogg";
  ASSERT_EQ(longest.size(), 999u);
  vesk_sound_effect* kept = vesk_soundpack::find_or_create_effect(longest.c_str());
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(vesk_soundpack::find_or_create_effect(longest.c_str()), kept);
  // One character more is refused outright, not stored cut (which would never be found).
  const std::string over = "soundpack/" + std::string(986, 'n') + ".ogg";
  EXPECT_EQ(vesk_soundpack::find_or_create_effect(over.c_str()), nullptr);
  EXPECT_EQ(vesk_soundpack::get_sound_data(std::string(986, 'n').c_str()), nullptr);

  // Full: a record whose file was never found takes the next new key.
  std::vector<vesk_sound_effect*> records{kept};
  for (int i = 1; i < vesk_soundpack::max_effects; ++i)
    records.push_back(vesk_soundpack::find_or_create_effect(("k" + std::to_string(i)).c_str()));
  vesk_sound_effect* reused = vesk_soundpack::find_or_create_effect("one more");
  ASSERT_NE(reused, nullptr);
  EXPECT_STREQ(reused->key, "one more");
  EXPECT_NE(std::find(records.begin(), records.end(), reused), records.end());
  // With every record loaded or failed there is no room.
  for (vesk_sound_effect* r : records) r->state = vesk_effect_failed;
  EXPECT_EQ(vesk_soundpack::find_or_create_effect("no room"), nullptr);
  EXPECT_NE(log.text().find("registry full, 'no room' refused."), std::string::npos);
  EXPECT_EQ(vesk_soundpack::find_or_create_effect("k7"), records[7]);
}

using mixed_frames::frame;
using mixed_frames::pull;

// The loads handed to the loader thread come back through the main event queue; past the
// decoded total the loader waits for them to be taken before it decodes more.
void finish_loads() {
  while (!vesk_soundpack::wait_for_loader()) vesk_main_event_queue.run_due_events();
  vesk_main_event_queue.run_due_events();
}

int playouts(const char* key) {
  vesk_sound_effect* effect = vesk_soundpack::find_or_create_effect(key);
  std::lock_guard<std::mutex> lock(effect->guard.mutex);
  return effect->guard.playouts;
}

TEST_F(Soundpack, TagsLoadOnTheLoaderThreadAndPlayAtMostThreeCopies) {
  audio_sound_enabled = 1;  // sources stay until the frames are pulled
  place("config/soundpack/door/creak.ogg", 1000);
  vesk_soundpack::parse_audio_tag("door/creak slowly");
  vesk_sound_effect* effect = vesk_soundpack::find_or_create_effect("soundpack/door/creak.ogg");
  // A second tag while it loads waits for it too.
  vesk_soundpack::parse_audio_tag("door/creak\tagain");
  finish_loads();
  ASSERT_EQ(effect->state, vesk_effect_loaded) << log.text();
  EXPECT_EQ(playouts(effect->key), 2);
  vesk_soundpack::parse_audio_tag("door/creak\n");
  EXPECT_EQ(playouts(effect->key), 3);
  const size_t before = log.text().size();
  vesk_soundpack::parse_audio_tag("door/creak");
  EXPECT_EQ(playouts(effect->key), 3);
  EXPECT_NE(log.text().find("too many simultaneous playouts of 'soundpack/door/creak.ogg'",
                            before),
            std::string::npos);

  // The three copies play the effect's samples together, then end.
  std::vector<frame> frames = pull(1001);
  for (size_t i = 0; i < 1000; ++i) {
    const int16_t s = int16_t(effect->pcm[2 * i] | effect->pcm[2 * i + 1] << 8);
    ASSERT_EQ(frames[i], frame(vesk_mixer::soft_clip(3 * s), vesk_mixer::soft_clip(3 * s))) << i;
  }
  EXPECT_EQ(frames[1000], frame(0, 0));
  // Finished copies count until the next tag reaps them.
  EXPECT_EQ(playouts(effect->key), 3);
  vesk_soundpack::parse_audio_tag("door/creak");
  EXPECT_EQ(playouts(effect->key), 1);
}

// An effect whose file runs on past its stream (zeros up to the 16 MiB the updater may
// fetch) costs the loader one read of the file, so the effect asked after it follows at
// once: the reads while both load return at most twice the two files' length.
TEST_F(Soundpack, AFileWithALongTailHoldsUpNoLaterEffect) {
  audio_sound_enabled = 1;
  const size_t length = 16 * 1024 * 1024;
  const std::string tailed = place("config/soundpack/tailed.ogg", 44100);
  std::string bytes = test_support::read_file(tailed);
  bytes.resize(length, '\0');
  test_support::write_file(tailed, bytes);
  const std::string next = place("config/soundpack/next.ogg", 4410);
  const int64_t files = int64_t(length + test_support::read_file(next).size());
  const int64_t before = test_support::bytes_read_by_process();
  ASSERT_GE(before, 0);
  vesk_soundpack::parse_audio_tag("tailed");
  vesk_soundpack::parse_audio_tag("next");
  finish_loads();
  EXPECT_LE(test_support::bytes_read_by_process() - before, 2 * files);
  vesk_sound_effect* effect = vesk_soundpack::find_or_create_effect("soundpack/tailed.ogg");
  ASSERT_EQ(effect->state, vesk_effect_loaded) << log.text();
  EXPECT_EQ(effect->byte_count, 88200);
  EXPECT_EQ(playouts("soundpack/tailed.ogg"), 1);
  EXPECT_EQ(playouts("soundpack/next.ogg"), 1);
}

TEST_F(Soundpack, NamesThatResolveToOneFileShareOneDecodedCopy) {
  audio_sound_enabled = 1;
  const std::string bell = place("config/soundpack/custom/bell.ogg", 1000);
  std::filesystem::create_directories(config + "/soundpack");
  ASSERT_EQ(link(bell.c_str(), (config + "/soundpack/alias.ogg").c_str()), 0);
  place("config/soundpack/other.ogg", 1500);

  // Two hundred names reach the one custom file, on the loader thread.
  for (int i = 0; i < 200; ++i)
    vesk_soundpack::parse_audio_tag(("n" + std::to_string(i) + "/bell").c_str());
  finish_loads();
  vesk_sound_effect* first = vesk_soundpack::find_or_create_effect("soundpack/n0/bell.ogg");
  ASSERT_EQ(first->state, vesk_effect_custom) << log.text();
  for (int i = 0; i < 200; ++i) {
    const std::string key = "soundpack/n" + std::to_string(i) + "/bell.ogg";
    vesk_sound_effect* effect = vesk_soundpack::find_or_create_effect(key.c_str());
    ASSERT_EQ(effect->pcm, first->pcm) << key;
    ASSERT_EQ(effect->byte_count, 2000) << key;
    ASSERT_EQ(playouts(key.c_str()), 1) << key;
  }
  // A hard link from another location is the same file too; the GUI thread's path shares.
  vesk_sound_effect* alias = vesk_soundpack::get_sound_data("alias");
  ASSERT_NE(alias, nullptr) << log.text();
  EXPECT_EQ(alias->pcm, first->pcm);
  EXPECT_EQ(vesk_decoded_files::held().files, 1);
  EXPECT_EQ(vesk_decoded_files::held().bytes, 2000);

  // Another file has its own copy, and so has a file replaced under the same name.
  vesk_sound_effect* other = vesk_soundpack::get_sound_data("other");
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other->pcm, first->pcm);
  const std::string replacement = place("config/soundpack/custom/new.ogg", 700);
  ASSERT_EQ(rename(replacement.c_str(), bell.c_str()), 0);
  vesk_sound_effect* later = vesk_soundpack::get_sound_data("later/bell");
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(later->byte_count, 1400);
  EXPECT_EQ(first->byte_count, 2000);
  EXPECT_EQ(vesk_decoded_files::held().files, 3);
  EXPECT_EQ(vesk_decoded_files::held().bytes, 2000 + 3000 + 1400);

  // The limit of three copies at once stays with each name.
  vesk_soundpack::parse_audio_tag("n0/bell");
  vesk_soundpack::parse_audio_tag("n0/bell");
  vesk_soundpack::parse_audio_tag("n0/bell");
  EXPECT_EQ(playouts("soundpack/n0/bell.ogg"), 3);
  vesk_soundpack::parse_audio_tag("n1/bell");
  EXPECT_EQ(playouts("soundpack/n1/bell.ogg"), 2);

  // A reset forgets the copies, but one that still plays keeps its samples to the end.
  pull(1001);
  vesk_soundpack::parse_audio_tag("n5/bell");
  EXPECT_EQ(playouts("soundpack/n5/bell.ogg"), 1);
  const std::vector<unsigned char> samples(first->pcm, first->pcm + 2000);
  vesk_soundpack::reset();
  EXPECT_EQ(vesk_decoded_files::held().files, 0);
  const std::vector<frame> frames = pull(1001);
  for (size_t i = 0; i < 1000; ++i) {
    const int16_t s = int16_t(samples[2 * i] | samples[2 * i + 1] << 8);
    ASSERT_EQ(frames[i], frame(vesk_mixer::soft_clip(s), vesk_mixer::soft_clip(s))) << i;
  }
  EXPECT_EQ(frames[1000], frame(0, 0));
}

// The names of the effects whose samples are decoded, in order.
std::string decoded(const std::vector<std::string>& names) {
  std::string held;
  for (const std::string& name : names) {
    vesk_sound_effect* effect = vesk_soundpack::find_or_create_effect(
        ("soundpack/" + name + ".ogg").c_str());
    if (effect->pcm && effect->state == vesk_effect_loaded) held += name;
  }
  return held;
}

// The decoded effects stay within their total: past it the samples of the effect least
// recently asked for that does not play go first, and that effect is decoded again when it
// is next asked for. When the effects that play fill the total, the one just loaded does
// not play. Four effects of 2000 decoded bytes, under a total of three.
TEST_F(Soundpack, TheDecodedEffectsStayWithinTheirTotal) {
  audio_sound_enabled = 1;
  const std::vector<std::string> names = {"a", "b", "c", "d"};
  for (const std::string& name : names) place("config/soundpack/" + name + ".ogg", 1000);
  vesk_soundpack::set_decoded_total(6000);
  enum action { ask, tag, end };  // get_sound_data; a "sound" tag; the copies playing end
  const struct {
    action what;
    const char* name;
    const char* decoded;
  } steps[] = {
      {ask, "a", "a"},
      {ask, "b", "ab"},
      {ask, "c", "abc"},
      {ask, "a", "abc"},
      {ask, "d", "acd"},  // frees b, asked least recently
      {tag, "c", "acd"},  // c plays
      {ask, "b", "bcd"},  // frees a
      {ask, "a", "abc"},  // frees d
      {ask, "d", "acd"},  // frees b: c, asked before it, plays
      {end, "", "acd"},
      {ask, "b", "abd"},  // frees c, which no longer plays
      {tag, "a", "abd"},
      {tag, "b", "abd"},
      {tag, "d", "abd"},
      {tag, "c", "abd"},  // the others play: c is freed again and does not play
      {end, "", "abd"},
      {tag, "c", "bcd"},  // frees a
  };
  for (const auto& step : steps) {
    const std::string label =
        std::string(step.what == ask ? "ask " : step.what == tag ? "tag " : "end ") + step.name;
    if (step.what == end) {
      pull(1001);
    } else if (step.what == ask) {
      EXPECT_NE(vesk_soundpack::get_sound_data(step.name), nullptr) << label << log.text();
    } else {
      vesk_soundpack::parse_audio_tag(step.name);
      finish_loads();
    }
    EXPECT_EQ(decoded(names), step.decoded) << label;
    EXPECT_LE(vesk_decoded_files::held().bytes, 6000) << label;
  }
  EXPECT_NE(log.text().find("no room for the decoded samples of 'soundpack/c.ogg': the effects "
                            "that play hold the total of 6000 bytes."),
            std::string::npos)
      << log.text();
  EXPECT_NE(log.text().find("no sound available for 'c'"), std::string::npos);
  EXPECT_EQ(playouts("soundpack/c.ogg"), 1);
  // An effect freed and decoded again plays its samples as before.
  vesk_sound_effect* effect = vesk_soundpack::find_or_create_effect("soundpack/c.ogg");
  EXPECT_EQ(effect->byte_count, 2000);
  EXPECT_EQ(effect->pcm[0] | effect->pcm[1] << 8, 0);
}

// The loader decodes no further while the copies pass the total and a result of its own
// waits for the GUI thread: ten effects asked at once hold at most the total and one more.
TEST_F(Soundpack, TheLoaderWaitsForTheGuiThreadPastTheTotal) {
  std::vector<std::string> names;
  for (int i = 0; i < 10; ++i) {
    names.push_back("e" + std::to_string(i));
    place("config/soundpack/" + names.back() + ".ogg", 1000);
  }
  vesk_soundpack::set_decoded_total(6000);
  // Sound off: the effects load but never play, so any may be freed.
  for (const std::string& name : names) vesk_soundpack::parse_audio_tag(name.c_str());
  int waits = 0;
  while (!vesk_soundpack::wait_for_loader()) {
    ++waits;
    EXPECT_LE(vesk_decoded_files::held().bytes, 6000 + 2000);
    vesk_main_event_queue.run_due_events();
  }
  vesk_main_event_queue.run_due_events();
  EXPECT_GT(waits, 0);
  EXPECT_EQ(decoded(names), "e7e8e9");
  EXPECT_EQ(vesk_decoded_files::held().bytes, 6000);
}

TEST_F(Soundpack, ATagForAMissingOrRefusedNameSaysSoAndLooksAgainNextTime) {
  audio_sound_enabled = 1;
  vesk_soundpack::parse_audio_tag("gone and more");
  finish_loads();
  EXPECT_NE(log.text().find("vesk_soundpack::parse_audio_tag - no sound available for 'gone and "
                            "more'\n"),
            std::string::npos)
      << log.text();
  place("config/soundpack/gone.ogg", 300, 2);
  vesk_soundpack::parse_audio_tag("gone");
  finish_loads();
  EXPECT_EQ(playouts("soundpack/gone.ogg"), 1);
  // Stereo: left and right come from their own samples.
  vesk_sound_effect* effect = vesk_soundpack::find_or_create_effect("soundpack/gone.ogg");
  const std::vector<frame> frames = pull(300);
  for (size_t i = 0; i < 300; ++i) {
    const int16_t l = int16_t(effect->pcm[4 * i] | effect->pcm[4 * i + 1] << 8);
    const int16_t r = int16_t(effect->pcm[4 * i + 2] | effect->pcm[4 * i + 3] << 8);
    ASSERT_EQ(frames[i], frame(l, r)) << i;
  }

  const size_t before = log.text().size();
  vesk_soundpack::parse_audio_tag("../gone");
  vesk_soundpack::parse_audio_tag(nullptr);
  EXPECT_NE(log.text().find("no sound available for '../gone'", before), std::string::npos);
  EXPECT_NE(log.text().find("no sound available for ''", before), std::string::npos);
}

// A server that sends refused names without end costs the disk no more than the logfile's
// bound: the logfile and its one previous file, and the newest refusal is still there.
TEST_F(Soundpack, AFloodOfRefusedNamesStaysWithinTheLogfileBound) {
  audio_sound_enabled = 1;
  constexpr long long limit = 64 * 1024;
  const std::string path = log.path();
  vesk_client_debug_logfile_close();
  vesk_client_set_debug_logfile_size_limit(limit);
  vesk_client_set_debug_logfile_name(path.c_str());
  const std::string padding(4000, 'p');
  for (int i = 0; i < 2000; ++i)
    vesk_soundpack::parse_audio_tag(("../" + std::to_string(i) + padding).c_str());
  for (int i = 0; i < 2000; ++i) vesk_soundpack::parse_audio_tag("/etc/passwd");
  vesk_client_debug_logfile_close();
  const std::string current = test_support::read_file(path);
  const std::string previous = test_support::read_file(path + ".old");
  EXPECT_LE((long long)current.size(), limit);
  EXPECT_LE((long long)previous.size(), limit);
  const std::string kept = previous + current;
  EXPECT_NE(kept.find("no sound available for '../1999" + padding + "'\n"), std::string::npos);
  // A refusal and its "no sound" line in turn, each written twice, then counted.
  EXPECT_NE(kept.find("(repeated 1998 more times: vesk_soundpack - refused sound name "
                      "'/etc/passwd': an absolute name.)\n"),
            std::string::npos)
      << current;
  EXPECT_NE(kept.find("(repeated 1998 more times: vesk_soundpack::parse_audio_tag - no sound "
                      "available for '/etc/passwd')\n"),
            std::string::npos);
}

TEST_F(Soundpack, AResetDropsLoadsStillInFlight) {
  audio_sound_enabled = 1;
  place("config/soundpack/bell.ogg", 100);
  vesk_soundpack::parse_audio_tag("bell");
  vesk_soundpack::wait_for_loader();
  vesk_soundpack::reset();
  vesk_main_event_queue.run_due_events();  // the old result goes without a trace
  vesk_sound_effect* fresh = vesk_soundpack::find_or_create_effect("soundpack/bell.ogg");
  EXPECT_EQ(fresh->state, vesk_effect_not_loaded);
  EXPECT_EQ(playouts("soundpack/bell.ogg"), 0);
}

}  // namespace
