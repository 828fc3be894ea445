/*
 * Generates and shapes mono float samples. Oscillators, envelopes and sweeps give one value at a
 * time, filters carry state from sample to sample, and the buffer functions add echo, saturation,
 * gain and fades. RenderLayer chains them: the sweep sets the oscillator's pitch, the optional
 * filters follow, and envelope and gain come last; RenderLayers then mixes the results at their
 * start times. Oscillators and filters advance on each call, so they must be called once per
 * sample, in order, with a fresh object for each sound.
 */
#include "engine/audio/synth.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_clip.h"

namespace Engine::Synth {
namespace {

constexpr float kTwoPi = 6.28318531f;

// Correction around a discontinuity at phase 0 of a ramp advancing `dt` per
// sample (polyBLEP).
float PolyBlep(float t, float dt) {
  // Rises from -1 at the jump to 0 one sample after it, and from 0 one sample before to 1 just
  // ahead of it. Added to a step from -1 to 1, it makes both sides meet at 0. With dt = 0 neither
  // branch is taken, so nothing divides by zero.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0f;
  }
  if (t > 1.0f - dt) {
    t = (t - 1.0f) / dt;
    return t * t + t + t + 1.0f;
  }
  return 0.0f;
}

float Wrap01(float x) {
  // Using floor makes negative values wrap upwards: -0.25 becomes 0.75.
  return x - std::floor(x);
}

}  // namespace

// ---- Noise and oscillators ----------------------------------------------------------

Noise::Noise(uint32_t seed) : mState(seed != 0 ? seed : 0x9e3779b9u) {}

float Noise::Next() {
  // A xorshift step. A state of zero would stay zero for good, which is why the constructor
  // replaces a zero seed.
  mState ^= mState << 13;
  mState ^= mState >> 17;
  mState ^= mState << 5;
  // The top 24 bits fit a float exactly and map to the range from -1 up to, but not including, 1.
  return static_cast<float>(mState >> 8) * (2.0f / 16777216.0f) - 1.0f;
}

Oscillator::Oscillator(Wave wave, uint32_t seed, float duty) : mWave(wave), mNoise(seed) {
  SetDuty(duty);
  // Gives the Noise wave a value to hold during its first period.
  mHeld = mNoise.Next();
}

void Oscillator::SetDuty(float duty) {
  // NaN is tested apart because clamp would let it through.
  mDuty = std::isnan(duty) ? 0.5f : std::clamp(duty, 0.05f, 0.95f);
}

void Oscillator::SetPhase(float phase) {
  mPhase = std::isfinite(phase) ? Wrap01(phase) : 0.0f;
}

float Oscillator::Next(float hz, float rate) {
  // Phase advance per sample, capped at half a cycle. The cap is also why a single subtraction is
  // enough to wrap the phase below.
  const float dt = std::clamp(std::fabs(hz) / std::max(rate, 1.0f), 0.0f, 0.5f);
  float out = 0;
  switch (mWave) {
    case Wave::Sine:
      out = std::sin(kTwoPi * mPhase);
      break;
    case Wave::Square:
      // One correction for the rising edge at phase 0 and one, subtracted, for the falling edge at
      // mDuty. The shifted phase is 0 there: with duty 0.25, phase 0.25 + 1 - 0.25 wraps to 0.
      out = (mPhase < mDuty ? 1.0f : -1.0f) + PolyBlep(mPhase, dt) -
            PolyBlep(Wrap01(mPhase + 1.0f - mDuty), dt);
      break;
    case Wave::Saw:
      // The saw jumps down at the wrap, so the correction is subtracted.
      out = 2.0f * mPhase - 1.0f - PolyBlep(mPhase, dt);
      break;
    case Wave::Triangle:
      // The quarter shift starts the wave at 0 going up: phase 0 gives 0, 0.25 gives 1 and 0.75
      // gives -1.
      out = 1.0f - 4.0f * std::fabs(Wrap01(mPhase + 0.25f) - 0.5f);
      break;
    case Wave::Noise:
      // At zero frequency, or from half the sample rate up, each sample is a new random value. In
      // between a value is held for one period, so 1000 Hz at 48000 changes every 48 samples.
      if (dt <= 0.0f || dt >= 0.5f) {
        return mNoise.Next();
      }
      out = mHeld;
      break;
  }
  mPhase += dt;
  if (mPhase >= 1.0f) {
    mPhase -= 1.0f;
    if (mWave == Wave::Noise) {
      mHeld = mNoise.Next();
    }
  }
  return out;
}

// ---- Envelopes and sweeps -----------------------------------------------------------

