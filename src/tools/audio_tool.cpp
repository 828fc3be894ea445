// wingtrace-audio: measures recordings of the mix (--record-audio) and every sound of the bank.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/audio/audio_clip.h"
#include "engine/audio/loudness.h"
#include "engine/audio/mixer.h"
#include "engine/audio/wav_file.h"
#include "engine/core/asset_store.h"
#include "resources/sound_bank.h"

namespace {

// The 1.01 in this text is a literal, while PrintKey tests against Engine::kSeamClickRatio, so the
// two have to be kept in step by hand.
constexpr const char* kUsage =
    "usage: wingtrace-audio measure FILE.wav\n"
    "       wingtrace-audio bank [KEY...]\n"
    "\n"
    "measure  prints the peak, clipped samples (at full scale), samples in the soft clip\n"
    "         (above the mixer's knee), RMS, integrated and largest momentary loudness\n"
    "         (BS.1770, LUFS) and the silence gaps of a WAV file.\n"
    "bank     synthesises every sound key, tune and radio line of the bank (or the KEYs\n"
    "         given) one by one and prints the same figures per key as a Markdown table,\n"
    "         played as the mixer plays it (mono on both sides, full volume), with the\n"
    "         loop seam of every looping tune: the jump across it against the wave's\n"
    "         steepest step inside (above 1.01 is a click).\n"
    "\n"
    "Exit status: 0; 1 when a file cannot be read, a key is unknown, renders silent or\n"
    "clips, or a loop seam clicks; 2 for bad usage.\n";

// Quieter than this peak is a key that renders silent.
constexpr double kSilentPeakDb = -60;

// Formats a level to one decimal, with anything at or below the silence floor shown as "-inf".
std::string Db(double value) {
  if (value <= Engine::kSilenceFloorDb) {
    return "-inf";
  }
  char text[32];
  std::snprintf(text, sizeof(text), "%.1f", value);
  return text;
}

int Measure(const std::string& path) {
  std::string error;
  const auto wav = Engine::ReadWav(path, &error);
  if (!wav) {
    std::fprintf(stderr, "wingtrace-audio: %s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  Engine::LevelOptions options;
  // Takes the knee from the mixer itself, so the soft clip count follows any change made there.
  options.knee = Engine::AudioMixer::kKnee;
  const Engine::AudioLevels l =
      Engine::MeasureLevels(wav->samples, wav->channels, wav->sample_rate, options);
  std::printf("file: %s (%d Hz, %d channels, %.2f s)\n", path.c_str(), wav->sample_rate,
              wav->channels, l.seconds);
  std::printf("peak: %s dBFS (%.4f)\n", Db(l.PeakDb()).c_str(), l.peak);
  std::printf("clipped samples: %lld\n", static_cast<long long>(l.clipped));
  std::printf("soft clip (above %.2f): %lld of %lld samples (%.4f %%)\n", options.knee,
              static_cast<long long>(l.over_knee), static_cast<long long>(l.samples),
              100.0 * l.OverKneeShare());
  std::printf("rms: %s dBFS\n", Db(l.rms_db).c_str());
  std::printf("integrated loudness: %s LUFS\n", Db(l.integrated_lufs).c_str());
  std::printf("max momentary loudness: %s LUFS\n", Db(l.max_momentary_lufs).c_str());
  double longest = 0;
  double longest_at = 0;
  for (const auto& gap : l.silences) {
    // The strict comparison keeps the earliest of several gaps of equal length.
    if (gap.length > longest) {
      longest = gap.length;
      longest_at = gap.start;
    }
  }
  // The two thresholds are printed from the options used for measuring, so the text can't drift
  // from the figures.
  std::printf("silence gaps (below %.0f dBFS for %.1f s or more): %zu", options.silence_db,
              options.silence_seconds, l.silences.size());
  if (!l.silences.empty()) {
    std::printf(", longest %.2f s at %.2f s", longest, longest_at);
  }
  std::printf("\n");
  for (const auto& gap : l.silences) {
    std::printf("  gap at %.2f s, %.2f s long\n", gap.start, gap.length);
  }
  return 0;
}

// The radio lines of the text tables: every "ope_" and "ally_" key is a voice address.
std::vector<std::string> VoiceAddresses() {
  std::vector<std::string> out;
  const auto text = Engine::AssetStore::Instance().LoadText("Text/radio");
  if (!text) {
    return out;
  }
  // With exceptions switched off, malformed JSON gives a discarded value, which is not an object
  // and so ends in the empty list below.
  const auto table = nlohmann::json::parse(*text, nullptr, false);
  if (!table.is_object()) {
    return out;
  }
  // The library keeps object members sorted by key, so the radio rows come out in alphabetical
  // order and not in file order.
  for (const auto& [key, value] : table.items()) {
    if (App::SoundBank::IsVoiceAddress(key)) {
      out.push_back(key);
    }
  }
  return out;
}

std::string Kind(const std::string& address) {
  // The looping test comes first, so that a looping address which also carries the music prefix is
  // still a "loop". PrintKey measures the seam for that kind only.
  if (App::SoundBank::IsLoopingMusic(address)) {
    return "loop";
  }
  if (address.starts_with(App::SoundBank::kMusicPrefix)) {
    return "music";
  }
  if (App::SoundBank::IsVoiceAddress(address)) {
    return "radio";
  }
  return "effect";
}

// One row of the table; false when the key fails a check.
bool PrintKey(const std::string& address, std::map<std::string, double>& loop_loudness) {
  // An address without a maker and a maker that returns no clip end alike, in a failed row. That
  // row has the same ten cells as a normal one, which keeps the Markdown table intact.
  const auto make = App::SoundBank::Resolve(address);
  const auto clip = make ? make() : nullptr;
  if (!clip) {
    std::printf("| %s | unknown | | | | | | | | FAIL: no clip |\n", address.c_str());
    return false;
  }
  // As the mixer plays it: a mono clip on both sides.
  std::vector<float> stereo;
  stereo.reserve(static_cast<size_t>(clip->Samples()) * 2);
  for (int i = 0; i < clip->Samples(); ++i) {
    const float left = clip->Sample(i, 0);
    // Any channel count other than two uses channel 0 for both sides. BS.1770 sums the power of
    // the channels, so a mono clip reads 10 * log10(2), about 3 dB, louder here than it would on
    // one side alone.
    const float right = clip->Channels() == 2 ? clip->Sample(i, 1) : left;
    stereo.push_back(left);
    stereo.push_back(right);
  }
  Engine::LevelOptions options;
  options.knee = Engine::AudioMixer::kKnee;
  const Engine::AudioLevels l = Engine::MeasureLevels(stereo, 2, clip->Frequency(), options);

  const std::string kind = Kind(address);
  // Stays empty for kinds other than "loop", which leaves the seam cell blank.
  std::string seam_step;
  std::vector<std::string> faults;
  if (kind == "loop") {
    const Engine::LoopSeam seam = Engine::MeasureLoopSeam(stereo, 2, clip->Frequency());
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", seam.step_ratio);
    seam_step = text;
    // Recorded before the checks, so a tune that fails one still counts in the loudness spread
    // printed by Bank.
    loop_loudness[address] = l.integrated_lufs;
    if (seam.step_ratio > Engine::kSeamClickRatio) {
      faults.push_back("seam clicks");
    }
  }
  // A peak of 0.001 is exactly -60 dBFS and passes; 0.0005 is about -66 dBFS and fails.
  if (l.PeakDb() < kSilentPeakDb) {
    faults.push_back("silent");
  }
  // A single sample at full scale is enough to fail the key.
  if (l.clipped > 0) {
    faults.push_back("clips");
  }
  // Faults are joined by spaces, so a loop with two of them reads "FAIL: seam clicks clips".
  std::string verdict = "ok";
  if (!faults.empty()) {
    verdict = "FAIL:";
    for (const std::string& f : faults) {
      verdict += " " + f;
    }
  }
  std::printf("| %s | %s | %.2f | %s | %lld | %s | %s | %s | %s | %s |\n", address.c_str(),
              kind.c_str(), l.seconds, Db(l.PeakDb()).c_str(), static_cast<long long>(l.clipped),
              Db(l.rms_db).c_str(), Db(l.integrated_lufs).c_str(), Db(l.max_momentary_lufs).c_str(),
              seam_step.c_str(), verdict.c_str());
  return faults.empty();
}

int Bank(std::vector<std::string> keys) {
  // Without keys the whole bank is measured: the addresses the bank lists, then the radio lines
  // from the text table.
  if (keys.empty()) {
    keys = App::SoundBank::Addresses();
    // The loop keeps the returned vector alive until it ends, so its strings can be moved out.
    for (std::string& voice : VoiceAddresses()) {
      keys.push_back(std::move(voice));
    }
  }
  // The ten columns must match both row formats in PrintKey in number and order.
  std::printf(
      "| key | kind | length s | peak dBFS | clipped | RMS dBFS | LUFS integrated | "
      "LUFS momentary max | seam step | check |\n");
  std::printf("|---|---|---:|---:|---:|---:|---:|---:|---:|---|\n");
  bool ok = true;
  // Keyed by address, so a tune named twice on the command line counts once in the spread.
  std::map<std::string, double> loops;
  for (const std::string& key : keys) {
    // PrintKey stands on the left of the && so that it runs for every key. The other way round,
    // the first failure would suppress all later rows.
    ok = PrintKey(key, loops) && ok;
  }
  // A spread needs two different tunes. With loops at -18.2 and -15.9 LUFS it is 2.3 dB.
  if (loops.size() > 1) {
    const auto [low, high] =
        std::minmax_element(loops.begin(), loops.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; });
    std::printf(
        "\nlooping tunes: integrated loudness from %s LUFS (%s) to %s LUFS (%s), spread %.1f dB\n",
        Db(low->second).c_str(), low->first.c_str(), Db(high->second).c_str(), high->first.c_str(),
        high->second - low->second);
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // Help that was asked for goes to standard output with status 0; a call without arguments prints
  // the same text to standard error with status 2.
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::fputs(kUsage, args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  // A wrong number of arguments to measure falls through to the usage text and status 2.
  if (args[0] == "measure" && args.size() == 2) {
    return Measure(args[1]);
  }
  if (args[0] == "bank") {
    return Bank({args.begin() + 1, args.end()});
  }
  std::fputs(kUsage, stderr);
  return 2;
}
