// The main window and the audio output: the system audio option starts the stream at
// boot and from the menu's setter, the exit closes it, and without a device the client
// runs silent with the option off. The null device's capture holds what the mixer made.
#include <unistd.h>
#include <wx/app.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "client/config.h"
#include "client/main_window.h"
#include "display/glyph_font.h"
#include "foundation/log.h"
#include "sound/audio_output.h"
#include "sound/mixer.h"
#include "tests/sound/reference_sounds.h"
#include "tests/support/audio_capture.h"
#include "tests/support/gui_environment.h"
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
  }
  void TearDown() override {
    if (audio_sound_enabled) stop_audio();  // after the exit's release as well
    setenv("HOME", old_home.c_str(), 1);
  }

  vesk_mw* open_window() {
    if (!main_font)
      main_font = new vesk_glyph_font(10, wxFONTFAMILY_MODERN, wxFONTSTYLE_NORMAL,
                                      wxFONTWEIGHT_NORMAL, false, wxEmptyString,
                                      wxFONTENCODING_DEFAULT);
    vesk_mw* window = new vesk_mw("Quendris", wxDefaultPosition, wxSize(984, 728));
    window->Show(true);
    return window;
  }

  test_support::temp_dir home;
  test_support::log_capture log;
  std::string old_home;
};

TEST_F(window_sound_fixture, WithoutAnOutputDeviceTheBootSwitchesSoundOff) {
  if (access("/dev/snd", F_OK) == 0) GTEST_SKIP() << "this machine has a sound device";
  vesk_mw* window = open_window();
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
  vesk_mw* window = open_window();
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

  // "//soundtest" goes the way of the server's "sound" tag.
  const size_t before = log.text().size();
  window->process_command("//soundtest door", 1);
  EXPECT_NE(log.text().find("no handler for tag 'sound'", before), std::string::npos);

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
  const long after_exit = taken;
  EXPECT_GT(after_exit, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(taken, after_exit);
  // Delete the window now: a tick of its own timer after the exit would end the process.
  wxTheApp->ProcessIdle();
  EXPECT_TRUE(destroyed);
}

}  // namespace
