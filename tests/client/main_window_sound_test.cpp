// The main window and the audio output: the system audio option starts the stream at
// boot and from the menu's setter, the exit closes it, and without a device the client
// runs silent with the option off. The null device's capture holds what the mixer made:
// the generated sounds, and soundpack effects asked for by "//soundtest" and by the local
// game server's "sound" tag.
#include <unistd.h>
#include <wx/app.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "client/config.h"
#include "client/main_window.h"
#include "foundation/config_dir.h"
#include "foundation/log.h"
#include "net/tls.h"
#include "sound/audio_output.h"
#include "sound/mixer.h"
#include "sound/ogg_decoder.h"
#include "sound/soundpack.h"
#include "tests/sound/reference_sounds.h"
#include "tests/support/audio_capture.h"
#include "tests/support/game_server_process.h"
#include "tests/support/gui_environment.h"
#include "tests/support/main_window_view.h"
#include "tests/support/ogg_files.h"
#include "tests/support/test_support.h"

namespace {

// A test HOME for ALSA's configuration, the debug log at level 2 and the audio option on
// before the window is built.
class window_sound_fixture : public ::testing::Test {
protected:
  void SetUp() override {
    // Windows of earlier cases go first: they would take the option's changes.
    gui_test::pump_events_until([] { return false; }, 50);
    const char* home_before = getenv("HOME");
    old_home = home_before ? home_before : "";
    setenv("HOME", home.path().c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    vesk_debug_level = 2;
    OConfig::setup_default_config(nullptr);
    OConfig::set_listener(nullptr);
    OConfig::SetSystemAudio(1);
    // The configuration directory, whose soundpack the effects come from.
    ASSERT_TRUE(vesk_client_set_up_config_directory("Quendris"));
    ASSERT_TRUE(vesk_client_cd_to_config_directory());
    soundpack = home.file(".Quendris/soundpack");
  }
  void TearDown() override {
    if (audio_sound_enabled) stop_audio();  // after the exit's release as well
    setenv("HOME", old_home.c_str(), 1);
  }

  // An effect file of `frames` mono frames below the soundpack, and the frames the capture
  // should hold once it plays: its decoded samples with the soundpack's fades, from the
  // first that is not silence, then ten silent ones.
  std::vector<test_support::audio_frame> place_effect(const std::string& name, size_t frames) {
    const std::string path = soundpack + "/" + name + ".ogg";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    EXPECT_TRUE(test_support::write_ogg(path, test_support::tone(frames, 1), 1));
    vesk_pcm_buffer decoded;
    EXPECT_EQ(vesk_ogg_decode_from_file_to_memory(path.c_str(), 1764000, &decoded), 0);
    vesk_pcm_fade_in(&decoded, 5);
    vesk_pcm_fade_out(&decoded, 5);
    std::vector<int16_t> samples;
    for (int64_t i = 0; i + 1 < decoded.byte_count; i += 2) {
      const int16_t s = int16_t(decoded.pcm[i] | decoded.pcm[i + 1] << 8);
      if (!samples.empty() || s != 0) samples.push_back(s);
    }
    free(decoded.pcm);
    return test_support::both_channels(samples, 10);
  }

  // Pumps the window's events until the effect has been loaded, which starts its first
  // playout.
  static bool loaded(const std::string& key) {
    return gui_test::pump_events_until(
        [&] {
          vesk_soundpack::wait_for_loader();
          return vesk_soundpack::find_or_create_effect(key.c_str())->state == vesk_effect_loaded;
        },
        test_support::event_bound_ms);
  }

  test_support::temp_dir home;
  test_support::log_capture log;
  std::string old_home;
  std::string soundpack;
};

TEST_F(window_sound_fixture, WithoutAnOutputDeviceTheBootSwitchesSoundOff) {
  if (access("/dev/snd", F_OK) == 0) GTEST_SKIP() << "this machine has a sound device";
  vesk_mw* window = gui_test::show_main_window();
  EXPECT_NE(log.text().find("Error in start_audio_internal() - no device available.\n"
                            "Warning in vesk_mw::delayed_initialization() - unable to open "
                            "audio path.  Disabling in config.\n"),
            std::string::npos)
      << log.text();
  EXPECT_EQ(OConfig::get_system_audio(), 0);
  EXPECT_EQ(audio_sound_enabled, 0);
  window->Destroy();
}

// Counts the frames the audio thread takes from it; never ends.
class endless_source final : public vesk_sound_source {
public:
  explicit endless_source(std::atomic<long>* taken) : taken(taken) { vesk_mixer::add_source(this); }
  int next_sample(int16_t& left, int16_t& right) override {
    ++*taken;
    left = right = 0;
    return 1;
  }

private:
  std::atomic<long>* taken;
};

TEST_F(window_sound_fixture, SoundPlaysFromTheBootUntilTheExit) {
  test_support::write_null_device_config(home.path());
  test_support::audio_capture capture(home.path());
  vesk_mw* window = gui_test::show_main_window();
  ASSERT_EQ(OConfig::get_system_audio(), 1) << log.text();
  EXPECT_EQ(audio_sound_enabled, 1);

  // A button's click, as the mixer made it.
  capture.expect(351 + 10);
  new vesk_click_source;
  EXPECT_EQ(capture.recorded(), test_support::both_channels(reference_sounds::click(), 10));

  // The menu's setter stops the output and starts it again.
  OConfig::SetSystemAudio(0);
  EXPECT_EQ(audio_sound_enabled, 0);
  OConfig::SetSystemAudio(1);
  EXPECT_EQ(audio_sound_enabled, 1);
  EXPECT_EQ(OConfig::get_system_audio(), 1) << log.text();
  capture.expect(660 + 10);
  new vesk_beep_source;
  EXPECT_EQ(capture.recorded(), test_support::both_channels(reference_sounds::beep(), 10));

  // "//soundtest" goes the way of the server's "sound" tag: the effect is loaded and plays.
  const std::vector<test_support::audio_frame> door = place_effect("door", 3000);
  capture.expect(door.size());
  window->commands.process_command("//soundtest door", 1);
  ASSERT_TRUE(loaded("soundpack/door.ogg")) << log.text();
  EXPECT_EQ(capture.recorded(), door);

  // The tick that carries out the exit closes the stream: once it returns, no callback
  // runs any more.
  std::atomic<long> taken{0};
  new endless_source(&taken);
  // The stream takes the source on its next callback; the exit must find it playing.
  ASSERT_TRUE(test_support::repeat_until([&] { return taken > 0; }));
  bool destroyed = false;
  window->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& event) {
    if (event.GetEventObject() == window) destroyed = true;
    event.Skip();
  });
  window->system_shutdown_handler();
  while (window->exit_countdown > 1) window->tick();
  EXPECT_GT(taken, 0);
  EXPECT_FALSE(audio_stream_open());  // closed: no callback runs any more
  // Delete the window now: a tick of its own timer after the exit would end the process.
  wxTheApp->ProcessIdle();
  EXPECT_TRUE(destroyed);
}

