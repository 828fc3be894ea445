/*
 * Synthesises the short sounds of the game as mono-style sample buffers described by layers: waves
 * or noise with a start time, pitch and envelope. A maker renders its layers, may add echo, a
 * second buffer or saturation, and ends in Finish, which sets the peak, fades the tail and wraps
 * the samples in a named clip. The table near the end ties addresses to makers for the registry,
 * which applies Leveled to their clips. Voice chirps take their layers from a generator seeded by
 * the line name and apply Leveled themselves. Seeds are fixed or derived from names, so a rebuilt
 * sound follows the same pattern.
 */
#include "resources/sound_effects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "engine/audio/audio_clip.h"
#include "engine/audio/synth.h"
#include "resources/sound_levels.h"

namespace App::SoundBank {
namespace {

using Engine::Synth::Adsr;
using Engine::Synth::Layer;
using Engine::Synth::Wave;
namespace Synth = Engine::Synth;

constexpr int kRate = 48000;
constexpr float kEffectPeak = 0.8f;
constexpr float kPi = 3.14159265f;

// ---- Helpers ------------------------------------------------------------------------

std::vector<float> Padded(std::vector<float> samples, float seconds) {
  // Appends silence for the echo to ring into; 0.15 s adds about 7200 samples. Makers call this
  // before ApplyEcho so that the repeats have room after the last note.
  samples.resize(samples.size() + static_cast<size_t>(seconds * kRate), 0.0f);
  return samples;
}

ClipPtr Finish(const std::string& name, std::vector<float> samples, float peak = kEffectPeak) {
  Synth::Normalize(samples, peak);
  // At 48 kHz the fade covers 192 samples. A buffer that stops in the middle of a wave would
  // otherwise end with a click.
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
    // Retuning every 32 samples, about 0.7 ms, avoids two powers per sample while the glide still
    // sounds smooth. Sample 0 always qualifies, so the filter is tuned before its first use.
    if (i % 32 == 0) {
      // The glide is exponential, so equal times cover equal pitch ratios; the frequencies must
      // therefore be above zero. From 500 to 2500 Hz, x = 0.25 gives 500 * 5^0.5, about 1118 Hz.
      // Both branches meet at peak_hz when x is 0.5.
      const float hz = x < 0.5f ? from_hz * std::pow(peak_hz / from_hz, 2.0f * x)
                                : peak_hz * std::pow(to_hz / peak_hz, 2.0f * x - 1.0f);
      band.Set(hz, q, kRate);
    }
    // The swell starts at 0, reaches about 0.59 at a quarter and 1 in the middle. Since x stays
    // below 1 the sine is not negative, which a power of 1.5 would turn into NaN.
    out[i] = band.Process(noise.Next()) * std::pow(std::sin(kPi * x), 1.5f);
  }
  return out;
}

// Small deterministic generator for patterns hashed from names.
class Dice {
 public:
  // The generator cannot leave a zero state, so the lowest bit is forced on. As a result, seeds
  // such as 70 and 71 give the same sequence.
  explicit Dice(uint64_t seed) : mState(seed | 1) {}
  uint32_t Next() {
    mState ^= mState << 13;
    mState ^= mState >> 7;
    mState ^= mState << 17;
    return static_cast<uint32_t>(mState >> 32);
  }
  float Uniform(float lo, float hi) {
    // Keeps 24 bits, which a float holds exactly, and divides by 2^24 for a fraction from 0 up to
    // but not including 1.
    return lo + (hi - lo) * static_cast<float>(Next() >> 8) / 16777216.0f;
  }
  // Needs n above zero, as the remainder by zero is undefined; the result runs from 0 to n - 1.
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }

 private:
  uint64_t mState;
};

uint64_t Fnv1a(std::string_view text) {
  uint64_t hash = 1469598103934665603ull;
  // Reading bytes as unsigned keeps those above 127 from being sign-extended, so a name hashes
  // alike on every platform. The multiplication wraps, which is well defined for unsigned
  // integers.
  for (unsigned char c : text) {
    hash = (hash ^ c) * 1099511628211ull;
  }
  return hash;
}

