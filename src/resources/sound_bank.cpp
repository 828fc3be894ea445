#include "resources/sound_bank.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "engine/audio/audio_clip.h"
#include "engine/audio/sequencer.h"
#include "engine/audio/synth.h"

namespace App::SoundBank {
namespace {

using Engine::Synth::Adsr;
using Engine::Synth::Instrument;
using Engine::Synth::Layer;
using Engine::Synth::Song;
using Engine::Synth::Track;
using Engine::Synth::Wave;
namespace Drum = Engine::Synth::Drum;
namespace Synth = Engine::Synth;

constexpr int kRate = 48000;
constexpr float kEffectPeak = 0.8f;
constexpr float kPi = 3.14159265f;

// ---- Helpers ------------------------------------------------------------------------

std::vector<float> Padded(std::vector<float> samples, float seconds) {
  samples.resize(samples.size() + static_cast<size_t>(seconds * kRate), 0.0f);
  return samples;
}

ClipPtr Finish(const std::string& name, std::vector<float> samples, float peak = kEffectPeak) {
  Synth::Normalize(samples, peak);
  Synth::FadeOut(samples, 0.004f, kRate);
  return Synth::MakeClip(name, std::move(samples), kRate);
}

// Band-passed noise whose centre glides from `from_hz` up to `peak_hz` at
// the middle and on to `to_hz`, under a bell-shaped swell.
std::vector<float> Whoosh(float seconds, float from_hz, float peak_hz, float to_hz, float q,
                          uint32_t seed) {
  const auto n = static_cast<size_t>(seconds * kRate);
  std::vector<float> out(n);
  Synth::Noise noise(seed);
  Synth::BandPass band;
  for (size_t i = 0; i < n; ++i) {
    const float x = static_cast<float>(i) / static_cast<float>(n);
    if (i % 32 == 0) {
      const float hz = x < 0.5f ? from_hz * std::pow(peak_hz / from_hz, 2.0f * x)
                                : peak_hz * std::pow(to_hz / peak_hz, 2.0f * x - 1.0f);
      band.Set(hz, q, kRate);
    }
    out[i] = band.Process(noise.Next()) * std::pow(std::sin(kPi * x), 1.5f);
  }
  return out;
}

// Small deterministic generator for patterns hashed from names.
class Dice {
 public:
  explicit Dice(uint64_t seed) : mState(seed | 1) {}
  uint32_t Next() {
    mState ^= mState << 13;
    mState ^= mState >> 7;
    mState ^= mState << 17;
    return static_cast<uint32_t>(mState >> 32);
  }
  float Uniform(float lo, float hi) {
    return lo + (hi - lo) * static_cast<float>(Next() >> 8) / 16777216.0f;
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }

