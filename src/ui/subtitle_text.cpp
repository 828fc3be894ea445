/*
 * Set admits a line by priority and starts ShowLine, a coroutine that waits, shows the text, plays
 * the voice, holds the line and then frees the slot. Set and Setup both raise mSerial, and a
 * coroutine that wakes with an older number stops without touching the widget, so replaced lines
 * need no cancelling. A priority of -1 marks the slot as free, so a line needs 0 or more to be
 * accepted.
 */
#include "ui/subtitle_text.h"

#include <algorithm>

#include "core/manager.h"
#include "engine/core/game_object.h"
#include "engine/math/random.h"
#include "engine/ui/animator.h"
#include "resources/text_manager.h"
#include "ui/text_widgets.h"

namespace App::UI {

void SubtitleText::Setup(Sound::Manager::Type channel) {
  Hide(true);
  mChannel = channel;
  mPriority = -1;
  mKey.clear();
  ++mSerial;
}

bool SubtitleText::Set(const std::string& key, const std::string& voice, int priority,
                       float delay_time, float delay_limit_time, bool is_voice_only,
                       int variation_num) {
  if (mPriority >= priority) {
    return false;
  }

  std::string line = key;
  std::string clip = voice.empty() ? key : voice;
  if (variation_num > 0) {
    // One draw serves both strings, so the text and the voice keep the same variation.
    const std::string v = std::to_string(Engine::Random::Global().Range(0, variation_num));
    line += v;
    clip += v;
  }

  // Taken at once, so an equal or lower line is refused from now on.
  mPriority = priority;
  mKey = line;
  ShowLine(line, clip, priority, delay_time, delay_limit_time, is_voice_only, ++mSerial).Forget();
  return true;
}

bool SubtitleText::IsShown() const {
  return mActive && mActive->ActiveSelf();
}

float SubtitleText::HoldTime(const std::string& key) {
  const Text::Manager* text = Manager::Instance() ? Manager::Instance()->Text() : nullptr;
  const size_t length = text ? text->Get(key, Text::Manager::Lang::Us).size() : 0;
  // The English length counts whatever language is shown: 25 characters hold for 2.5 s, while 6
  // would give 0.6 s and are raised to 1 s.
  return std::max(kHoldPerChar * static_cast<float>(length), kHoldMin);
}

Engine::Task<> SubtitleText::ShowLine(std::string key, std::string voice, int priority,
                                      float delay_time, float delay_limit_time, bool is_voice_only,
                                      int serial) {
  // The widget can be destroyed during a wait, so `self` is tested before any member is read.
  Engine::Ref<SubtitleText> self(this);
  co_await Engine::Delay(delay_time, Engine::TimeKind::Realtime);
  if (!self || serial != mSerial) {
    co_return;
  }

  if (!is_voice_only) {
    if (mActive) {
      mActive->SetActive(true);
    }
    if (mText) {
      mText->Setup("#" + key);
    }
    if (mAnimator) {
      mAnimator->SetTrigger("open");
    }
  }
  if (Manager::Instance() && Manager::Instance()->Sound()) {
    if (Sound::Channel* channel = Manager::Instance()->Sound()->Get(mChannel)) {
      channel->Play(voice, 1, false, delay_time, priority, delay_limit_time);
    }
  }

  co_await Engine::Delay(HoldTime(key), Engine::TimeKind::Realtime);
  if (!self || serial != mSerial) {
    co_return;  // replaced by a newer line
  }
  Hide(is_voice_only);
  // The slot is free from here on, even if the close animation has only just been triggered.
  mPriority = -1;
  mKey.clear();
}

void SubtitleText::Hide(bool is_voice_only) {
  if (!is_voice_only && mAnimator && mAnimator->Enabled()) {
    mAnimator->SetTrigger("close");
    return;
  }
  if (mActive) {
    mActive->SetActive(false);
  }
}

}  // namespace App::UI