// ---- Interface sounds ---------------------------------------------------------------

ClipPtr MakeDecide() {
  // Two rising notes, the second 55 ms after the first and backed by a sine one octave lower.
  auto s = Synth::RenderLayers(
      {Layer::Of(Wave::Square).Duty(0.25f).Hz(1318.5f).Perc(0.002f, 0.06f).Level(0.6f),
       Layer::Of(Wave::Square).Duty(0.25f).At(0.055f).Hz(1760.0f).Perc(0.002f, 0.12f).Level(0.6f),
       Layer::Of(Wave::Sine).At(0.055f).Hz(880.0f).Perc(0.002f, 0.15f).Level(0.3f)},
      kRate);
  // The 0.15 s of padding holds two repeats at the 0.07 s echo spacing.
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
  // A falling pair, 880 Hz and then a slide from 587 to 520 Hz, the reverse of the rise in
  // MakeDecide.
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
  // The seed of the noise tick is fixed, so the sound does not change from one run to the next.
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
    // The notes start 65 ms apart and the first four die away quickly; the fifth, at 0.26 s, rings
    // for 0.45 s to close the run.
    const float decay = i == 4 ? 0.45f : 0.09f;
    layers.push_back(
        Layer::Of(Wave::Square).Duty(0.25f).At(at).Hz(notes[i]).Perc(0.002f, decay).Level(0.5f));
    // Doubles each note one octave lower to give the thin square wave some body.
    layers.push_back(
        Layer::Of(Wave::Triangle).At(at).Hz(notes[i] * 0.5f).Perc(0.002f, decay).Level(0.4f));
  }
  auto s = Padded(Synth::RenderLayers(layers, kRate), 0.2f);
  Synth::ApplyEcho(s, 0.09f, 0.35f, 0.3f, kRate);
  return Finish("lvup", std::move(s));
}

ClipPtr MakeReward() {
  // The upper note enters at 0.06 s with a triangle an octave below it, and the late vibrato sine
  // sits an octave above.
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
    // Each pulse lasts about 0.038 s with its release, inside a step of 0.05 s, so a short gap
    // keeps the three beeps apart. The sweep added below starts at 0.15 s, where a fourth pulse
    // would fall.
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
  // A noise hiss carries the exhaust, a saw climbing from 180 to 900 Hz the acceleration, and a
  // short low sine the launch thump.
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
  // The longest decay is 0.05 s, which keeps shots distinct when they are fired in quick
  // succession.
  auto s = Synth::RenderLayers(
      {Layer::Of(Wave::Noise).Perc(0.0005f, 0.04f).Lp(5000).Level(0.8f).Seed(5),
       Layer::Of(Wave::Sine).Glide(220, 80, 0.05f).Perc(0.001f, 0.05f).Level(0.7f),
       Layer::Of(Wave::Square).Glide(1400, 600, 0.02f).Perc(0.0005f, 0.02f).Level(0.25f)},
      kRate);
  return Finish("vulcan", std::move(s), 0.7f);
}

ClipPtr MakeBeam() {
  // The saws at 440 and 443 Hz drift in and out of phase about three times a second, which makes
  // the beam shimmer. Giving both the same pitch would lose that.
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
  // The falling square gives the hit its pitch, and the noise, with its lows removed, gives the
  // snap without covering it.
  auto s = Synth::RenderLayers(
      {Layer::Of(Wave::Square).Glide(900, 300, 0.05f).Perc(0.001f, 0.05f).Level(0.6f),
       Layer::Of(Wave::Noise).Perc(0.001f, 0.04f).Hp(1500).Level(0.7f).Seed(9)},
      kRate);
  return Finish("hit", std::move(s), 0.7f);
}

// Builds a blast from two noise bodies, a falling sine and a brief crack. The bodies and the sine
// scale with `seconds`, while the crack keeps its 0.05 s: for 1.4 s the second body decays over
// 1.19 s and the sine over 0.98 s. It uses seed to seed + 2, so blasts that are mixed together
// need seeds at least 3 apart to avoid sharing noise.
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
  // Saturation comes before Finish, whose normalising then sets the final peak whatever level the
  // drive leaves.
  Synth::Saturate(s, 1.8f);
  return s;
}

