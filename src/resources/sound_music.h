#pragma once

#include <span>
#include <string_view>

#include "resources/sound_bank.h"

// The game's music, composed by code: the looping mission and screen tunes
// and the jingles that play once. MusicKeys and IsLoopingMusic live here.
namespace App::SoundBank {

// The jingles ("Bgm/clear", "Bgm/gameover") with their addresses.
std::span<const FixedClip> JingleClips();
// The looping tune of music key `key` (named "Bgm/" + key); null for an unknown key.
ClipPtr MakeTune(std::string_view key);

}  // namespace App::SoundBank