// End to end: the local game server's "sound" tag crosses the packet link, the parser and
// the tag router to the soundpack, and the capture holds the effect.
TEST_F(window_sound_fixture, TheServersSoundTagPlaysTheEffect) {
  test_support::temp_dir certs;
  ASSERT_TRUE(test_support::make_test_certificates(certs.path()));
  setenv("QUENDRIS_TLS_CA_FILE", certs.file("ca.pem").c_str(), 1);
  ASSERT_TRUE(init_ssl());
  test_support::game_server_process server(certs.file("server.pem"), certs.file("server.key"),
                                           {"--packet"});
  ASSERT_GT(server.port, 0);
  const std::vector<test_support::audio_frame> chime = place_effect("bells/chime", 5000);
  test_support::write_null_device_config(home.path());
  test_support::audio_capture capture(home.path());
  vesk_mw* window = gui_test::show_main_window();
  ASSERT_EQ(audio_sound_enabled, 1) << log.text();
  // The start-up connect goes to the program's refusing port (test_main.cpp).
  ASSERT_TRUE(gui_test::pump_events_until(
      [&] { return !window->session.is_connected() && !window->session.connection->link(); },
      test_support::event_bound_ms));
  window->commands.process_command(("connect " + std::to_string(server.port)).c_str(), 1);
  ASSERT_TRUE(gui_test::pump_events_until([&] { return window->session.playing(); },
                                          test_support::event_bound_ms))
      << log.text();

  capture.expect(chime.size());
  window->commands.process_command("sound bells/chime rings twice", 1);
  ASSERT_TRUE(loaded("soundpack/bells/chime.ogg")) << log.text();
  EXPECT_EQ(capture.recorded(), chime);
  window->Destroy();
  unsetenv("QUENDRIS_TLS_CA_FILE");
}

}  // namespace
