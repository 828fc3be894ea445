#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Engine {

class AudioClip;

// Building blocks for synthesised sounds: oscillators, envelopes, pitch
// sweeps, filters, echo and layering, all on mono float buffers. Every
// function is deterministic: noise comes from explicit seeds, so the same
// inputs give the same samples on every run and platform.
namespace Synth {

enum class Wave : uint8_t { Sine, Square, Saw, Triangle, Noise };

// White noise in [-1, 1) from a 32-bit xorshift generator.
class Noise {
 public:
  explicit Noise(uint32_t seed = 1);
  float Next();

 private:
  uint32_t mState;
};

// A phase-accumulating oscillator. Square and saw are band-limited
// (polyBLEP) so that high notes do not alias harshly. Sine and triangle start
// at zero. Noise at a frequency below half the rate is sample-and-hold noise
// (lower = rougher and darker); at 0 Hz it is white.
class Oscillator {
 public:
  explicit Oscillator(Wave wave, uint32_t seed = 1, float duty = 0.5f);

  // The next sample at `hz` for output rate `rate`; advances the phase.
  float Next(float hz, float rate);
  void SetDuty(float duty);  // square only, clamped to [0.05, 0.95]
  void SetPhase(float phase);

 private:
  Wave mWave;
  float mPhase = 0;
  float mDuty;
  float mHeld = 0;
  Noise mNoise;
};

// Attack, decay, release in seconds; sustain is a level in [0, 1].
struct Adsr {
  float attack = 0.005f;
  float decay = 0.1f;
  float sustain = 0.7f;
  float release = 0.05f;

  // Level in [0, 1] at `t` seconds after note-on for a note held `gate`
  // seconds: a linear rise to 1 at `attack`, a curved fall to `sustain`
  // over `decay`, and a curved release from the level reached at `gate`.
  float Level(float t, float gate) const;
  // Seconds until silence for a note held `gate` seconds.
  float Length(float gate) const { return gate + release; }
};

// An exponential glide from `from` to `to` Hz over `time` seconds, then held.
struct Sweep {
  float from = 440;
  float to = 440;
  float time = 0;

  float At(float t) const;
};

// One-pole low-pass (6 dB/octave).
class LowPass {
 public:
  void SetCutoff(float hz, float rate);
  float Process(float x);

 private:
  float mA = 1;
  float mZ = 0;
};

// One-pole high-pass: the input minus its low-passed part.
class HighPass {
 public:
  void SetCutoff(float hz, float rate) { mLow.SetCutoff(hz, rate); }
  float Process(float x) { return x - mLow.Process(x); }

 private:
  LowPass mLow;
};

// Resonant band-pass (biquad, 0 dB at the centre); a higher `q` narrows it.
class BandPass {
 public:
  void Set(float center_hz, float q, float rate);
  float Process(float x);

 private:
  float mB0 = 1, mB2 = 0, mA1 = 0, mA2 = 0;
  float mX1 = 0, mX2 = 0, mY1 = 0, mY2 = 0;
};

// ---- Whole-buffer operations ---------------------------------------------------

void ApplyLowPass(std::vector<float>& samples, float cutoff_hz, int rate);
void ApplyHighPass(std::vector<float>& samples, float cutoff_hz, int rate);
void ApplyBandPass(std::vector<float>& samples, float center_hz, float q, int rate);
// Feedback delay: adds `mix` times the echoes (each `feedback` times the one
// before) `delay_seconds` apart. A circular buffer is treated as a loop, so
// echoes of its end continue at its start.
// Only the echoes of ApplyEcho (mix 1), for an effect send.
std::vector<float> EchoTail(const std::vector<float>& samples, float delay_seconds, float feedback,
                            int rate, bool circular = false);
void ApplyEcho(std::vector<float>& samples, float delay_seconds, float feedback, float mix,
               int rate, bool circular = false);
// tanh saturation; `drive` > 1 adds grit.
void Saturate(std::vector<float>& samples, float drive);
void Scale(std::vector<float>& samples, float gain);
// Scales so that the largest magnitude is `peak` (silence stays silent).
void Normalize(std::vector<float>& samples, float peak);
void FadeIn(std::vector<float>& samples, float seconds, int rate);
void FadeOut(std::vector<float>& samples, float seconds, int rate);
// Adds `source` times `gain` into `target` from frame `offset`, growing
// `target` as needed.
void MixInto(std::vector<float>& target, const std::vector<float>& source, size_t offset,
             float gain = 1);
float Peak(const std::vector<float>& samples);

// ---- Layered sounds ------------------------------------------------------------

// One synthesised layer of a sound: an oscillator through an envelope, with
// a pitch sweep, vibrato and optional filters.
// Written fluently: Layer::Of(Wave::Sine).Glide(150, 42, 0.09f).Env(0.001f, 0.16f, 0, 0.05f).
struct Layer {
  static Layer Of(Wave wave) {
    Layer layer;
    layer.wave = wave;
    if (wave == Wave::Noise) {
      layer.pitch = {0, 0, 0};  // white unless a rate is given
    }
    return layer;
  }
  Layer& At(float seconds) { return start = seconds, *this; }
  Layer& Hold(float seconds) { return gate = seconds, *this; }
  Layer& Hz(float hz) { return pitch = {hz, hz, 0}, *this; }
  Layer& Glide(float from_hz, float to_hz, float seconds) {
    return pitch = {from_hz, to_hz, seconds}, *this;
  }
  Layer& Env(float a, float d, float s, float r) { return envelope = {a, d, s, r}, *this; }
  // A percussive shape: rise over `attack`, fall to silence over `decay`.
  Layer& Perc(float attack, float decay, float release = 0.01f) {
    gate = attack + decay;
    envelope = {attack, decay, 0, release};
    return *this;
  }
  Layer& Level(float level) { return gain = level, *this; }
  Layer& Duty(float value) { return duty = value, *this; }
  Layer& Vibrato(float hz, float semitones) {
    vibrato_hz = hz;
    vibrato_semitones = semitones;
    return *this;
  }
  Layer& Lp(float hz) { return lowpass_hz = hz, *this; }
  Layer& Hp(float hz) { return highpass_hz = hz, *this; }
  Layer& Seed(uint32_t value) { return seed = value, *this; }

  Wave wave = Wave::Sine;
  float start = 0;    // seconds into the sound
  float gate = 0.1f;  // seconds held before the release
  Sweep pitch;
  float duty = 0.5f;
  float vibrato_hz = 0;
  float vibrato_semitones = 0;
  Adsr envelope;
  float gain = 1;
  float lowpass_hz = 0;   // 0 = off
  float highpass_hz = 0;  // 0 = off
  uint32_t seed = 1;
};

// The layer alone, envelope.Length(gate) seconds long.
std::vector<float> RenderLayer(const Layer& layer, int rate);
// Every layer mixed at its start time.
std::vector<float> RenderLayers(const std::vector<Layer>& layers, int rate);

// Frequency of a MIDI note number (69 = A4 = 440 Hz).
float NoteHz(float note);

// A mono clip from `samples`; null (and an error log) when they are empty or
// not finite.
std::shared_ptr<AudioClip> MakeClip(std::string name, std::vector<float> samples, int rate);

}  // namespace Synth
}  // namespace Engine
