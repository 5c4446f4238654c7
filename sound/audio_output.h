// The audio output: one PortAudio output stream on the default output device, 44100
// frames a second, two interleaved channels of signed 16-bit samples, 1024 frames per
// buffer, fed frame by frame from the software mixer (sound/mixer.h).
// Layer: sound (foundation, PortAudio, Tremor, libogg; ALSA and JACK for their messages).
//
// The ALSA and JACK libraries beneath PortAudio print their probing on standard error by
// default; the first start routes their messages into the debug logfile (debug level 3), so
// the terminal holds only the program's own words.
//
// Threads:
// - GUI thread: start_audio, stop_audio, release_audio and report_audio_error; it alone
//   writes the stream handle (no lock: nothing else reads it) and sets the two flags.
// - Audio thread (PortAudio's): audio_stream_callback only. It reads the sound-enabled
//   flag, clears the stream-starting flag and pulls frames from the mixer; it never
//   allocates, logs or waits for the GUI thread beyond the mixer's list lock.
// The flags are shared without a lock, so they are atomics.
//
// The first successful start also registers release_audio to run at process exit, before
// static destruction, so no exit path leaves the audio thread running into torn-down state.
#pragma once

#include <atomic>

struct PaStreamCallbackTimeInfo;

// 1 from the beginning of a start until a failed start or a stop; the mixer's reaping and
// the stream callback read it.
extern std::atomic<int> audio_sound_enabled;
// Set when a stream has been started; cleared by every run of the stream callback and by a
// failed start.
extern std::atomic<int> audio_stream_starting;

// Opens and starts the stream: 1 when it runs, 0 on any failure (logged at debug level 2,
// PortAudio terminated, both flags clear). Callers then switch the audio option off.
int start_audio();

// Switches the output off, terminates PortAudio and discards every mixer source; logs and
// does nothing while the output is off.
void stop_audio();

// Stops and closes the stream, if one is open, leaving the flags alone; stopping returns
// only after the last callback has ended. The exit path calls it directly.
void release_audio();

// Whether a stream is open (GUI thread). Once it is not, no callback runs any more: a
// release returns only after the last one has ended.
bool audio_stream_open();

// The stream callback, called by PortAudio only: fills frame_count frames from the mixer,
// clears the stream-starting flag, and returns 0 (continue) while sound is enabled, 1
// (complete) once it is not.
int audio_stream_callback(const void* input, void* output, unsigned long frame_count,
                          const PaStreamCallbackTimeInfo* time_info, unsigned long status_flags,
                          void* user_data);

// Logs one failure with PortAudio's text for a nonzero code, then terminates PortAudio.
void report_audio_error(const char* function, const char* text, int code);