 private:
  uint64_t mState;
};

uint64_t Fnv1a(std::string_view text) {
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : text) {
    hash = (hash ^ c) * 1099511628211ull;
  }
  return hash;
}

// ---- Interface sounds ---------------------------------------------------------------

ClipPtr MakeDecide() {
  auto s = Synth::RenderLayers(
      {Layer::Of(Wave::Square).Duty(0.25f).Hz(1318.5f).Perc(0.002f, 0.06f).Level(0.6f),
       Layer::Of(Wave::Square).Duty(0.25f).At(0.055f).Hz(1760.0f).Perc(0.002f, 0.12f).Level(0.6f),
       Layer::Of(Wave::Sine).At(0.055f).Hz(880.0f).Perc(0.002f, 0.15f).Level(0.3f)},
      kRate);
  s = Padded(std::move(s), 0.15f);
  Synth::ApplyEcho(s, 0.07f, 0.3f, 0.3f, kRate);
  return Finish("SE/decide", std::move(s));
}

ClipPtr MakeSelect() {
  auto s = Synth::RenderLayers({Layer::Of(Wave::Triangle).Hz(2093.0f).Perc(0.001f, 0.04f),
                                Layer::Of(Wave::Sine).Hz(1046.5f).Perc(0.001f, 0.05f).Level(0.4f)},
                               kRate);
  return Finish("SE/select", std::move(s), 0.6f);
}

ClipPtr MakeCancel() {
  auto s = Synth::RenderLayers(
      {Layer::Of(Wave::Square).Duty(0.3f).Hz(880.0f).Perc(0.002f, 0.06f).Lp(5000).Level(0.6f),
       Layer::Of(Wave::Square)
           .Duty(0.3f)
           .At(0.07f)
           .Glide(587.0f, 520.0f, 0.1f)
           .Perc(0.002f, 0.12f)
           .Lp(5000)
           .Level(0.6f)},
      kRate);
  return Finish("SE/cancel", std::move(s), 0.7f);
}

ClipPtr MakeTimeUp() {
  auto s = Synth::RenderLayers(
      {Layer::Of(Wave::Sine).Hz(1568.0f).Perc(0.001f, 0.09f),
       Layer::Of(Wave::Square).Hz(784.0f).Perc(0.001f, 0.06f).Lp(3000).Level(0.3f)},
      kRate);
  return Finish("SE/timeup", std::move(s), 0.7f);
}

ClipPtr MakeSubtitle() {
  auto s = Synth::RenderLayers(
      {Layer::Of(Wave::Sine).Hz(1760.0f).Perc(0.002f, 0.05f).Level(0.7f),
       Layer::Of(Wave::Sine).At(0.045f).Hz(2637.0f).Perc(0.002f, 0.07f).Level(0.5f),
       Layer::Of(Wave::Noise).Perc(0.001f, 0.02f).Hp(4000).Level(0.15f).Seed(31)},
      kRate);
  return Finish("subtitle", std::move(s), 0.55f);
}

ClipPtr MakeLevelUp() {
  const float notes[] = {523.3f, 659.3f, 784.0f, 1046.5f, 1318.5f};
  std::vector<Layer> layers;
  for (int i = 0; i < 5; ++i) {
    const float at = 0.065f * i;
    const float decay = i == 4 ? 0.45f : 0.09f;
    layers.push_back(
        Layer::Of(Wave::Square).Duty(0.25f).At(at).Hz(notes[i]).Perc(0.002f, decay).Level(0.5f));
    layers.push_back(
        Layer::Of(Wave::Triangle).At(at).Hz(notes[i] * 0.5f).Perc(0.002f, decay).Level(0.4f));
  }
  auto s = Padded(Synth::RenderLayers(layers, kRate), 0.2f);
  Synth::ApplyEcho(s, 0.09f, 0.35f, 0.3f, kRate);
  return Finish("lvup", std::move(s));
}

ClipPtr MakeReward() {
  auto s = Synth::RenderLayers(
      {Layer::Of(Wave::Square).Hz(987.8f).Perc(0.001f, 0.06f).Level(0.5f),
       Layer::Of(Wave::Square).At(0.06f).Hz(1318.5f).Perc(0.001f, 0.35f).Level(0.5f),
       Layer::Of(Wave::Triangle).At(0.06f).Hz(659.3f).Perc(0.001f, 0.3f).Level(0.35f),
       Layer::Of(Wave::Sine)
           .At(0.1f)
           .Hz(2637.0f)
           .Vibrato(14.0f, 0.4f)
           .Perc(0.01f, 0.3f)
           .Level(0.25f)},
      kRate);
  return Finish("reward", std::move(s));
}

// ---- Weapons and impacts ------------------------------------------------------------

ClipPtr MakeLockOn() {
  std::vector<Layer> layers;
  for (int i = 0; i < 3; ++i) {
    layers.push_back(Layer::Of(Wave::Square)
                         .At(0.05f * i)
                         .Hz(2637.0f)
                         .Hold(0.03f)
                         .Env(0.001f, 0.0f, 1.0f, 0.008f)
                         .Lp(7000)
                         .Level(0.45f));
  }
  layers.push_back(
      Layer::Of(Wave::Sine).At(0.15f).Glide(1760, 3520, 0.06f).Perc(0.002f, 0.08f).Level(0.4f));
  return Finish("lockon", Synth::RenderLayers(layers, kRate), 0.65f);
}

ClipPtr MakeHoming() {
  auto s = Synth::RenderLayers(
      {Layer::Of(Wave::Noise)
           .Hold(0.35f)
           .Env(0.01f, 0.3f, 0.3f, 0.3f)
           .Hp(800)
           .Lp(6000)
           .Level(0.6f)
           .Seed(11),
       Layer::Of(Wave::Saw)
           .Glide(180, 900, 0.5f)
           .Hold(0.4f)
           .Env(0.02f, 0.2f, 0.5f, 0.2f)
           .Lp(2500)
           .Level(0.35f),
       Layer::Of(Wave::Sine).Glide(90, 50, 0.15f).Perc(0.002f, 0.15f).Level(0.6f)},
      kRate);
  return Finish("homing", std::move(s));
}

ClipPtr MakeVulcan() {
  auto s = Synth::RenderLayers(
      {Layer::Of(Wave::Noise).Perc(0.0005f, 0.04f).Lp(5000).Level(0.8f).Seed(5),
       Layer::Of(Wave::Sine).Glide(220, 80, 0.05f).Perc(0.001f, 0.05f).Level(0.7f),
       Layer::Of(Wave::Square).Glide(1400, 600, 0.02f).Perc(0.0005f, 0.02f).Level(0.25f)},
      kRate);
  return Finish("vulcan", std::move(s), 0.7f);
}

ClipPtr MakeBeam() {
  auto s = Synth::RenderLayers({Layer::Of(Wave::Saw)
                                    .Hz(440)
                                    .Vibrato(30, 0.3f)
                                    .Hold(0.45f)
                                    .Env(0.01f, 0.1f, 0.7f, 0.15f)
                                    .Lp(4000)
                                    .Level(0.5f),
                                Layer::Of(Wave::Saw)
                                    .Hz(443)
                                    .Vibrato(31, 0.3f)
                                    .Hold(0.45f)
                                    .Env(0.01f, 0.1f, 0.7f, 0.15f)
                                    .Lp(4000)
                                    .Level(0.5f),
                                Layer::Of(Wave::Sine)
                                    .Hz(880)
                                    .Vibrato(6, 0.5f)
                                    .Hold(0.45f)
                                    .Env(0.05f, 0.1f, 0.6f, 0.15f)
                                    .Level(0.3f)},
                               kRate);
  return Finish("beam", std::move(s), 0.7f);
}

ClipPtr MakeEnemyShot() {
  auto s = Synth::RenderLayers(
      {Layer::Of(Wave::Square).Duty(0.35f).Glide(1400, 350, 0.15f).Perc(0.001f, 0.16f).Lp(6000)},
      kRate);
  return Finish("enemy_shot", std::move(s), 0.6f);
}

ClipPtr MakeHit() {
  auto s = Synth::RenderLayers(
      {Layer::Of(Wave::Square).Glide(900, 300, 0.05f).Perc(0.001f, 0.05f).Level(0.6f),
       Layer::Of(Wave::Noise).Perc(0.001f, 0.04f).Hp(1500).Level(0.7f).Seed(9)},
      kRate);
  return Finish("hit", std::move(s), 0.7f);
}

std::vector<float> Explosion(float seconds, float rumble_hz, uint32_t seed) {
  auto s = Synth::RenderLayers(
      {Layer::Of(Wave::Noise).Perc(0.003f, seconds).Lp(1800).Level(1.0f).Seed(seed),
       Layer::Of(Wave::Noise)
           .Hz(rumble_hz)
           .Perc(0.003f, seconds * 0.85f)
           .Lp(1200)
           .Level(0.8f)
           .Seed(seed + 1),
       Layer::Of(Wave::Sine)
           .Glide(110, 30, seconds * 0.6f)
           .Perc(0.003f, seconds * 0.7f)
           .Level(0.9f),
       Layer::Of(Wave::Noise).Perc(0.0005f, 0.05f).Hp(2500).Level(0.5f).Seed(seed + 2)},
      kRate);
  Synth::Saturate(s, 1.8f);
  return s;
}

ClipPtr MakeExplosionSmall() {
  return Finish("explosion_small", Explosion(0.4f, 700.0f, 21));
}

ClipPtr MakeExplosionLarge() {
  auto s = Explosion(1.4f, 300.0f, 41);
  Synth::MixInto(s, Explosion(0.8f, 500.0f, 47), static_cast<size_t>(0.12f * kRate), 0.6f);
  return Finish("explosion_large", std::move(s), 0.85f);
}

ClipPtr MakeDestroyTarget() {
  auto s = Explosion(0.7f, 600.0f, 61);
  Synth::MixInto(s,
                 Synth::RenderLayers(
                     {Layer::Of(Wave::Square).Duty(0.25f).Hz(1568).Perc(0.002f, 0.1f),
                      Layer::Of(Wave::Square).Duty(0.25f).At(0.09f).Hz(2093).Perc(0.002f, 0.3f)},
                     kRate),
                 static_cast<size_t>(0.1f * kRate), 0.35f);
  return Finish("destroy_target", std::move(s));
}

ClipPtr MakeAsteroid() {
  std::vector<Layer> layers = {
      Layer::Of(Wave::Noise).Perc(0.005f, 0.5f).Lp(600).Level(0.8f).Seed(71),
      Layer::Of(Wave::Sine).Glide(70, 35, 0.3f).Perc(0.003f, 0.3f).Level(0.8f)};
  Dice dice(71);
  for (int i = 0; i < 5; ++i) {  // crumbling grains
    layers.push_back(Layer::Of(Wave::Noise)
                         .At(dice.Uniform(0.0f, 0.25f))
                         .Hz(dice.Uniform(800, 1600))
                         .Perc(0.001f, dice.Uniform(0.05f, 0.15f))
                         .Lp(2200)
                         .Level(dice.Uniform(0.3f, 0.6f))
                         .Seed(100 + i));
  }
  return Finish("asteroid", Synth::RenderLayers(layers, kRate));
}

ClipPtr MakePlayerDamage() {
  auto s = Synth::RenderLayers(
      {Layer::Of(Wave::Square).Duty(0.4f).Glide(160, 70, 0.3f).Perc(0.001f, 0.3f).Level(0.7f),
       Layer::Of(Wave::Noise).Perc(0.001f, 0.2f).Lp(2500).Level(0.8f).Seed(81),
       Layer::Of(Wave::Saw).Glide(90, 45, 0.25f).Perc(0.001f, 0.25f).Level(0.4f)},
      kRate);
  Synth::Saturate(s, 3.0f);
  return Finish("player_damage", std::move(s));
}

// ---- Flight and stage -----------------------------------------------------------------

ClipPtr MakeRollSwish() {
  return Finish("roll_swish", Whoosh(0.5f, 500, 2500, 600, 1.5f, 91), 0.7f);
}

ClipPtr MakeTitleLaser() {
  auto s = Synth::RenderLayers(
      {Layer::Of(Wave::Saw).Glide(2400, 120, 0.7f).Perc(0.001f, 0.8f).Lp(5000).Level(0.6f),
       Layer::Of(Wave::Square).Duty(0.3f).Glide(1200, 60, 0.6f).Perc(0.001f, 0.7f).Level(0.35f),
       Layer::Of(Wave::Noise).Perc(0.001f, 0.2f).Hp(3000).Level(0.3f).Seed(101)},
      kRate);
  s = Padded(std::move(s), 0.4f);
  Synth::ApplyEcho(s, 0.12f, 0.4f, 0.35f, kRate);
  return Finish("title_laser", std::move(s));
}

ClipPtr MakeCoreAlarm() {
  std::vector<Layer> layers;
  for (int i = 0; i < 8; ++i) {
    layers.push_back(Layer::Of(Wave::Square)
                         .At(0.15f * i)
                         .Hz(i % 2 ? 740.0f : 988.0f)
                         .Hold(0.13f)
                         .Env(0.005f, 0.0f, 1.0f, 0.015f)
                         .Lp(3000)
                         .Level(0.6f));
  }
  return Finish("core_alarm", Synth::RenderLayers(layers, kRate), 0.7f);
}

ClipPtr MakeTubeOpen() {
  auto s = Synth::RenderLayers(
      {Layer::Of(Wave::Saw)
           .Glide(55, 110, 0.8f)
           .Hold(0.7f)
           .Env(0.05f, 0.2f, 0.7f, 0.3f)
           .Lp(800)
           .Level(0.7f),
       Layer::Of(Wave::Sine).At(0.8f).Glide(90, 40, 0.2f).Perc(0.002f, 0.25f).Level(0.9f)},
      kRate);
  Synth::MixInto(s, Whoosh(1.0f, 300, 3000, 2000, 0.8f, 111), 0, 0.6f);
  return Finish("tube_open", std::move(s));
}

ClipPtr MakeGate() {
  const float notes[] = {784.0f, 987.8f, 1174.7f, 1568.0f};
  std::vector<Layer> layers;
  for (int i = 0; i < 4; ++i) {
    layers.push_back(
        Layer::Of(Wave::Sine).At(0.04f * i).Hz(notes[i]).Perc(0.002f, 0.3f).Level(0.5f));
  }
  auto s = Padded(Synth::RenderLayers(layers, kRate), 0.3f);
  Synth::MixInto(s, Whoosh(0.5f, 1500, 5000, 2500, 1.0f, 121), 0, 0.5f);
  Synth::ApplyEcho(s, 0.08f, 0.3f, 0.3f, kRate);
  return Finish("gate", std::move(s));
}

// ---- Music ----------------------------------------------------------------------------

constexpr int R = -1000;  // a rest in a phrase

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

struct Tune {
  const char* key;
  float bpm;
  int bass;  // MIDI note of the key in the bass
  int lead;  // MIDI note of the melody's 0
  Wave lead_wave;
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

Track DrumTrack(float gain) {
  Instrument kit;
  kit.kind = Instrument::Kind::Drums;
  return MakeTrack(kit, gain);
}

// Wraps a chord root into a fifth below to a fifth above the key.
int Near(int semis) {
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
      const int steps[] = {0, 7, 12, 7};
      for (int i = 0; i < 4; ++i) {
        bass.Note(b0 + i, 0.9f, root + steps[i], i == 0 ? 1.0f : 0.8f);
      }
      break;
    }
  }
}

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
  if (intro) {
    return;
  }
  if (tune.drum_style == DrumStyle::Half) {
    hit(2, Drum::kSnare, 0.8f);
  } else {
    hit(1, Drum::kSnare, 0.9f);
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
    const int section_bar = (bar - tune.intro_bars) % 8;
    const bool intro = bar < tune.intro_bars;
    const bool in_melody = !intro && bar < tune.intro_bars + melody_bars;
    const bool second_pass = in_melody && bar >= tune.intro_bars + 8;
    AddBassBar(bass, tune, chord, b0);
    AddHarmonyBar(arp, pad, tune, chord, b0, second_pass || !in_melody);
    AddDrumBar(drums, tune, b0, intro, !intro && section_bar == 7 && bar != bars - 1,
               !intro && section_bar == 0);
  }
  for (int pass = 0; pass < tune.melody_passes; ++pass) {
    lead.cursor = 4.0f * (tune.intro_bars + 8 * pass);
    for (const Step& step : tune.melody) {
      lead.Then(step.semis == R ? -1 : tune.lead + step.semis, step.beats, 0.9f);
    }
  }
  // Notes played legato-ish: each one a little shorter than its step.
  for (auto& note : lead.notes) {
    note.length *= 0.92f;
  }
  song.tracks = {bass, arp, pad, lead, drums};
  return song;
}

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
  lead.Then(76, 1.5f).Then(74, 0.5f).Then(72, 1).Then(71, 1.5f).Then(68, 0.5f).Then(69, 3);
  Track bass = MakeTrack(BassInstrument(), 0.45f);
  bass.instrument.envelope = {0.01f, 0.4f, 0.6f, 0.5f};
  bass.Note(0, 2, 45).Note(2, 2, 41).Note(4, 1, 40).Note(5, 3, 33);
  // Am, Dm over F, E, Am.
  Track pad = MakeTrack(PadInstrument(), 0.1f);
  const int chords[][3] = {{57, 60, 64}, {53, 57, 62}, {52, 56, 59}, {57, 60, 64}};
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

