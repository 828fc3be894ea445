#pragma once

#include <memory>
#include <string>

namespace Engine {
class AudioClip;
}  // namespace Engine

// The mix of the sound bank: every clip is scaled to a loudness of its own
// when it is made, measured as the mixer plays it at full volume (LUFS,
// BS.1770). Tunes are set by their integrated loudness, so that one tune is
// as loud as the next; short sounds by their loudest 400 ms, which is what a
// listener hears of them. docs/audio_mix.md lists the figures.
namespace App::SoundBank {

struct Level {
  double lufs = -16;
  bool loudest_block = true;  // false: integrated loudness
};

// No clip is scaled above this peak (-0.9 dBFS).
inline constexpr float kLevelPeakCeiling = 0.9f;

// The level of `address`: fixed addresses, music, and radio lines by prefix.
Level LevelOf(const std::string& address);

// `clip` scaled to LevelOf(its name); null stays null.
std::shared_ptr<Engine::AudioClip> Leveled(std::shared_ptr<Engine::AudioClip> clip);

}  // namespace App::SoundBank
