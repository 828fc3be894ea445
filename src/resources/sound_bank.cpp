/*
 * Maps sound addresses to the functions that synthesise them. Fixed addresses come from the
 * jingle, effect and music lists, and voice lines are recognised by prefix. Resolve and Addresses
 * have no table of their own: they run RegisterAll with a callback that searches or collects, so a
 * new list entry reaches them without further changes.
 */
#include "resources/sound_bank.h"

#include <string_view>

#include "resources/sound_effects.h"
#include "resources/sound_levels.h"
#include "resources/sound_music.h"

namespace App::SoundBank {
namespace {

struct VoicePrefix {
  std::string_view prefix;
  ClipPtr (*make)(const std::string& line_name);
};

// Registration, recognition and synthesis of voices all walk this table, so a new speaker needs
// one row here.
constexpr VoicePrefix kVoicePrefixes[] = {{kVoicePrefix, MakeVoiceChirp},
                                          {kAllyVoicePrefix, MakeAllyVoiceChirp}};

bool HasName(const std::string& address, std::string_view prefix) {
  // The strict size test rejects a bare prefix, which has no line name to make a chirp from.
  return address.size() > prefix.size() && address.starts_with(prefix);
}

ClipPtr MakeVoiceFromAddress(const std::string& address) {
  for (const VoicePrefix& voice : kVoicePrefixes) {
    if (HasName(address, voice.prefix)) {
      // For example, "ope_mission_clear" calls MakeVoiceChirp with "mission_clear".
      return voice.make(address.substr(voice.prefix.size()));
    }
  }
  return nullptr;
}

}  // namespace

void RegisterAll(const ClipRegistrar& reg) {
  for (const FixedClip& clip : JingleClips()) {
    // Captures the function pointer by value, so the factory does not depend on the loop variable
    // and no sound is built yet.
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
  for (const VoicePrefix& voice : kVoicePrefixes) {
    reg(std::string(voice.prefix), MakeVoiceFromAddress);
  }
}

bool IsVoiceAddress(const std::string& address) {
  for (const VoicePrefix& voice : kVoicePrefixes) {
    if (HasName(address, voice.prefix)) {
      return true;
    }
  }
  return false;
}

void RegisterAll(const ClipRegistrar& reg, const PrefixRegistrar& prefix_reg) {
  RegisterAll(reg);
  RegisterPrefixes(prefix_reg);
}

ClipFactory Resolve(const std::string& address) {
  ClipFactory found;
  RegisterAll([&](const std::string& fixed, ClipFactory make) {
    // The first match wins if an address is listed twice; the walk still visits the remaining
    // entries.
    if (!found && fixed == address) {
      found = std::move(make);
    }
  });
  if (!found && IsVoiceAddress(address)) {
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