// ---- Registry -------------------------------------------------------------------------

struct Effect {
  const char* address;
  ClipPtr (*make)();
};

const Effect kEffects[] = {
    {"Bgm/clear", MakeClearFanfare},
    {"Bgm/gameover", MakeGameOver},
    {"SE/decide", MakeDecide},
    {"SE/select", MakeSelect},
    {"SE/cancel", MakeCancel},
    {"SE/timeup", MakeTimeUp},
    {"lockon", MakeLockOn},
    {"homing", MakeHoming},
    {"destroy_target", MakeDestroyTarget},
    {"asteroid", MakeAsteroid},
    {"player_damage", MakePlayerDamage},
    {"roll_swish", MakeRollSwish},
    {"subtitle", MakeSubtitle},
    {"title_laser", MakeTitleLaser},
    {"lvup", MakeLevelUp},
    {"explosion_small", MakeExplosionSmall},
    {"explosion_large", MakeExplosionLarge},
    {"hit", MakeHit},
    {"vulcan", MakeVulcan},
    {"beam", MakeBeam},
    {"enemy_shot", MakeEnemyShot},
    {"core_alarm", MakeCoreAlarm},
    {"tube_open", MakeTubeOpen},
    {"gate", MakeGate},
    {"reward", MakeReward},
};

