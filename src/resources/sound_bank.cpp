#include "resources/sound_bank.h"

#include <string_view>

#include "resources/sound_effects.h"
#include "resources/sound_levels.h"
#include "resources/sound_music.h"

namespace App::SoundBank {
namespace {

ClipPtr MakeVoiceFromAddress(const std::string& address) {
  const std::string_view prefix = kVoicePrefix;
  if (address.size() <= prefix.size() || address.compare(0, prefix.size(), prefix) != 0) {
    return nullptr;
  }
  return MakeVoiceChirp(address.substr(prefix.size()));
}

}  // namespace

void RegisterAll(const ClipRegistrar& reg) {
  for (const FixedClip& clip : JingleClips()) {
    reg(clip.address, [make = clip.make] { return Leveled(make()); });
  }
  for (const FixedClip& clip : EffectClips()) {
    reg(clip.address, [make = clip.make] { return Leveled(make()); });
  }
  for (const std::string& key : MusicKeys()) {
    reg(std::string(kMusicPrefix) + key, [key] { return Leveled(MakeTune(key)); });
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

}  // namespace App::SoundBank
