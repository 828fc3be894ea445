/*
 * Turns a Song into one mono buffer. Each note is synthesised by RenderTone or RenderDrum, or
 * reused from a per-track cache, then added at its start time to a dry mix and, for tracks with
 * echo, to a send buffer. RenderSong then makes echoes from the send, adds them, saturates if
 * asked and normalises to the song's peak. A looping song keeps its buffer length throughout, with
 * tails wrapped to the start; any other song grows as needed, then is trimmed and faded.
 */
#include "engine/audio/sequencer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <compare>
#include <map>

namespace Engine::Synth {
namespace {

constexpr float kEndFade = 0.005f;
// Bounds the memory of a long song: 600 s at 48000 Hz is 28.8 million frames each for the mix and
// the send, before tails.
constexpr float kMaxSongSeconds = 600.0f;
// A song that does not loop ends where its tail falls below this (after
// normalisation; about -54 dB).
constexpr float kTailFloor = 2e-3f;

// How often (in samples) the filter cutoff follows its envelope.
constexpr int kFilterStride = 16;

std::vector<float> RenderTone(const Instrument& inst, const NoteEvent& note, float gate, int rate) {
  const float fr = static_cast<float>(rate);
  const float length = inst.envelope.Length(gate);
  std::vector<float> out(static_cast<size_t>(std::max(length, 0.0f) * fr));
  const float hz = NoteHz(static_cast<float>(note.pitch));
  // Frequency ratio of the second oscillator. 1200 cents make an octave, so 10 cents give about
  // 1.0058.
  const float detune = std::exp2(inst.detune_cents / 1200.0f);
  // The seed depends on the pitch alone, so rendering the same note again gives the same noise.
  const uint32_t seed = static_cast<uint32_t>(note.pitch * 7919 + 17);

  Oscillator main(inst.wave, seed, inst.duty);
  Oscillator second(inst.wave, seed ^ 0x5bd1e995u, inst.duty);
  // A different starting phase keeps the two oscillators from beginning in step and peaking
  // together at the note's start.
  second.SetPhase(0.37f);
  Oscillator sub(Wave::Sine);
  Oscillator vibrato(Wave::Sine);
  LowPass filter;
  const bool filtered = inst.lowpass_hz > 0 || inst.filter_env_hz > 0;
  // Halves the pair so that a detuned sound is about as loud as a single oscillator. The octave
  // layer is added after this and is not halved.
  const float voices = inst.detune_cents > 0 ? 0.5f : 1.0f;

  for (size_t i = 0; i < out.size(); ++i) {
    const float t = static_cast<float>(i) / fr;
    float f = hz;
    if (inst.vibrato_semitones > 0 && t > inst.vibrato_delay) {
      // Half a semitone swings the frequency between about 0.9715 and 1.0293 times its value. The
      // vibrato oscillator first advances here, after the delay, so it sets in from zero without a
      // jump in pitch.
      f *= std::exp2(inst.vibrato_semitones * vibrato.Next(inst.vibrato_hz, fr) / 12.0f);
    }
    float s = main.Next(f, fr);
    if (inst.detune_cents > 0) {
      s += second.Next(f * detune, fr);
    }
    s *= voices;
    if (inst.octave_layer > 0) {
      s += inst.octave_layer * sub.Next(0.5f * f, fr);
    }
    if (filtered) {
      // Sample 0 passes this test, so the cutoff is set before the filter is first used. The
      // stride saves an exponential on the samples between.
      if (i % kFilterStride == 0) {
        const float decay = std::max(inst.filter_decay, 1e-3f);
        filter.SetCutoff(
            std::max(inst.lowpass_hz, 20.0f) + inst.filter_env_hz * std::exp(-t / decay), fr);
      }
      s = filter.Process(s);
    }
    out[i] = s * inst.envelope.Level(t, gate) * note.velocity * inst.gain;
  }
  return out;
}

constexpr int kDrumVariants = 4;

// Identifies a sound within one track; the instrument is absent because each track has its own
// map. Velocity is held as bits because the map needs a total order, which float comparison does
// not give with NaN.
struct SoundKey {
  int pitch;
  int gate_frames;
  uint32_t velocity_bits;
  int variant;
  auto operator<=>(const SoundKey&) const = default;
};

uint32_t DrumSeed(uint32_t song_seed, int drum, int variant) {
  uint32_t h = song_seed * 2654435761u;
  h ^= static_cast<uint32_t>(drum) * 40503u + static_cast<uint32_t>(variant) * 9973u;
  h ^= h >> 15;
  return h * 2246822519u + 1;
}

// Adds `note` into `mix` at `offset`; past the end it wraps when `loop`.
void AddWrapped(std::vector<float>& mix, const std::vector<float>& note, size_t offset, float gain,
                bool loop) {
  // The size on entry. When looping it stays correct, and with 1000 frames a 300-sample note at
  // offset 900 puts its last 200 samples at 0 to 199. Otherwise each sample past it extends the
  // mix by one, after a zero-filled gap if the offset lies beyond the end.
  const size_t n = mix.size();
  for (size_t i = 0; i < note.size(); ++i) {
    size_t at = offset + i;
    if (at >= n) {
      if (!loop) {
        mix.resize(at + 1, 0.0f);
      } else {
        at %= n;
      }
    }
    mix[at] += note[i] * gain;
  }
}

}  // namespace

Track& Track::Note(float beat, float length, int pitch, float velocity) {
  notes.push_back({beat, length, pitch, velocity});
  return *this;
}

Track& Track::Then(int pitch, float beats, float velocity) {
  // Then(60, 1), Then(-1, 0.5), Then(62, 1) on a new track places notes at beats 0 and 1.5 and
  // leaves the cursor at 2.5. Note does not move the cursor, so the two can be mixed.
  if (pitch >= 0) {
    notes.push_back({cursor, beats, pitch, velocity});
  }
  cursor += beats;
  return *this;
}

float Song::SecondsPerBeat() const {
  return 60.0f / bpm;
}

float Song::LengthBeats() const {
  if (length_beats > 0) {
    return length_beats;
  }
  // Takes the latest end over all notes, as they may be stored in any order. Release tails are not
  // counted, and a song without notes has length 0.
  float end = 0;
  for (const Track& track : tracks) {
    for (const NoteEvent& note : track.notes) {
      end = std::max(end, note.beat + note.length);
    }
  }
  return end;
}

std::vector<float> RenderDrum(int drum, float velocity, uint32_t seed, int rate) {
  std::vector<Layer> layers;
  switch (drum) {
    case Drum::kKick:
      layers = {Layer::Of(Wave::Sine).Perc(0.001f, 0.16f, 0.02f).Glide(150, 42, 0.09f),
                Layer::Of(Wave::Noise).Perc(0.0005f, 0.006f).Level(0.25f).Lp(3000).Seed(seed)};
      break;
    case Drum::kSnare:
      layers = {Layer::Of(Wave::Triangle).Perc(0.001f, 0.08f).Glide(240, 170, 0.05f).Level(0.5f),
                Layer::Of(Wave::Noise).Perc(0.001f, 0.15f, 0.04f).Level(0.8f).Hp(900).Seed(seed)};
      break;
    case Drum::kClosedHat:
    case Drum::kOpenHat: {
      const float decay = drum == Drum::kOpenHat ? 0.22f : 0.04f;
      layers = {Layer::Of(Wave::Noise).Perc(0.0005f, decay).Level(0.45f).Hp(6000).Seed(seed)};
      break;
    }
    case Drum::kLowTom:
    case Drum::kHighTom: {
      // The pitch drops from 1.6 times this value, so the high tom falls from 272 to 170 Hz.
      const float hz = drum == Drum::kLowTom ? 110.0f : 170.0f;
      layers = {Layer::Of(Wave::Sine).Perc(0.001f, 0.25f, 0.03f).Glide(hz * 1.6f, hz, 0.08f)};
      break;
    }
    case Drum::kCrash:
      layers = {Layer::Of(Wave::Noise).Perc(0.001f, 1.2f, 0.1f).Level(0.5f).Hp(3500).Seed(seed)};
      break;
    default:
      layers = {Layer::Of(Wave::Noise).Perc(0.0005f, 0.01f).Level(0.3f).Seed(seed)};
      break;
  }
  std::vector<float> out = RenderLayers(layers, rate);
  // Velocity arrives already multiplied by the instrument's gain, so a product above 1 gets no
  // louder.
  Scale(out, std::clamp(velocity, 0.0f, 1.0f));
  return out;
}

std::vector<float> RenderSong(const Song& song, int rate) {
  // Written as a negated range so that a NaN tempo is rejected too.
  if (!(song.bpm >= 20.0f && song.bpm <= 400.0f) || rate <= 0) {
    return {};
  }
  const float spb = song.SecondsPerBeat();
  const float seconds = std::min(song.LengthBeats() * spb, kMaxSongSeconds);
  const auto frames = static_cast<size_t>(seconds * rate);
  if (frames == 0) {
    return {};
  }

  std::vector<float> mix(frames, 0.0f);
  std::vector<float> send(frames, 0.0f);
  for (const Track& track : song.tracks) {
    // Tunes repeat their notes: each distinct sound of a track is rendered
    // once. Drum hits cycle through a few noise variants, like a sampler.
    std::map<SoundKey, std::vector<float>> sounds;
    int hits = 0;
    for (const NoteEvent& note : track.notes) {
      const float start = note.beat * spb;
      // The negated comparisons also skip NaN. Notes starting at or after the end are dropped, not
      // wrapped, even in a looping song.
      if (!(start >= 0.0f) || start >= seconds || !(note.length > 0.0f)) {
        continue;
      }
      const bool drum = track.instrument.kind == Instrument::Kind::Drums;
      const float gate = note.length * spb;
      // RenderDrum takes no length, so drum keys use 0 and hits of different lengths share a
      // sound. `hits` counts across the whole track: kick, snare, kick get variants 0, 1 and 2.
      const SoundKey key{note.pitch, drum ? 0 : static_cast<int>(gate * rate),
                         std::bit_cast<uint32_t>(note.velocity), drum ? hits++ % kDrumVariants : 0};
      auto [it, fresh] = sounds.try_emplace(key);
      if (fresh) {
        // The instrument's gain is part of the cached sound; the track's gain is applied when it
        // is added to the mix.
        it->second = drum ? RenderDrum(note.pitch, note.velocity * track.instrument.gain,
                                       DrumSeed(song.seed, note.pitch, key.variant), rate)
                          : RenderTone(track.instrument, note, gate, rate);
      }
      const auto offset = static_cast<size_t>(start * rate);
      AddWrapped(mix, it->second, offset, track.gain, song.loop);
      if (track.echo > 0) {
        AddWrapped(send, it->second, offset, track.gain * track.echo, song.loop);
      }
    }
  }

  bool has_echo = false;
  for (const Track& track : song.tracks) {
    has_echo = has_echo || track.echo > 0;
  }
  const float echo_seconds = song.echo_beats * spb;
  if (!song.loop && has_echo) {
    // Room for the echoes to die away (each one `feedback` times the last).
    const float repeats = std::log(1e-2f) / std::log(std::clamp(song.echo_feedback, 0.05f, 0.9f));
    // With feedback 0.35 about 4.4 repeats bring an echo down to 1%; at 0.375 s each that adds
    // some 1.6 s, with 4 s as the limit. The clamp keeps the logarithm finite and away from zero.
    mix.resize(mix.size() + static_cast<size_t>(std::min(repeats * echo_seconds, 4.0f) * rate),
               0.0f);
  }
  if (has_echo) {
    // The two may have grown by different tails, and EchoTail returns as many samples as it is
    // given. The loop below relies on equal sizes.
    send.resize(mix.size(), 0.0f);
    const std::vector<float> wet =
        EchoTail(send, echo_seconds, song.echo_feedback, rate, song.loop);
    for (size_t i = 0; i < mix.size(); ++i) {
      mix[i] += wet[i];
    }
  }

  if (song.drive > 0) {
    // Bringing the mix to full scale first makes `drive` act the same however many notes overlap.
    Normalize(mix, 1.0f);
    Saturate(mix, song.drive);
  }
  Normalize(mix, std::clamp(song.peak, 0.0f, 1.0f));
  if (!song.loop) {
    // Trims the added tail but stops at the song's nominal length. The fade comes afterwards so
    // that it falls on the final end.
    while (mix.size() > frames && std::fabs(mix.back()) < kTailFloor) {
      mix.pop_back();
    }
    FadeOut(mix, kEndFade, rate);
  }
  return mix;
}

}  // namespace Engine::Synth
