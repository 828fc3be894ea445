/*
 * Composes the game's music in code and renders it to clips. FindTune picks a row of the tune
 * table, Compose spreads its chords and melody over bass, arpeggio, pad, lead and drum tracks, and
 * RenderTune turns the song into a clip. The two jingles skip the table and place their notes by
 * hand with the same instruments. Note positions and lengths are in beats until the synth renders
 * them. The tables are constant and nothing is cached, so each request composes and renders
 * afresh.
 */
#include "resources/sound_music.h"

#include <cstdint>
#include <string_view>
#include <utility>

#include "engine/audio/audio_clip.h"
#include "engine/audio/sequencer.h"
#include "engine/audio/synth.h"

namespace App::SoundBank {
namespace {

using Engine::Synth::Instrument;
using Engine::Synth::Song;
using Engine::Synth::Track;
using Engine::Synth::Wave;
namespace Drum = Engine::Synth::Drum;
namespace Synth = Engine::Synth;

// Passed both to the renderer and to the clip it fills; the two must agree, or the music would
// play at the wrong speed and pitch.
constexpr int kRate = 48000;

// ---- Music ----------------------------------------------------------------------------

constexpr int R = -1000;  // a rest in a phrase

// One melody note or rest. The beats of a melody must add up to 32 (eight bars of four), since
// Compose starts every pass on a fixed bar: a longer melody would overlap the next pass and a
// shorter one would leave a gap.
struct Step {
  int semis;  // above the melody's tonic; R rests
  float beats;
};

struct Chord {
  int root;  // semitones above the key
  bool minor;
};

enum class BassStyle { Drive, Gallop, Walk };
enum class DrumStyle { Rock, Fast, Half };

// Rows are filled by position, so moving or inserting a field here shifts the meaning of every row
// in the table. The length is intro, melody and outro bars together: stage01 has 4 + 8 * 2 + 0 =
// 20 bars, or 80 beats, which last 32 seconds at 150 bpm.
struct Tune {
  const char* key;
  float bpm;
  int bass;  // MIDI note of the key in the bass
  int lead;  // MIDI note of the melody's 0
  Wave lead_wave;
  // Must not be empty: Compose takes the bar number modulo its size.
  std::vector<Chord> chords;  // one a bar, repeated
  std::vector<Step> melody;   // eight bars
  int intro_bars;             // before the melody
  int melody_passes;          // eight bars each
  int outro_bars;             // after the melody, accompaniment only
  BassStyle bass_style;
  DrumStyle drum_style;
  uint32_t seed;
};

Track MakeTrack(const Instrument& instrument, float gain, float echo = 0) {
  Track track;
  track.instrument = instrument;
  track.gain = gain;
  track.echo = echo;
  return track;
}

// Notes on this track carry a Drum constant where the others carry a MIDI pitch.
Track DrumTrack(float gain) {
  Instrument kit;
  kit.kind = Instrument::Kind::Drums;
  return MakeTrack(kit, gain);
}

// Wraps a chord root into a fifth below to a fifth above the key.
int Near(int semis) {
  // For roots 0 to 11 the result lies between -4 and 7: 7 stays, 8 becomes -4 and 10 becomes -2.
  // This keeps successive chords in one register instead of leaping up with the root. Just one
  // octave is taken off, so inputs from 20 up would stay above the range.
  return semis > 7 ? semis - 12 : semis;
}

Instrument BassInstrument() {
  Instrument bass;
  bass.wave = Wave::Saw;
  bass.envelope = {0.003f, 0.12f, 0.55f, 0.04f};
  bass.lowpass_hz = 220;
  bass.filter_env_hz = 2200;
  bass.filter_decay = 0.09f;
  bass.octave_layer = 0.35f;
  return bass;
}

Instrument ArpInstrument() {
  Instrument arp;
  arp.wave = Wave::Square;
  arp.duty = 0.25f;
  arp.envelope = {0.002f, 0.07f, 0.25f, 0.04f};
  arp.lowpass_hz = 4500;
  return arp;
}

// Base voice for every melody: the tunes choose the wave, and the jingles then override the
// envelope, the game over also the detune and vibrato depth.
Instrument LeadInstrument(Wave wave) {
  Instrument lead;
  lead.wave = wave;
  lead.duty = 0.4f;
  lead.detune_cents = 9;
  lead.envelope = {0.01f, 0.25f, 0.7f, 0.12f};
  lead.lowpass_hz = 3200;
  lead.filter_env_hz = 2500;
  lead.filter_decay = 0.2f;
  lead.vibrato_hz = 5.5f;
  lead.vibrato_semitones = 0.18f;
  lead.vibrato_delay = 0.25f;
  return lead;
}

Instrument PadInstrument() {
  Instrument pad;
  pad.wave = Wave::Triangle;
  pad.envelope = {0.15f, 0.3f, 0.8f, 0.4f};
  return pad;
}

// Adds one bar starting at beat b0. In stage01 (bass 40) a chord on 8 gives root 40 - 4 = 36, and
// Drive then plays 36 with 48 on the third and seventh notes.
void AddBassBar(Track& bass, const Tune& tune, const Chord& chord, float b0) {
  const int root = tune.bass + Near(chord.root);
  switch (tune.bass_style) {
    case BassStyle::Drive: {
      const int octave[] = {0, 0, 12, 0, 0, 0, 12, 0};
      const float accent[] = {1.0f, 0.7f, 0.85f, 0.7f, 0.9f, 0.7f, 0.85f, 0.7f};
      for (int i = 0; i < 8; ++i) {
        bass.Note(b0 + 0.5f * i, 0.4f, root + octave[i], accent[i]);
      }
      break;
    }
    case BassStyle::Gallop:
      for (int beat = 0; beat < 4; ++beat) {
        for (float at : {0.0f, 0.5f, 0.75f}) {
          bass.Note(b0 + beat + at, 0.22f, root + (beat == 3 && at > 0 ? 12 : 0),
                    at == 0.0f ? 1.0f : 0.75f);
        }
      }
      break;
    case BassStyle::Walk: {
      // Root, fifth, octave, fifth: a fifth of 7 semitones fits both minor and major chords, so
      // the mode need not be checked.
      const int steps[] = {0, 7, 12, 7};
      for (int i = 0; i < 4; ++i) {
        bass.Note(b0 + i, 0.9f, root + steps[i], i == 0 ? 1.0f : 0.8f);
      }
      break;
    }
  }
}

// Places the arpeggio two octaves above the bass and the pad one. In title (bass 33) the major
// chord on 8 gives root 33 + 24 - 4 = 53, so the arpeggio uses 53, 57, 60 and 65 and the pad 41,
// 45 and 48.
void AddHarmonyBar(Track& arp, Track& pad, const Tune& tune, const Chord& chord, float b0,
                   bool busy) {
  const int root = tune.bass + 24 + Near(chord.root);
  const int tones[] = {root, root + (chord.minor ? 3 : 4), root + 7, root + 12};
  const int up[] = {0, 1, 2, 3, 2, 1, 2, 3};
  const int rolling[] = {0, 2, 1, 3, 0, 2, 1, 2};
  for (int i = 0; i < 16; ++i) {
    const int tone = tones[busy ? rolling[i % 8] : up[i % 8]];
    arp.Note(b0 + 0.25f * i, 0.2f, tone, i % 4 == 0 ? 1.0f : 0.7f);
  }
  // Leaves out the fourth tone, which only doubles the root, and stops just short of four beats so
  // that the held notes end before the next chord begins.
  for (int i = 0; i < 3; ++i) {
    pad.Note(b0, 3.9f, tones[i] - 12, 1.0f);
  }
}

void AddDrumBar(Track& drums, const Tune& tune, float b0, bool intro, bool fill, bool crash) {
  auto hit = [&](float at, int drum, float velocity) {
    drums.Note(b0 + at, 0.25f, drum, velocity);
  };
  if (crash) {
    hit(0, Drum::kCrash, 0.8f);
  }
  switch (tune.drum_style) {
    case DrumStyle::Rock:
      for (float at : {0.0f, 1.5f, 2.0f}) {
        hit(at, Drum::kKick, 1.0f);
      }
      for (int i = 0; i < 8; ++i) {
        hit(0.5f * i, Drum::kClosedHat, i % 2 ? 0.45f : 0.7f);
      }
      break;
    case DrumStyle::Fast:
      for (float at : {0.0f, 0.75f, 2.0f, 2.5f}) {
        hit(at, Drum::kKick, 1.0f);
      }
      for (int i = 0; i < 16; ++i) {
        hit(0.25f * i, i % 8 == 6 ? Drum::kOpenHat : Drum::kClosedHat, i % 2 ? 0.35f : 0.6f);
      }
      break;
    case DrumStyle::Half:
      hit(0, Drum::kKick, 0.9f);
      hit(2.5f, Drum::kKick, 0.7f);
      for (int i = 0; i < 8; ++i) {
        hit(0.5f * i, Drum::kClosedHat, i % 2 ? 0.3f : 0.5f);
      }
      break;
  }
  // Kick and hats are already in place; returning here keeps snare and fill back until the melody
  // enters.
  if (intro) {
    return;
  }
  if (tune.drum_style == DrumStyle::Half) {
    hit(2, Drum::kSnare, 0.8f);
  } else {
    hit(1, Drum::kSnare, 0.9f);
    // A fill starts with a snare on this same beat, so the regular hit is softened to keep the
    // doubled one from standing out.
    hit(3, Drum::kSnare, fill ? 0.7f : 0.9f);
  }
  if (fill) {
    const int toms[] = {Drum::kSnare, Drum::kHighTom, Drum::kHighTom, Drum::kLowTom};
    for (int i = 0; i < 4; ++i) {
      hit(3.0f + 0.25f * i, toms[i], 0.6f + 0.1f * i);
    }
  }
}

Song Compose(const Tune& tune) {
  const int melody_bars = 8 * tune.melody_passes;
  const int bars = tune.intro_bars + melody_bars + tune.outro_bars;

  Song song;
  song.bpm = tune.bpm;
  song.length_beats = 4.0f * bars;
  song.loop = true;
  song.seed = tune.seed;
  song.drive = 1.5f;

  Track bass = MakeTrack(BassInstrument(), 0.42f);
  Track arp = MakeTrack(ArpInstrument(), 0.18f, 0.35f);
  Track pad = MakeTrack(PadInstrument(), 0.08f);
  Track lead = MakeTrack(LeadInstrument(tune.lead_wave), 0.36f, 0.3f);
  Track drums = DrumTrack(0.6f);

  for (int bar = 0; bar < bars; ++bar) {
    const Chord& chord = tune.chords[bar % tune.chords.size()];
    const float b0 = 4.0f * bar;
    // Counts within eight-bar sections from the first melody bar. It is negative in the intro, as
    // the remainder keeps the sign (bar 0 of stage01 gives -4), and would be 0 at the start of an
    // eight-bar intro; hence the intro checks where it is used.
    const int section_bar = (bar - tune.intro_bars) % 8;
    const bool intro = bar < tune.intro_bars;
    const bool in_melody = !intro && bar < tune.intro_bars + melody_bars;
    const bool second_pass = in_melody && bar >= tune.intro_bars + 8;
    AddBassBar(bass, tune, chord, b0);
    // The plain up-and-down arpeggio plays in the first melody pass alone; intro, later passes and
    // outro get the rolling one.
    AddHarmonyBar(arp, pad, tune, chord, b0, second_pass || !in_melody);
    // Each section opens with a crash and ends with a fill, except that the tune's last bar has no
    // fill. In stage01 the crashes fall in bars 4 and 12 counted from 0 and the one fill in bar
    // 11; bar 19 is the last.
    AddDrumBar(drums, tune, b0, intro, !intro && section_bar == 7 && bar != bars - 1,
               !intro && section_bar == 0);
  }
  for (int pass = 0; pass < tune.melody_passes; ++pass) {
    lead.cursor = 4.0f * (tune.intro_bars + 8 * pass);
    for (const Step& step : tune.melody) {
      // R has to be caught before the tonic is added, or it would become a large negative pitch; a
      // rest is passed as -1. In stage01 (lead 64) a step of 19 becomes note 83.
      lead.Then(step.semis == R ? -1 : tune.lead + step.semis, step.beats, 0.9f);
    }
  }
  // Notes played legato-ish: each one a little shorter than its step.
  for (auto& note : lead.notes) {
    // Done after all notes are placed: shortening the beats handed to Then would also pull later
    // notes forward. A one-beat note sounds for 0.92 beats and the next still starts on time.
    note.length *= 0.92f;
  }
  song.tracks = {bass, arp, pad, lead, drums};
  return song;
}

// The address becomes the clip's name, from which LevelOf picks the loudness: the music prefix
// selects the integrated level.
ClipPtr RenderTune(const std::string& address, const Tune& tune) {
  return Synth::MakeClip(address, Synth::RenderSong(Compose(tune), kRate), kRate);
}

// Melodies: eight bars each, semitones above the melody's tonic.
const Tune kTunes[] = {
    {"title",
     140,
     33,
     69,
     Wave::Saw,
     {{0, true},
      {8, false},
      {10, false},
      {7, true},
      {0, true},
      {8, false},
      {10, false},
      {7, false}},
     {{0, 1},    {3, .5f},  {7, .5f}, {12, 1.5f}, {10, .5f}, {8, 1},    {7, .5f},
      {5, .5f},  {3, 2},    {2, 1},   {3, .5f},   {5, .5f},  {7, 1.5f}, {10, .5f},
      {7, 3},    {R, 1},    {12, 1},  {15, .5f},  {14, .5f}, {12, 1},   {10, .5f},
      {12, .5f}, {8, 1.5f}, {7, .5f}, {5, 1},     {8, 1},    {7, 1},    {5, .5f},
      {3, .5f},  {2, 1},    {5, 1},   {11, 2},    {14, 1},   {R, 1}},
     0,
     2,
     0,
     BassStyle::Drive,
     DrumStyle::Rock,
     1},
    {"briefing",
     112,
     38,
     62,
     Wave::Triangle,
     {{0, true},
      {8, false},
      {10, false},
      {7, true},
      {0, true},
      {8, false},
      {10, false},
      {7, false}},
     {{7, 2}, {5, 1}, {3, 1},     {0, 2},    {3, 1},  {5, 1},  {5, 2},    {2, 1},   {5, 1},
      {7, 3}, {R, 1}, {12, 1.5f}, {10, .5f}, {7, 1},  {5, 1},  {8, 1.5f}, {7, .5f}, {5, 1},
      {3, 1}, {5, 1}, {7, 1},     {10, 1},   {12, 1}, {11, 2}, {7, 1},    {R, 1}},
     0,
     1,
     8,
     BassStyle::Walk,
     DrumStyle::Half,
     2},
    {"stage01",
     150,
     40,
     64,
     Wave::Saw,
     {{0, true},
      {8, false},
      {10, false},
      {7, true},
      {0, true},
      {8, false},
      {10, false},
      {7, false}},
     {{0, .5f},  {7, .5f}, {12, .5f},  {7, .5f},   {15, 1},   {14, .5f}, {12, .5f}, {12, 1},
      {8, .5f},  {7, .5f}, {8, 1},     {3, 1},     {10, .5f}, {14, .5f}, {17, .5f}, {14, .5f},
      {12, 1},   {10, 1},  {7, 2},     {10, 1},    {14, 1},   {15, 1},   {14, .5f}, {12, .5f},
      {14, 1},   {7, 1},   {12, 1.5f}, {15, .5f},  {19, 1},   {15, 1},   {17, 1},   {14, .5f},
      {12, .5f}, {10, 1},  {14, 1},    {11, 1.5f}, {14, .5f}, {19, 1},   {R, 1}},
     4,
     2,
     0,
     BassStyle::Drive,
     DrumStyle::Rock,
     3},
    {"stage02",
     156,
     36,
     60,
     Wave::Square,
     {{0, true}, {8, false}, {10, false}, {7, false}, {0, true}, {8, false}, {5, true}, {7, false}},
     {{7, .75f}, {3, .75f}, {0, .5f}, {3, .5f},   {7, .5f},   {12, 1},   {15, .75f}, {12, .75f},
      {8, .5f},  {12, 1},   {R, 1},   {14, .75f}, {10, .75f}, {5, .5f},  {10, .5f},  {14, .5f},
      {17, 1},   {14, 2},   {11, 1},  {7, 1},     {12, .5f},  {15, .5f}, {19, 1},    {17, .5f},
      {15, .5f}, {12, 1},   {15, 1},  {12, .5f},  {8, .5f},   {12, 1},   {15, 1},    {17, 1},
      {15, .5f}, {12, .5f}, {8, 1},   {5, 1},     {7, 1},     {11, 1},   {14, 1},    {19, 1}},
     4,
     2,
     0,
     BassStyle::Drive,
     DrumStyle::Fast,
     4},
    {"stage03",
     160,
     42,
     54,
     Wave::Saw,
     {{0, true},
      {8, false},
      {10, false},
      {7, true},
      {5, true},
      {8, false},
      {10, false},
      {7, false}},
     {{12, .5f},  {7, .5f},  {3, .5f},  {7, .5f},  {12, .5f}, {15, .5f}, {14, .5f}, {12, .5f},
      {15, 1},    {12, .5f}, {8, .5f},  {12, 1},   {15, .5f}, {17, .5f}, {17, 1},   {14, .5f},
      {10, .5f},  {14, 1},   {17, .5f}, {19, .5f}, {19, 2},   {17, .5f}, {14, .5f}, {10, 1},
      {17, 1},    {15, .5f}, {12, .5f}, {8, 1},    {12, 1},   {15, 1},   {12, .5f}, {15, .5f},
      {20, 1},    {19, .5f}, {17, .5f}, {17, 1},   {14, .5f}, {17, .5f}, {22, 1},   {19, 1},
      {19, 1.5f}, {23, .5f}, {26, 1},   {R, 1}},
     4,
     2,
     0,
     BassStyle::Gallop,
     DrumStyle::Fast,
     5},
    {"stage04",
     168,
     43,
     55,
     Wave::Square,
     {{0, true}, {8, false}, {10, false}, {7, false}, {0, true}, {5, true}, {7, false}, {7, false}},
     {{0, .5f},  {0, .5f},  {12, .5f}, {0, .5f},  {10, .5f},  {0, .5f},  {7, .5f}, {8, .5f},
      {8, 1},    {7, .5f},  {3, .5f},  {8, .5f},  {12, .5f},  {15, 1},   {14, 1},  {12, .5f},
      {10, .5f}, {14, .5f}, {17, .5f}, {14, 1},   {11, 1.5f}, {14, .5f}, {19, 1},  {14, 1},
      {12, .5f}, {15, .5f}, {19, .5f}, {15, .5f}, {22, 1},    {19, 1},   {17, 1},  {15, .5f},
      {12, .5f}, {8, 1},    {12, 1},   {14, 1},   {11, .5f},  {14, .5f}, {19, 1},  {23, 1},
      {26, 2},   {R, .5f},  {14, .5f}, {19, .5f}, {23, .5f}},
     4,
     2,
     0,
     BassStyle::Gallop,
     DrumStyle::Fast,
     6},
    {"result",
     120,
     35,
     71,
     Wave::Triangle,
     {{0, true}, {8, false}, {10, false}, {7, true}, {0, true}, {8, false}, {5, true}, {7, false}},
     {{7, 1.5f},  {5, .5f}, {3, 1},    {0, 1},   {3, 1.5f}, {5, .5f}, {7, 1},     {12, 1},
      {10, 1.5f}, {7, .5f}, {5, 1},    {2, 1},   {7, 3},    {R, 1},   {12, 1.5f}, {10, .5f},
      {7, 1},     {3, 1},   {8, 1.5f}, {7, .5f}, {3, 1},    {8, 1},   {7, 1},     {5, 1},
      {3, 1},     {5, 1},   {11, 2},   {7, 1},   {R, 1}},
     0,
     1,
     8,
     BassStyle::Walk,
     DrumStyle::Half,
     7},
};

// Exact, case-sensitive match; null if no row fits. The pointer refers to the constant table and
// stays valid for the whole run.
const Tune* FindTune(std::string_view key) {
  for (const Tune& tune : kTunes) {
    if (key == tune.key) {
      return &tune;
    }
  }
  return nullptr;
}

// Mission clear: a rising brass call and a held tonic chord. Plays once.
ClipPtr MakeClearFanfare() {
  Song song;
  song.bpm = 132;
  song.loop = false;
  song.echo_beats = 0.5f;
  song.echo_feedback = 0.3f;
  song.peak = 0.85f;

  Instrument brass = LeadInstrument(Wave::Saw);
  brass.envelope = {0.02f, 0.2f, 0.8f, 0.5f};
  Track lead = MakeTrack(brass, 0.4f, 0.25f);
  Track third = MakeTrack(brass, 0.25f);
  // The first entry names std::pair so that the list's element type can be deduced as int and
  // float; the bare braces after it convert to that.
  for (auto [pitch, beats] : {std::pair{67, 1 / 3.0f},
                              {72, 1 / 3.0f},
                              {76, 1 / 3.0f},
                              {79, 1.5f},
                              {77, .5f},
                              {76, .5f},
                              {77, .5f},
                              {79, 3.0f}}) {
    lead.Then(pitch, beats);
    third.Then(pitch - (pitch == 72 || pitch == 77 ? 5 : 3), beats);
  }
  Track bass = MakeTrack(BassInstrument(), 0.5f);
  bass.Note(0, 1, 36).Note(1, 1.5f, 36).Note(2.5f, 1, 41).Note(3.5f, 1, 43).Note(4.5f, 3, 36);
  Track pad = MakeTrack(PadInstrument(), 0.12f);
  for (int pitch : {60, 64, 67}) {
    pad.Note(4.5f, 3, pitch);
  }
  Track drums = DrumTrack(0.7f);
  for (int i = 0; i < 4; ++i) {
    drums.Note(0.25f * i, 0.25f, Drum::kSnare, 0.4f + 0.15f * i);
  }
  drums.Note(1, 1, Drum::kCrash)
      .Note(1, 1, Drum::kKick)
      .Note(4.5f, 1, Drum::kCrash)
      .Note(4.5f, 1, Drum::kKick);
  song.tracks = {lead, third, bass, pad, drums};
  return Synth::MakeClip("Bgm/clear", Synth::RenderSong(song, kRate), kRate);
}

// Game over: a slow falling phrase in A minor ending on a low tonic. Plays once.
ClipPtr MakeGameOver() {
  Song song;
  song.bpm = 96;
  song.loop = false;
  song.echo_beats = 0.75f;
  song.echo_feedback = 0.3f;
  song.peak = 0.8f;

  Instrument voice = LeadInstrument(Wave::Triangle);
  voice.detune_cents = 0;
  voice.envelope = {0.04f, 0.3f, 0.7f, 0.6f};
  voice.vibrato_semitones = 0.25f;
  Track lead = MakeTrack(voice, 0.45f, 0.35f);
  // The steps add up to eight beats and the last note starts at beat 5, together with the last
  // bass note and pad chord; a change of timing here has to be matched in both.
  lead.Then(76, 1.5f).Then(74, 0.5f).Then(72, 1).Then(71, 1.5f).Then(68, 0.5f).Then(69, 3);
  Track bass = MakeTrack(BassInstrument(), 0.45f);
  bass.instrument.envelope = {0.01f, 0.4f, 0.6f, 0.5f};
  bass.Note(0, 2, 45).Note(2, 2, 41).Note(4, 1, 40).Note(5, 3, 33);
  // Am, Dm over F, E, Am.
  Track pad = MakeTrack(PadInstrument(), 0.1f);
  const int chords[][3] = {{57, 60, 64}, {53, 57, 62}, {52, 56, 59}, {57, 60, 64}};
  // The arrays run in parallel with the chords, and each start plus length gives the next start: 0
  // + 2, 2 + 2, 4 + 1.
  const float starts[] = {0, 2, 4, 5};
  const float lengths[] = {2, 2, 1, 3};
  for (int c = 0; c < 4; ++c) {
    for (int pitch : chords[c]) {
      pad.Note(starts[c], lengths[c], pitch);
    }
  }
  song.tracks = {lead, bass, pad};
  return Synth::MakeClip("Bgm/gameover", Synth::RenderSong(song, kRate), kRate);
}

// Each address repeats the name given inside its maker and must match it. The table holds
// functions, so nothing is rendered until one is called.
const FixedClip kJingles[] = {
    {"Bgm/clear", MakeClearFanfare},
    {"Bgm/gameover", MakeGameOver},
};

}  // namespace

std::span<const FixedClip> JingleClips() {
  return kJingles;
}

// Takes the key without the prefix, as MusicKeys lists it. Rendering runs in full on each call, so
// keeping the result saves that work.
ClipPtr MakeTune(std::string_view key) {
  const Tune* tune = FindTune(key);
  return tune ? RenderTune(std::string(kMusicPrefix) + std::string(key), *tune) : nullptr;
}

std::vector<std::string> MusicKeys() {
  std::vector<std::string> out;
  for (const Tune& tune : kTunes) {
    out.emplace_back(tune.key);
  }
  return out;
}

bool IsLoopingMusic(const std::string& address) {
  const std::string_view prefix = kMusicPrefix;
  // The prefix test must come first: substr throws if the address is shorter than the prefix.
  // "Bgm/stage01" leaves "stage01" and is true; "Bgm/clear" leaves "clear", which has no row, and
  // is false.
  return address.starts_with(prefix) && FindTune(std::string_view(address).substr(prefix.size()));
}

}  // namespace App::SoundBank
