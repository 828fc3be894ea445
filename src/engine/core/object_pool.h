/*
 * Recycles items through a vector used as a stack, so the item released last is handed out first.
 * The caller owns an item between Get and Release, and the hooks run at each handover.
 */
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "engine/core/log.h"

namespace Engine {

// A stack of inactive items with hooks. Get pops one or creates one;
// Release pushes it back below the maximum and destroys it beyond. Items
// that are out are not tracked.
template <class T>
class ObjectPool {
 public:
  struct Hooks {
    std::function<T()> create;
    std::function<void(T&)> on_get;
    std::function<void(T&)> on_release;
    std::function<void(T&)> on_destroy;
    std::function<bool(const T&)> is_valid;  // items that died meanwhile are dropped
  };

  ObjectPool(Hooks hooks, bool check_duplicates, int default_capacity, int max_size)
      : mHooks(std::move(hooks)), mCheckDuplicates(check_duplicates), mMaxSize(max_size) {
    mInactive.reserve(default_capacity > 0 ? default_capacity : 0);
  }
  ~ObjectPool() { Clear(); }
  ObjectPool(const ObjectPool&) = delete;
  ObjectPool& operator=(const ObjectPool&) = delete;

  T Get() {
    T item{};
    bool found = false;
    // Items that fail is_valid are discarded without on_destroy, and the search goes on until one
    // passes or the stack is empty.
    while (!found && !mInactive.empty()) {
      item = std::move(mInactive.back());
      mInactive.pop_back();
      found = !mHooks.is_valid || mHooks.is_valid(item);
    }
    if (!found) {
      item = mHooks.create ? mHooks.create() : T{};
    }
    if (mHooks.on_get) {
      mHooks.on_get(item);
    }
    return item;
  }

  void Release(T item) {
    // Checked before on_release, so a duplicate doesn't run the hook again. The scan is linear in
    // the number of held items.
    if (mCheckDuplicates) {
      for (const T& held : mInactive) {
        if (held == item) {
          Log::Error("an item was released to its pool twice");
          return;
        }
      }
    }
    if (mHooks.on_release) {
      mHooks.on_release(item);
    }
    // With a maximum of 2 and two items held, a third goes to on_destroy; a maximum of 0 keeps
    // none.
    if (static_cast<int>(mInactive.size()) < mMaxSize) {
      mInactive.push_back(std::move(item));
    } else if (mHooks.on_destroy) {
      mHooks.on_destroy(item);
    }
  }

  void Clear() {
    std::vector<T> items;
    // Swapping first lets an on_destroy hook call back into the pool without disturbing this loop.
    items.swap(mInactive);
    if (mHooks.on_destroy) {
      for (T& item : items) {
        mHooks.on_destroy(item);
      }
    }
  }

  int CountInactive() const { return static_cast<int>(mInactive.size()); }
  int MaxSize() const { return mMaxSize; }

 private:
  Hooks mHooks;
  bool mCheckDuplicates;
  int mMaxSize;
  std::vector<T> mInactive;
};

}  // namespace Engine
