#pragma once

#include <deque>
#include <functional>
#include <map>

namespace App {

// A small state machine stepped by its owner: per-state enter, per-frame
// and leave actions, optional durations on the scaled game clock, and a
// queue of states to enter next.
class Mode {
 public:
  using Action = std::function<void()>;
  struct Actions {
    Action mOnInit;
    Action mOnUpdate;
    Action mOnTerm;
    float mTime = 0;  // seconds; 0 = unlimited
  };

  void Regist(int idx, Action on_init, Action on_update, Action on_term, float time = 0);
  void Set(int idx);
  void Add(int idx);
  void Next();
  void Clear();
  void Update();

  int Value() const { return mMode; }
  float TotalTime() const;
  float RemainTime() const;
  float Progress() const;

 private:
  const Actions* Current() const;

  int mMode = -1;
  bool mIsInit = false;
  float mTimer = 0;
  std::map<int, Actions> mActions;
  std::deque<int> mQueue;
};

}  // namespace App
