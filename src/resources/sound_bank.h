#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Engine {
class AudioClip;
}  // namespace Engine

// The registry of every sound the game plays, by address: the effects
// (sound_effects.h) and the music (sound_music.h), synthesised by code.
// Factories are registered, not clips: a clip is synthesised the
// first time its address is loaded (the asset store caches it), so start-up
// pays nothing for sounds a run never plays.
//
// Addresses: Addresses() lists the fixed ones ("Bgm/clear", "SE/decide",
// "lockon", ...). Operator voice lines are "ope_" + line name and ally radio
// lines "ally_" + line name; line names come from the text tables, so they
// are served by prefix resolvers that make a radio chirp for any name
// (MakeVoiceChirp, MakeAllyVoiceChirp).
namespace App::SoundBank {

using ClipPtr = std::shared_ptr<Engine::AudioClip>;
using ClipFactory = std::function<ClipPtr()>;
using ClipRegistrar = std::function<void(const std::string& address, ClipFactory make)>;
using PrefixFactory = std::function<ClipPtr(const std::string& address)>;
using PrefixRegistrar = std::function<void(const std::string& prefix, PrefixFactory make)>;

// A fixed address and the factory of its clip.
struct FixedClip {
  const char* address;
  ClipPtr (*make)();
};

inline constexpr const char* kVoicePrefix = "ope_";
inline constexpr const char* kAllyVoicePrefix = "ally_";
inline constexpr const char* kMusicPrefix = "Bgm/";

// Calls `reg` once for every fixed address.
void RegisterAll(const ClipRegistrar& reg);
// Calls `reg` with kVoicePrefix and kAllyVoicePrefix, each with a factory
// taking the full address ("ope_mission_clear"); it returns null for the bare
// prefix.
void RegisterPrefixes(const PrefixRegistrar& reg);
// Both of the above.
void RegisterAll(const ClipRegistrar& reg, const PrefixRegistrar& prefix_reg);

// The factory for a fixed or prefixed address; empty when unknown.
ClipFactory Resolve(const std::string& address);

// Every fixed address, in registration order.
std::vector<std::string> Addresses();
// The mission and screen music keys: "Bgm/" + key is a looping tune.
std::vector<std::string> MusicKeys();
// Whether `address` is one of the looping tunes.
bool IsLoopingMusic(const std::string& address);

// The radio chirp of operator line `line_name`: a pattern of short filtered
// beeps hashed from the name over radio noise, band-limited like a radio.
// Equal names give equal clips; different names sound different.
ClipPtr MakeVoiceChirp(const std::string& line_name);
// The chirp of an ally's radio line `line_name`: made like the operator's, but
// hashed from the ally address, so the two voices of one line differ.
ClipPtr MakeAllyVoiceChirp(const std::string& line_name);
// Whether `address` is a voice line of either speaker (a prefix and a name).
bool IsVoiceAddress(const std::string& address);

}  // namespace App::SoundBank
