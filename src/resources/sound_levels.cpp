#include "resources/sound_levels.h"

#include <string_view>
#include <utility>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/loudness.h"
#include "resources/sound_bank.h"

namespace App::SoundBank {
namespace {

// Music sits at -16 LUFS at full volume (-22 at the default volume of 0.5).
// The cues a player must hear (lock-on, missiles, kills, damage, the
// operator's radio) peak a few LU above it; frequent small sounds stay
// below it so that they do not bury the music.
constexpr Level kMusic{-16, false};
constexpr Level kRadio{-11, true};

struct Entry {
  std::string_view address;
  Level level;
};

constexpr Entry kLevels[] = {
    // Cues.
    {"lockon", {-11, true}},
    {"homing", {-11, true}},
    {"destroy_target", {-11, true}},
    {"explosion_large", {-11, true}},
    {"player_damage", {-11, true}},
    {"core_alarm", {-12, true}},
    {"ope_no_shield", {-9, true}},  // the low-shield warning
    // Stage and flight.
    {"asteroid", {-14, true}},
    {"tube_open", {-13, true}},
    {"gate", {-14, true}},
    {"explosion_small", {-17, true}},
    {"roll_swish", {-17, true}},
    {"beam", {-16, true}},
    {"enemy_shot", {-19, true}},
    {"hit", {-20, true}},
    {"vulcan", {-21, true}},
    // Screens.
    {"SE/decide", {-15, true}},
    {"SE/select", {-17, true}},
    {"SE/cancel", {-16, true}},
    {"SE/timeup", {-15, true}},
    {"subtitle", {-18, true}},
    {"title_laser", {-13, true}},
    {"lvup", {-14, true}},
    {"reward", {-14, true}},
};

}  // namespace

Level LevelOf(const std::string& address) {
  for (const Entry& entry : kLevels) {
    if (entry.address == address) {
      return entry.level;
    }
  }
  if (address.starts_with(kMusicPrefix)) {
    return kMusic;
  }
  if (IsVoiceAddress(address)) {
    return kRadio;
  }
  return {};
}

std::shared_ptr<Engine::AudioClip> Leveled(std::shared_ptr<Engine::AudioClip> clip) {
  if (!clip || clip->Channels() != 1) {
    return clip;
  }
  const Level level = LevelOf(clip->Name());
  std::vector<float> samples = clip->Data();
  const float gain = Engine::LoudnessGain(samples, clip->Frequency(), level.lufs,
                                          level.loudest_block, kLevelPeakCeiling);
  for (float& s : samples) {
    s *= gain;
  }
  return Engine::AudioClip::Create(clip->Name(), clip->Frequency(), 1, std::move(samples));
}

}  // namespace App::SoundBank