ClipPtr MakeVoiceFromAddress(const std::string& address) {
  const std::string_view prefix = kVoicePrefix;
  if (address.size() <= prefix.size() || address.compare(0, prefix.size(), prefix) != 0) {
    return nullptr;
  }
  return MakeVoiceChirp(address.substr(prefix.size()));
}

}  // namespace

ClipPtr MakeVoiceChirp(const std::string& line_name) {
  Dice dice(Fnv1a(line_name));
  const float base = dice.Uniform(850.0f, 1400.0f);
  const float ratios[] = {1.0f, 1.125f, 1.25f, 1.333f, 1.5f, 1.667f, 2.0f, 0.75f};
  const Wave wave = dice.Below(3) == 0 ? Wave::Triangle : Wave::Square;
  const int beeps = 4 + dice.Below(6);

  std::vector<Layer> layers;
  layers.push_back(Layer::Of(Wave::Noise)
                       .Perc(0.001f, 0.04f)
                       .Hp(2000)
                       .Level(0.5f)
                       .Seed(dice.Next()));  // key-up squelch
  float at = 0.06f;
  for (int i = 0; i < beeps; ++i) {
    const float length = dice.Uniform(0.035f, 0.09f);
    const float hz = base * ratios[dice.Below(8)];
    const int pulses = dice.Below(4) == 0 ? 2 : 1;
    for (int p = 0; p < pulses; ++p) {
      const float pulse = length / pulses;
      layers.push_back(Layer::Of(wave)
                           .At(at + p * pulse)
                           .Duty(dice.Uniform(0.3f, 0.5f))
                           .Glide(hz, hz * dice.Uniform(0.9f, 1.12f), pulse)
                           .Hold(pulse * 0.8f)
                           .Env(0.003f, 0.02f, 0.8f, pulse * 0.2f)
                           .Level(dice.Uniform(0.55f, 0.8f)));
    }
    at += length + dice.Uniform(0.015f, 0.05f);
  }
  layers.push_back(Layer::Of(Wave::Noise)
                       .At(at)
                       .Perc(0.002f, 0.08f, 0.02f)
                       .Hp(1500)
                       .Level(0.6f)
                       .Seed(dice.Next()));  // key-down squelch
  layers.push_back(Layer::Of(Wave::Noise)
                       .Hold(at + 0.05f)
                       .Env(0.005f, 0.0f, 1.0f, 0.03f)
                       .Lp(4000)
                       .Level(0.07f)
                       .Seed(dice.Next()));  // radio hiss

  std::vector<float> s = Synth::RenderLayers(layers, kRate);
  Synth::ApplyBandPass(s, 1700.0f, 0.9f, kRate);
  Synth::Saturate(s, 2.0f);
  return Finish(std::string(kVoicePrefix) + line_name, std::move(s), 0.7f);
}