ClipPtr MakeExplosionSmall() {
  return Finish("explosion_small", Explosion(0.4f, 700.0f, 21));
}

ClipPtr MakeExplosionLarge() {
  auto s = Explosion(1.4f, 300.0f, 41);
  // A shorter second blast enters 0.12 s later at 0.6 of its level. It is over by about 0.92 s,
  // within the 1.4 s tail of the first, and its seeds 47 to 49 do not meet 41 to 43.
  Synth::MixInto(s, Explosion(0.8f, 500.0f, 47), static_cast<size_t>(0.12f * kRate), 0.6f);
  return Finish("explosion_large", std::move(s), 0.85f);
}

ClipPtr MakeDestroyTarget() {
  auto s = Explosion(0.7f, 600.0f, 61);
  // A two-note chime starts 0.1 s into the blast as the sign of success. It dies away by about 0.5
  // s, before the 0.7 s blast does.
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
  // The fixed seed makes the scattered grains fall the same way each time. The order of the draws
  // is part of the result: adding or moving one changes the grains that follow.
  Dice dice(71);
  for (int i = 0; i < 5; ++i) {  // crumbling grains
    // A grain starts by 0.25 s and decays within 0.15 s, so the last is gone by about 0.4 s, under
    // the 0.5 s noise bed.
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
  // Driven harder than the explosions, 3.0 against 1.8, for a rougher sound that stands out from
  // them.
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
  // The 0.4 s of padding leaves room for three repeats at 0.12 s.
  s = Padded(std::move(s), 0.4f);
  Synth::ApplyEcho(s, 0.12f, 0.4f, 0.35f, kRate);
  return Finish("title_laser", std::move(s));
}

ClipPtr MakeCoreAlarm() {
  std::vector<Layer> layers;
  for (int i = 0; i < 8; ++i) {
    // Even steps sound 988 Hz and odd ones 740 Hz, so the alarm starts high and alternates for 1.2
    // s. A tone takes about 0.145 s of its 0.15 s step, which leaves just enough gap to separate
    // them.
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
  // The saw rises an octave over 0.8 s, and the low thud starts at that moment, as if the opening
  // had reached its stop.
  auto s = Synth::RenderLayers(
      {Layer::Of(Wave::Saw)
           .Glide(55, 110, 0.8f)
           .Hold(0.7f)
           .Env(0.05f, 0.2f, 0.7f, 0.3f)
           .Lp(800)
           .Level(0.7f),
       Layer::Of(Wave::Sine).At(0.8f).Glide(90, 40, 0.2f).Perc(0.002f, 0.25f).Level(0.9f)},
      kRate);
  // Mixed in from sample 0, so the rush of air runs alongside the rising saw and on past the thud.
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
  // Padding comes before the whoosh and the echo, so both work on a buffer that already has its
  // tail.
  auto s = Padded(Synth::RenderLayers(layers, kRate), 0.3f);
  Synth::MixInto(s, Whoosh(0.5f, 1500, 5000, 2500, 1.0f, 121), 0, 0.5f);
  Synth::ApplyEcho(s, 0.08f, 0.3f, 0.3f, kRate);
  return Finish("gate", std::move(s));
}

// The address in a row matches the name its maker gives to Finish. Keep them equal:
// Channel::CurrentAddress rebuilds an address from the clip's name, and a mismatch would stop a
// channel from recognising the sound it is playing. The order here is also the order of
// registration.
const FixedClip kEffects[] = {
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

}  // namespace

std::span<const FixedClip> EffectClips() {
  // The span points into a static array, so it stays valid for the whole run after start-up.
  return kEffects;
}

namespace {

// A radio chirp whose pattern is hashed from `seed_name`, named `address`.
ClipPtr MakeChirp(const std::string& seed_name, const std::string& address) {
  // The generator is the only source of variation, so the name fixes the whole chirp. The draws
  // below depend on their order; inserting one would change the voice of existing lines.
  Dice dice(Fnv1a(seed_name));
  const float base = dice.Uniform(850.0f, 1400.0f);
  // Pitches are multiples of one base, so the beeps of a line sound related. The draw Below(8)
  // must match the number of entries.
  const float ratios[] = {1.0f, 1.125f, 1.25f, 1.333f, 1.5f, 1.667f, 2.0f, 0.75f};
  const Wave wave = dice.Below(3) == 0 ? Wave::Triangle : Wave::Square;
  // Gives 4 to 9 beeps.
  const int beeps = 4 + dice.Below(6);

  std::vector<Layer> layers;
  layers.push_back(Layer::Of(Wave::Noise)
                       .Perc(0.001f, 0.04f)
                       .Hp(2000)
                       .Level(0.5f)
                       .Seed(dice.Next()));  // key-up squelch
  // Starts the beeps after the opening squelch, which takes about 0.041 s.
  float at = 0.06f;
  for (int i = 0; i < beeps; ++i) {
    const float length = dice.Uniform(0.035f, 0.09f);
    const float hz = base * ratios[dice.Below(8)];
    // About one beep in four is split into two pulses that share its length, for a stutter like a
    // syllable.
    const int pulses = dice.Below(4) == 0 ? 2 : 1;
    for (int p = 0; p < pulses; ++p) {
      // A split beep of 0.08 s gives pulses of 0.04 s, each held for 0.032 s and released over
      // 0.008 s, so a pulse fills its share without running into the next.
      const float pulse = length / pulses;
      layers.push_back(Layer::Of(wave)
                           .At(at + p * pulse)
                           .Duty(dice.Uniform(0.3f, 0.5f))
                           .Glide(hz, hz * dice.Uniform(0.9f, 1.12f), pulse)
                           .Hold(pulse * 0.8f)
                           .Env(0.003f, 0.02f, 0.8f, pulse * 0.2f)
                           .Level(dice.Uniform(0.55f, 0.8f)));
    }
    // Moves past the beep and a random gap, so after the loop `at` is the time for the closing
    // squelch. It lies between about 0.26 s for four short beeps and 1.32 s for nine long ones.
    at += length + dice.Uniform(0.015f, 0.05f);
  }
  layers.push_back(Layer::Of(Wave::Noise)
                       .At(at)
                       .Perc(0.002f, 0.08f, 0.02f)
                       .Hp(1500)
                       .Level(0.6f)
                       .Seed(dice.Next()));  // key-down squelch
  // The hiss spans the beeps and, with its release, ends around at + 0.08 s, together with the
  // closing squelch.
  layers.push_back(Layer::Of(Wave::Noise)
                       .Hold(at + 0.05f)
                       .Env(0.005f, 0.0f, 1.0f, 0.03f)
                       .Lp(4000)
                       .Level(0.07f)
                       .Seed(dice.Next()));  // radio hiss

  std::vector<float> s = Synth::RenderLayers(layers, kRate);
  // Filtering the finished mix puts beeps, squelch and hiss through the same narrow radio band.
  // Saturation follows, so the overtones it adds are not filtered away again.
  Synth::ApplyBandPass(s, 1700.0f, 0.9f, kRate);
  Synth::Saturate(s, 2.0f);
  // Levelled here because the voice factories in the sound bank return this clip directly, unlike
  // the fixed effects, which are levelled on registration.
  return Leveled(Finish(address, std::move(s), 0.7f));
}

}  // namespace

ClipPtr MakeVoiceChirp(const std::string& line_name) {
  return MakeChirp(line_name, kVoicePrefix + line_name);
}

ClipPtr MakeAllyVoiceChirp(const std::string& line_name) {
  const std::string address = kAllyVoicePrefix + line_name;
  // The full address serves as both seed and name: the line "ok" is hashed as "ally_ok" here but
  // as "ok" for the operator.
  return MakeChirp(address, address);
}

}  // namespace App::SoundBank