float Adsr::Level(float t, float gate) const {
  // Level while the note is held. The decay is a squared curve: with sustain 0.5, halfway through
  // it gives 0.5 + 0.5 * 0.25 = 0.625. A zero attack or decay fails its test and so is not divided
  // by.
  auto held = [this](float at) {
    if (at < attack) {
      return at / attack;
    }
    at -= attack;
    if (at < decay) {
      const float left = 1.0f - at / decay;
      return sustain + (1.0f - sustain) * left * left;
    }
    return sustain;
  };
  // Negated so that NaN gives silence as well as negative times.
  if (!(t >= 0.0f)) {
    return 0.0f;
  }
  if (t < gate) {
    return held(t);
  }
  const float into_release = t - gate;
  if (into_release >= release) {
    return 0.0f;
  }
  const float left = 1.0f - into_release / release;
  // The release starts from the level reached at the gate, so a note let go halfway through its
  // attack falls from 0.5 instead of jumping to the sustain level.
  return held(std::max(gate, 0.0f)) * left * left;
}

float Sweep::At(float t) const {
  // Without a positive duration and two positive ends there is no ratio to glide by, so the value
  // switches from `from` to `to` at `time`.
  if (time <= 0.0f || t >= time || from <= 0.0f || to <= 0.0f) {
    return t >= time ? to : from;
  }
  // Moves by equal ratios in equal times, which sounds even: a glide from 150 to 42 Hz passes
  // about 79 Hz halfway.
  return from * std::pow(to / from, std::max(t, 0.0f) / time);
}

// ---- Filters ------------------------------------------------------------------------

void LowPass::SetCutoff(float hz, float rate) {
  const float nyquist = 0.5f * std::max(rate, 1.0f);
  hz = std::clamp(hz, 1.0f, nyquist);
  // Fraction of the distance to the input covered per sample: about 0.123 for 1000 Hz at 48000.
  // The clamped cutoff keeps it between 0 and 1, so the filter cannot overshoot.
  mA = 1.0f - std::exp(-kTwoPi * hz / std::max(rate, 1.0f));
}

float LowPass::Process(float x) {
  mZ += mA * (x - mZ);
  return mZ;
}

void BandPass::Set(float center_hz, float q, float rate) {
  rate = std::max(rate, 1.0f);
  center_hz = std::clamp(center_hz, 10.0f, 0.49f * rate);
  q = std::clamp(q, 0.1f, 50.0f);
  const float w = kTwoPi * center_hz / rate;
  const float alpha = std::sin(w) / (2.0f * q);
  const float a0 = 1.0f + alpha;
  // Dividing by a0 here saves it in Process. These coefficients give a gain of 1 at the centre
  // whatever q is, and the previous input has weight zero, so Process has no mX1 term.
  mB0 = alpha / a0;
  mB2 = -alpha / a0;
  mA1 = -2.0f * std::cos(w) / a0;
  mA2 = (1.0f - alpha) / a0;
}

float BandPass::Process(float x) {
  const float y = mB0 * x + mB2 * mX2 - mA1 * mY1 - mA2 * mY2;
  // The older value must be saved before mX1 is overwritten; the same goes for the outputs.
  mX2 = mX1;
  mX1 = x;
  mY2 = mY1;
  mY1 = y;
  return y;
}

// ---- Whole-buffer operations --------------------------------------------------------

void ApplyLowPass(std::vector<float>& samples, float cutoff_hz, int rate) {
  LowPass filter;
  filter.SetCutoff(cutoff_hz, static_cast<float>(rate));
  for (float& s : samples) {
    s = filter.Process(s);
  }
}

void ApplyHighPass(std::vector<float>& samples, float cutoff_hz, int rate) {
  HighPass filter;
  filter.SetCutoff(cutoff_hz, static_cast<float>(rate));
  for (float& s : samples) {
    s = filter.Process(s);
  }
}

void ApplyBandPass(std::vector<float>& samples, float center_hz, float q, int rate) {
  BandPass filter;
  filter.Set(center_hz, q, static_cast<float>(rate));
  for (float& s : samples) {
    s = filter.Process(s);
  }
}

std::vector<float> EchoTail(const std::vector<float>& samples, float delay_seconds, float feedback,
                            int rate, bool circular) {
  const size_t n = samples.size();
  std::vector<float> wet(n, 0.0f);
  const auto delay = static_cast<size_t>(std::max(delay_seconds, 0.0f) * std::max(rate, 0));
  // No usable delay gives silence of the input's length, so callers can add the result without
  // checking.
  if (delay == 0 || delay >= n) {
    return wet;
  }
  feedback = std::clamp(feedback, 0.0f, 0.95f);

  // wet[i] = dry[i - delay] + feedback * wet[i - delay]. A circular buffer
  // runs twice so that the second pass starts from the end's echoes.
  const int passes = circular ? 2 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    for (size_t i = circular ? 0 : delay; i < n; ++i) {
      // Adding n first keeps the unsigned subtraction from wrapping. With n = 10 and delay = 3,
      // sample 0 of a circular buffer reads sample 7. Going upwards matters, since wet[from] must
      // already hold its echo for the feedback to build.
      const size_t from = (i + n - delay) % n;
      wet[i] = samples[from] + feedback * wet[from];
    }
  }
  return wet;
}

