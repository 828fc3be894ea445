#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/task.h"

namespace Engine {
class AudioSource;
}  // namespace Engine

namespace App::Sound {

class Channel;

// The three sound channels of the game, on the root object.
class Manager : public Engine::Behaviour {
 public:
  enum class Type : int32_t { Bgm = 0, Se = 1, Env = 2 };

  // Stops every channel.
  void Stop();

  Channel* Get(Type type) const;
  Channel* BGM() const { return Get(Type::Bgm); }
  Channel* SE() const { return Get(Type::Se); }
  Channel* ENV() const { return Get(Type::Env); }

  // Music, effects, ambience (indexed by Type).
  std::array<Engine::Ref<Channel>, 3> mChannels{};
};

// One audio source playing clips by address. A channel either plays one
// clip at a time, where a request may be refused, deferred or allowed to
// interrupt by priority, or fires overlapping one-shots. The same address
// requested twice within kRepeatGuard seconds plays once. The channel's
// object name is the save key of its volume, restored at its first update.
//
// Delays and the repetition guard run on unscaled time, the clock that also
// advances play positions, so a deferred request lines up with the end of
// the clip it waits for.
class Channel : public Engine::Behaviour {
 public:
  static constexpr float kRepeatGuard = 0.1f;  // seconds
  // Added to a deferred request's wait so that the current clip has ended.
  static constexpr float kDeferMargin = 0.1f;  // seconds

  struct History {
    std::string name;  // address
    float time = 0;    // unscaled seconds at its last start
  };

  // Starts a play request and returns at once; the request is resolved in a
  // later frame (after `delay_time` unscaled seconds). A negative
  // `priority` neither waits nor defers; `delay_limit_time` >= 0 lets a
  // request refused by priority wait for the current clip if that ends in
  // time. `start_time` is the play position to start from, in seconds.
  void Play(const std::string& addr, float one_shot_volume = 1, bool is_loop = false,
            float delay_time = 0, int priority = -1, float delay_limit_time = -1,
            float start_time = 0);
  void Stop();

  // The volume curve: slider value in [0, 1] through (min, mid, max) =
  // mMinMidMax, piecewise linear with `mid` at 0.5.
  float AdjustVolume(float value) const;

  float Volume() const;
  // Sets the source's volume to AdjustVolume(value); NaN is ignored.
  void SetVolume(float value);
  float Pitch() const;
  void SetPitch(float pitch);

  const std::string& LastCue() const { return mLastCue; }
  // Priority of the clip started last; -1 when nothing was playing.
  int LastPriority() const { return mLastPriority; }
  const std::map<std::string, History>& Histories() const { return mHistories; }
  // The address of the clip set on the source (prefix + clip name); empty
  // without a clip.
  std::string CurrentAddress() const;

  Engine::Ref<Engine::AudioSource> mSource;
  bool mOneShot = false;
  // Prefix + a clip's name is the address it was loaded from. The sound
  // bank names its clips by their full address, hence empty.
  std::string mNamePrefix;
  float mDefaultValue = 0.5f;
  std::array<float, 3> mMinMidMax{0.0f, 0.5f, 1.0f};

 protected:
  void Start() override;

 private:
  struct Request {
    std::string addr;
    float one_shot_volume = 1;
    bool is_loop = false;
    float delay_time = 0;
    int priority = -1;
    float delay_limit_time = -1;
    float start_time = 0;
  };

  Engine::Routine PlayTask(Request request);
  // Steps 2-3 of a request: whether it goes on to play now. May defer it.
  bool PassesPriority(const Request& request);
  // Whether `addr` started less than kRepeatGuard ago; stamps it if not.
  bool IsRepeat(const std::string& addr);
  void StartClip(const Request& request);

  int mLastPriority = -1;
  std::map<std::string, History> mHistories;
  std::string mLastCue;
};

// Plays configured clips from a scene object: index 0 when it starts (and
// whenever it is enabled again) if mPlayOnStart is set.
class Player : public Engine::Behaviour {
 public:
  // Plays mNames[idx] after mDelay seconds of game time, unless the player
  // is disabled or destroyed meanwhile: ambience at volume 1, effects at
  // mOneShotVolume, music looped.
  void Play(int idx);

  Manager::Type mType = Manager::Type::Se;
  std::vector<std::string> mNames;
  bool mPlayOnStart = true;
  float mOneShotVolume = 1;
  float mDelay = 0;  // seconds of game time

 protected:
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  Engine::Routine PlayTask(int idx);
  void PlayNow(int idx) const;

  bool mStarted = false;
};

}  // namespace App::Sound