void RegisterAll(const ClipRegistrar& reg) {
  for (const Effect& effect : kEffects) {
    reg(effect.address, effect.make);
  }
  for (const Tune& tune : kTunes) {
    const std::string address = std::string(kMusicPrefix) + tune.key;
    reg(address, [address, &tune] { return RenderTune(address, tune); });
  }
}

void RegisterPrefixes(const PrefixRegistrar& reg) {
  reg(kVoicePrefix, MakeVoiceFromAddress);
}

void RegisterAll(const ClipRegistrar& reg, const PrefixRegistrar& prefix_reg) {
  RegisterAll(reg);
  RegisterPrefixes(prefix_reg);
}

ClipFactory Resolve(const std::string& address) {
  ClipFactory found;
  RegisterAll([&](const std::string& fixed, ClipFactory make) {
    if (!found && fixed == address) {
      found = std::move(make);
    }
  });
  if (!found && address.size() > std::string_view(kVoicePrefix).size() &&
      address.starts_with(kVoicePrefix)) {
    found = [address] { return MakeVoiceFromAddress(address); };
  }
  return found;
}

std::vector<std::string> Addresses() {
  std::vector<std::string> out;
  RegisterAll([&](const std::string& address, const ClipFactory&) { out.push_back(address); });
  return out;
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
  return address.starts_with(prefix) && FindTune(std::string_view(address).substr(prefix.size()));
}

}  // namespace App::SoundBank
