#pragma once

#include <span>

#include "resources/sound_bank.h"

// The game's sound effects, synthesised by code: interface, weapons and
// impacts, flight and stage. Operator voice chirps (MakeVoiceChirp) are made
// here too.
namespace App::SoundBank {

// Every effect with its address, in registration order.
std::span<const FixedClip> EffectClips();

}  // namespace App::SoundBank
