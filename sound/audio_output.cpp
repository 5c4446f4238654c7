// The audio output stream. Threads: audio_stream_callback runs in PortAudio's audio
// thread; everything else in the GUI thread (see sound/audio_output.h). No lock of its
// own: the stream handle is the GUI thread's alone, the flags are atomics.
#include "sound/audio_output.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <portaudio.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "foundation/log.h"
#include "sound/mixer.h"

std::atomic<int> audio_sound_enabled{0};
std::atomic<int> audio_stream_starting{0};

namespace {

constexpr double sample_rate = 44100.0;
constexpr unsigned long frames_per_buffer = 1024;

PaStream* stream = nullptr;
bool release_at_exit_registered = false;

void release_at_exit() { release_audio(); }

// ALSA and JACK print what they find while PortAudio probes the devices (on a machine
// without a sound card or a JACK server, dozens of lines) on standard error by default.
// Those lines are the libraries', not the program's: they go to the debug logfile at
// debug level 3, so the program's own line about a failed start (level 2) stands alone
// below that.
void alsa_message(const char* file, int line, const char* function, int err, const char* format,
                  ...) __attribute__((format(printf, 5, 6)));
void alsa_message(const char* file, int line, const char* function, int err, const char* format,
                  ...) {
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  vesk_log_at_level(3, "ALSA lib %s:%d:(%s) %s%s%s\n", file ? file : "", line,
                    function ? function : "", text, err ? ": " : "", err ? snd_strerror(err) : "");
}

void jack_message(const char* text) { vesk_log_at_level(3, "JACK: %s\n", text ? text : ""); }

// Once, before the first initialisation of PortAudio; the handlers are process-wide and
// stay for the libraries' later messages (from any thread: each line is one write call).
void route_library_messages() {
  static bool routed = false;
  if (routed) return;
  routed = true;
  snd_lib_error_set_handler(alsa_message);
  jack_set_error_function(jack_message);
  jack_set_info_function(jack_message);
}

// The steps of a start that can fail; returns the failure's text and code, or null.
const char* start_audio_internal(PaError& code) {
  route_library_messages();
  code = Pa_Initialize();
  if (code != paNoError) return "unable to initialize";
  code = 0;
  const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
  if (device == paNoDevice) return "no device available";
  const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
  if (!info) return "bad device index";

  PaStreamParameters output{};
  output.device = device;
  output.channelCount = 2;
  output.sampleFormat = paInt16;
  output.suggestedLatency = info->defaultLowOutputLatency;
  output.hostApiSpecificStreamInfo = nullptr;
  vesk_log_at_level(2, "Requested output latency = %.4f seconds.\n", output.suggestedLatency);
  vesk_log_at_level(2, "%d frames per buffer.\n.", int(frames_per_buffer));

  code = Pa_OpenStream(&stream, nullptr, &output, sample_rate, frames_per_buffer,
                       paClipOff | paDitherOff, audio_stream_callback, nullptr);
  if (code != paNoError) return "unable to open stream";
  code = Pa_StartStream(stream);
  if (code != paNoError) return "unable to start stream";
  return nullptr;
}

}  // namespace

int start_audio() {
  if (audio_stream_starting.load()) {
    vesk_log_at_level(2, "Error in start_audio(), startup already in progress.\n");
    return 0;
  }
  if (audio_sound_enabled.load()) {
    vesk_log_at_level(2, "Error in start_audio(), audio already enabled.\n");
    return 0;
  }
  // The flag is still clear: every leftover source goes.
  vesk_mixer::reap_sources();
  audio_sound_enabled.store(1);

  PaError code = 0;
  if (const char* failure = start_audio_internal(code)) {
    // Terminating PortAudio also closes a stream that was opened.
    report_audio_error("start_audio_internal", failure, code);
    audio_stream_starting.store(0);
    audio_sound_enabled.store(0);
    stream = nullptr;
    return 0;
  }
  if (!release_at_exit_registered) {
    release_at_exit_registered = true;
    atexit(release_at_exit);
  }
  audio_stream_starting.store(1);
  return 1;
}

void stop_audio() {
  if (!audio_sound_enabled.load()) {
    vesk_log_at_level(2, "Error in stop_audio(), audio not enabled.\n");
    return;
  }
  audio_sound_enabled.store(0);
  release_audio();
  // PortAudio counts its initialisations: terminating here pairs the start's, so the next
  // start initialises it afresh and finds the output devices present then. (A failed
  // release has terminated it already.)
  if (!stream) Pa_Terminate();
  // The stream has stopped, so no mix_frame runs beside this: every source goes.
  vesk_mixer::reap_sources();
}

void release_audio() {
  if (!stream) return;
  PaError code = Pa_StopStream(stream);
  if (code != paNoError) {
    report_audio_error("release_audio", "unable to stop stream", code);
    return;
  }
  code = Pa_CloseStream(stream);
  if (code != paNoError) {
    report_audio_error("release_audio", "unable to close stream", code);
    return;
  }
  stream = nullptr;
}

bool audio_stream_open() { return stream != nullptr; }

int audio_stream_callback(const void* /*input*/, void* output, unsigned long frame_count,
                          const PaStreamCallbackTimeInfo* /*time_info*/,
                          unsigned long /*status_flags*/, void* /*user_data*/) {
  int16_t* out = static_cast<int16_t*>(output);
  for (unsigned long i = 0; i < frame_count; ++i) {
    vesk_mixer::mix_frame(out[2 * i], out[2 * i + 1]);
  }
  audio_stream_starting.store(0);
  return audio_sound_enabled.load() ? paContinue : paComplete;
}

void report_audio_error(const char* function, const char* text, int code) {
  if (code != 0) {
    vesk_log_at_level(2, "Error in %s(), '%s' - err code %d '%s'.\n", function, text, code,
                      Pa_GetErrorText(code));
  } else {
    vesk_log_at_level(2, "Error in %s() - %s.\n", function, text);
  }
  Pa_Terminate();
}
