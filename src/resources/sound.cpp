/*
 * Turns requests for sounds by address into playback on the channels. Player picks a name and asks
 * the manager for its channel; Channel::Play only starts a routine, and the decision falls when
 * that routine wakes, judged against what the source is doing then. Priority is checked first,
 * then the repeat guard, and StartClip finally takes the clip from the pool. StartClip records the
 * priority that PassesPriority compares with the next request. A deferred request goes through
 * Play again and so meets the same checks a second time.
 */
#include "resources/sound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "core/manager.h"
#include "core/util.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/time.h"
#include "persistence/save_manager.h"
#include "resources/pool.h"

namespace App::Sound {
namespace {

// Clips kept per address in the clip pool.
constexpr int kClipPoolMax = 8;

std::string Num(float value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
  return text;
}

float Now() {
  return Engine::Time::unscaledTime();
}

}  // namespace

// ---- Manager --------------------------------------------------------------------

void Manager::Stop() {
  for (Channel* channel : mChannels) {
    if (channel) {
      channel->Stop();
    }
  }
}

Channel* Manager::Get(Type type) const {
  // A negative value becomes a huge index in the unsigned cast, so the single comparison rejects
  // out-of-range types at both ends.
  const auto index = static_cast<size_t>(type);
  return index < mChannels.size() ? mChannels[index] : nullptr;
}

// ---- Channel --------------------------------------------------------------------

void Channel::Play(const std::string& addr, float one_shot_volume, bool is_loop, float delay_time,
                   int priority, float delay_limit_time, float start_time) {
  APP_TRACE("addr:" + addr + " delay:" + Num(delay_time) + " pri:" + std::to_string(priority) +
            " limit:" + Num(delay_limit_time));
  if (addr.empty()) {
    Engine::Log::Warning("sound: empty address on channel " + GetGameObject()->Name());
    return;
  }
  // NaN and infinity are caught here because an infinite delay would never elapse.
  if (!std::isfinite(delay_time)) {
    Engine::Log::Warning("sound: delay of " + addr + " is not finite; played at once");
    delay_time = 0;
  }
  StartRoutine(PlayTask(
      {addr, one_shot_volume, is_loop, delay_time, priority, delay_limit_time, start_time}));
}

void Channel::Stop() {
  if (mSource) {
    mSource->Stop();
  }
}

Engine::Routine Channel::PlayTask(Request request) {
  // A zero delay still resolves in a later step, like every request.
  if (request.delay_time > 0) {
    co_await Engine::Delay(request.delay_time, Engine::TimeKind::Unscaled);
  } else {
    co_await Engine::NextFrame();
  }
  // Checked after the wait, because the source may have gone while the request was pending.
  if (!mSource) {
    Engine::Log::Error("sound: channel " + GetGameObject()->Name() + " has no audio source");
    co_return;
  }
  // The order matters: IsRepeat stamps the address, so it must run only for requests that passed
  // the priority check. Otherwise a refused request would make a following valid one look like a
  // repeat.
  if (!PassesPriority(request) || IsRepeat(request.addr)) {
    co_return;
  }
  StartClip(request);
}

bool Channel::PassesPriority(const Request& request) {
  if (!mSource->IsPlaying()) {
    // An idle source has no clip to compete with, so the old priority is forgotten. It stays at -1
    // if the repeat guard or a failed load then ends the request.
    mLastPriority = -1;
    return true;
  }
  if (request.priority < 0) {
    // The same cue already playing is left alone.
    return mOneShot || CurrentAddress() != request.addr;
  }
  // The comparison is strict: a request of priority 5 interrupts a clip of priority 4, but not
  // another of priority 5.
  if (mLastPriority < request.priority) {
    return true;
  }
  APP_TRACE("priority too low pri:" + std::to_string(request.priority) +
            "<=" + std::to_string(mLastPriority));
  if (request.delay_limit_time < 0) {
    return false;
  }
  const float remaining = mSource->Clip() ? mSource->Clip()->Length() - mSource->Time() : 0.0f;
  // With a 3.0 s clip at 2.2 s and a delay of 0.5, the wait is 0.8 + 0.5 + 0.1 = 1.4 s. A limit of
  // 2 defers the request by 1.4 s; a limit of 1.4 or less drops it.
  const float wait = remaining + request.delay_time + kDeferMargin;
  if (request.delay_limit_time > wait) {
    APP_TRACE("play later " + request.addr + " remaining " + Num(wait));
    // The limit of -1 means a deferred request cannot be deferred again: if it is outranked once
    // more on waking, it is dropped.
    Play(request.addr, request.one_shot_volume, request.is_loop, wait, request.priority, -1, 0);
  } else {
    APP_TRACE("cannot be played within the limit " + request.addr);
  }
  return false;
}

bool Channel::IsRepeat(const std::string& addr) {
  const float now = Now();
  auto [it, added] = mHistories.try_emplace(addr, History{addr, now});
  if (!added) {
    // A refused repeat leaves the stamp alone, so rapid requests cannot silence an address for
    // good. Requests at 0, 0.06 and 0.12 s give play, refuse, play.
    if (now - it->second.time < kRepeatGuard) {
      return true;
    }
    it->second.time = now;
  }
  return false;
}

void Channel::StartClip(const Request& request) {
  auto* pools = App::Manager::Instance() ? App::Manager::Instance()->PoolAudioClip() : nullptr;
  if (!pools) {
    Engine::Log::Error("sound: no clip pool for " + request.addr);
    return;
  }
  // Clips are taken and never returned: the pool only spares reloading.
  std::shared_ptr<Engine::AudioClip> clip = pools->Create(request.addr, kClipPoolMax)->Get();
  if (!clip) {
    Engine::Log::Error("sound: no clip at \"" + request.addr + "\"");
    return;
  }
  if (!mOneShot) {
    mSource->Stop();  // so that the start position applies to the same clip too
  }
  // One-shots set the clip too, so CurrentAddress and the remaining time in PassesPriority refer
  // to the latest one.
  mSource->SetClip(clip);
  mSource->SetLoop(request.is_loop);
  mSource->SetTime(request.start_time);
  mLastCue = request.addr;

  if (mOneShot) {
    mSource->PlayOneShot(clip, request.one_shot_volume);
  } else {
    APP_TRACE("Play clip:" + clip->Name() + " pri:" + std::to_string(request.priority));
    mSource->Play();
  }
  mLastPriority = request.priority;
}

std::string Channel::CurrentAddress() const {
  if (!mSource || !mSource->Clip()) {
    return {};
  }
  return mNamePrefix + mSource->Clip()->Name();
}

float Channel::AdjustVolume(float value) const {
  const auto [min, mid, max] = mMinMidMax;
  const float v = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
  // Each half of the slider covers its own span, and both give mid at 0.5. With (0, 0.3, 1), 0.25
  // maps to 0 + 0.5 * 0.3 = 0.15 and 0.75 to 0.3 + 0.5 * 0.7 = 0.65.
  const float out =
      v <= 0.5f ? min + 2.0f * v * (mid - min) : mid + 2.0f * (v - 0.5f) * (max - mid);
  APP_TRACE("[" + GetGameObject()->Name() + "] " + Num(value) + "=>" + Num(out));
  return out;
}

float Channel::Volume() const {
  return mSource ? mSource->Volume() : 0.0f;
}

void Channel::SetVolume(float value) {
  // AdjustVolume maps NaN to 0, so without this check a bad value would mute the channel instead
  // of leaving its volume as it was.
  if (std::isnan(value)) {
    Engine::Log::Warning("sound: volume NaN ignored on channel " + GetGameObject()->Name());
    return;
  }
  if (mSource) {
    mSource->SetVolume(AdjustVolume(value));
  }
}

float Channel::Pitch() const {
  return mSource ? mSource->Pitch() : 1.0f;
}

void Channel::SetPitch(float pitch) {
  if (mSource) {
    mSource->SetPitch(pitch);
  }
}

void Channel::Start() {
  Save::Manager* save = App::Manager::Instance() ? App::Manager::Instance()->Save() : nullptr;
  const std::string& key = GetGameObject()->Name();
  // The saved number is a slider position, not a source volume, so it has to go through the curve
  // like a live change.
  SetVolume(save ? save->GetFloat(key, mDefaultValue) : mDefaultValue);
}

// ---- Player ---------------------------------------------------------------------

void Player::Play(int idx) {
  StartRoutine(PlayTask(idx));
}

Engine::Routine Player::PlayTask(int idx) {
  if (mDelay > 0) {
    co_await Engine::Delay(mDelay, Engine::TimeKind::Scaled);
  }
  // Tested again after the delay, since the player can be disabled while the routine waits.
  if (IsActiveAndEnabled()) {
    PlayNow(idx);
  }
}

void Player::PlayNow(int idx) const {
  if (idx < 0 || idx >= static_cast<int>(mNames.size())) {
    Engine::Log::Warning("sound player " + GetGameObject()->Name() + ": no clip at index " +
                         std::to_string(idx));
    return;
  }
  Sound::Manager* sound = App::Manager::Instance() ? App::Manager::Instance()->Sound() : nullptr;
  Channel* channel = sound ? sound->Get(mType) : nullptr;
  if (!channel) {
    Engine::Log::Error("sound player " + GetGameObject()->Name() + ": no channel");
    return;
  }
  const std::string& name = mNames[static_cast<size_t>(idx)];
  switch (mType) {
    case Manager::Type::Env:
      channel->Play(name, 1);
      break;
    case Manager::Type::Se:
      channel->Play(name, mOneShotVolume);
      break;
    case Manager::Type::Bgm:
      // Music goes out with the default priority of -1, so on a channel that is not one-shot,
      // asking for the track already playing lets it run on instead of restarting it.
      channel->Play(name, 1, true);
      break;
  }
}

void Player::Start() {
  // Set before the first play, so that a later OnEnable knows the start has happened and may play
  // by itself.
  mStarted = true;
  if (mPlayOnStart) {
    Play(0);
  }
}

void Player::OnEnable() {
  // The first start waits for Start, after a builder has filled the names.
  if (mStarted && mPlayOnStart) {
    Play(0);
  }
}

void Player::OnDisable() {
  // Disabling the player cuts ambience only; effects and music already handed to their channel
  // play on.
  if (mType != Manager::Type::Env) {
    return;
  }
  Sound::Manager* sound = App::Manager::Instance() ? App::Manager::Instance()->Sound() : nullptr;
  if (sound && sound->ENV()) {
    sound->ENV()->Stop();
  }
}

}  // namespace App::Sound
