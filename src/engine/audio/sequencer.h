#pragma once

#include <cstdint>
#include <vector>

#include "engine/audio/synth.h"

namespace Engine::Synth {

// A sound of the sequencer: a pitched tone, or a drum kit played by note
// number (see Drum).
struct Instrument {
  enum class Kind : uint8_t { Tone, Drums };

  Kind kind = Kind::Tone;
  Wave wave = Wave::Square;
  float duty = 0.5f;
  Adsr envelope;
  float detune_cents = 0;     // > 0 adds a second oscillator this far sharp
  float octave_layer = 0;     // level of a sine one octave below (weight)
  float lowpass_hz = 0;       // 0 = open
  float filter_env_hz = 0;    // cutoff added at note-on, decaying...
  float filter_decay = 0.1f;  // ...with this time constant (seconds)
  float vibrato_hz = 0;
  float vibrato_semitones = 0;
  float vibrato_delay = 0.15f;  // seconds before the vibrato sets in
  float gain = 1;
};

// Drum note numbers (General MIDI names).
namespace Drum {
inline constexpr int kKick = 36;
inline constexpr int kSnare = 38;
inline constexpr int kClosedHat = 42;
inline constexpr int kLowTom = 45;
inline constexpr int kOpenHat = 46;
inline constexpr int kHighTom = 50;
inline constexpr int kCrash = 49;
}  // namespace Drum

// A note: MIDI pitch (drum number on a drum track), start and length in
// beats, velocity in [0, 1].
struct NoteEvent {
  float beat = 0;
  float length = 1;
  int pitch = 60;
  float velocity = 1;
};

// One voice of a song.
struct Track {
  Instrument instrument;
  std::vector<NoteEvent> notes;
  float gain = 1;
  float echo = 0;  // send level into the song's echo

  // Adds a note at `beat`.
  Track& Note(float beat, float length, int pitch, float velocity = 1);
  // Appends a note after the previous appended one; a negative pitch rests.
  Track& Then(int pitch, float beats, float velocity = 1);

  float cursor = 0;  // where Then writes next, in beats
};

struct Song {
  float bpm = 120;
  // Length in beats; 0 = up to the end of the last note.
  float length_beats = 0;
  bool loop = true;
  std::vector<Track> tracks;
  float echo_beats = 0.75f;
  float echo_feedback = 0.35f;
  float peak = 0.85f;  // output is normalised to this peak
  float drive = 0;     // > 0: tanh saturation of the full-scale mix first (louder, denser)
  uint32_t seed = 1;   // noise of the drums

  float SecondsPerBeat() const;
  float LengthBeats() const;
};

// Renders `song` to mono samples at `rate`. A looping song is exactly
// LengthBeats() long and seamless: tails of notes and echoes that pass its
// end continue at its start, so its last sample leads into its first as any
// sample leads into the next (no fade, no dip at the loop point). A song that
// does not loop keeps its tails and ends in silence (a 5 ms fade). A tempo outside [20, 400] bpm
// renders nothing.
std::vector<float> RenderSong(const Song& song, int rate);

// One drum hit (see Drum); an unknown number gives a short noise tick.
std::vector<float> RenderDrum(int drum, float velocity, uint32_t seed, int rate);

}  // namespace Engine::Synth