void ApplyEcho(std::vector<float>& samples, float delay_seconds, float feedback, float mix,
               int rate, bool circular) {
  const std::vector<float> wet = EchoTail(samples, delay_seconds, feedback, rate, circular);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] += mix * wet[i];
  }
}

void Saturate(std::vector<float>& samples, float drive) {
  drive = std::max(drive, 0.01f);
  // Scales the curve so that 1 still maps to 1 at any drive. With drive 2, an input of 0.5 comes
  // out at about 0.79, so quiet parts gain the most. The floor on drive keeps this division
  // finite.
  const float norm = 1.0f / std::tanh(drive);
  for (float& s : samples) {
    s = std::tanh(s * drive) * norm;
  }
}

void Scale(std::vector<float>& samples, float gain) {
  for (float& s : samples) {
    s *= gain;
  }
}

float Peak(const std::vector<float>& samples) {
  float peak = 0;
  for (float s : samples) {
    peak = std::max(peak, std::fabs(s));
  }
  return peak;
}

void Normalize(std::vector<float>& samples, float peak) {
  const float current = Peak(samples);
  // A silent buffer is left as it is instead of being divided by zero.
  if (current > 1e-9f) {
    Scale(samples, peak / current);
  }
}

void FadeIn(std::vector<float>& samples, float seconds, int rate) {
  const size_t n = std::min(samples.size(), static_cast<size_t>(std::max(seconds, 0.0f) * rate));
  for (size_t i = 0; i < n; ++i) {
    samples[i] *= static_cast<float>(i) / static_cast<float>(n);
  }
}

void FadeOut(std::vector<float>& samples, float seconds, int rate) {
  const size_t n = std::min(samples.size(), static_cast<size_t>(std::max(seconds, 0.0f) * rate));
  const size_t total = samples.size();
  for (size_t i = 0; i < n; ++i) {
    // Counts back from the end, so the last sample becomes exactly 0. A buffer shorter than the
    // fade is faded over its whole length.
    samples[total - 1 - i] *= static_cast<float>(i) / static_cast<float>(n);
  }
}

void MixInto(std::vector<float>& target, const std::vector<float>& source, size_t offset,
             float gain) {
  // Grows the target to hold the source but does not shorten it; a gap before `offset` is filled
  // with silence.
  if (target.size() < offset + source.size()) {
    target.resize(offset + source.size(), 0.0f);
  }
  for (size_t i = 0; i < source.size(); ++i) {
    target[offset + i] += source[i] * gain;
  }
}

// ---- Layered sounds -----------------------------------------------------------------

std::vector<float> RenderLayer(const Layer& layer, int rate) {
  const float fr = static_cast<float>(std::max(rate, 1));
  // The cap of 60 s bounds the buffer whatever the envelope asks for.
  const float length = std::clamp(layer.envelope.Length(layer.gate), 0.0f, 60.0f);
  std::vector<float> out(static_cast<size_t>(length * fr));

  Oscillator osc(layer.wave, layer.seed, layer.duty);
  LowPass low;
  HighPass high;
  if (layer.lowpass_hz > 0) {
    low.SetCutoff(layer.lowpass_hz, fr);
  }
  if (layer.highpass_hz > 0) {
    high.SetCutoff(layer.highpass_hz, fr);
  }
  Oscillator vibrato(Wave::Sine);
  for (size_t i = 0; i < out.size(); ++i) {
    const float t = static_cast<float>(i) / fr;
    float hz = layer.pitch.At(t);
    if (layer.vibrato_semitones != 0.0f) {
      // The vibrato multiplies the swept pitch, so its depth in semitones stays the same
      // throughout a glide.
      hz *= std::exp2(layer.vibrato_semitones * vibrato.Next(layer.vibrato_hz, fr) / 12.0f);
    }
    float s = osc.Next(hz, fr);
    if (layer.lowpass_hz > 0) {
      s = low.Process(s);
    }
    if (layer.highpass_hz > 0) {
      s = high.Process(s);
    }
    out[i] = s * layer.envelope.Level(t, layer.gate) * layer.gain;
  }
  return out;
}

std::vector<float> RenderLayers(const std::vector<Layer>& layers, int rate) {
  std::vector<float> out;
  for (const Layer& layer : layers) {
    // The result ends with whichever layer finishes last, and an empty list gives an empty buffer.
    const auto offset = static_cast<size_t>(std::max(layer.start, 0.0f) * rate);
    MixInto(out, RenderLayer(layer, rate), offset);
  }
  return out;
}

float NoteHz(float note) {
  // Note 69 is 440 Hz and 12 notes double it, so 81 gives 880 Hz and 60 about 261.6 Hz. Fractional
  // notes work too.
  return 440.0f * std::exp2((note - 69.0f) / 12.0f);
}

std::shared_ptr<AudioClip> MakeClip(std::string name, std::vector<float> samples, int rate) {
  return AudioClip::Create(std::move(name), rate, 1, std::move(samples));
}

}  // namespace Engine::Synth
