#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

namespace Engine {

class Object;

namespace detail {
// Shared between an object and every handle to it; cleared when the object
// is destroyed so that handles observe the death.
struct Life {
  Object* object = nullptr;
};
}  // namespace detail

// Base of everything the world owns (game objects and components).
class Object {
 public:
  Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object();

  const std::string& Name() const { return mName; }
  virtual void SetName(std::string name) { mName = std::move(name); }
  uint64_t InstanceId() const { return mInstanceId; }

  // True once Destroy was requested (the object lives until the end of frame).
  bool IsDestroying() const { return mIsDestroying; }

  const std::shared_ptr<detail::Life>& LifeHandle() const { return mLife; }

 protected:
  friend class World;
  std::string mName;
  bool mIsDestroying = false;

 private:
  std::shared_ptr<detail::Life> mLife;
  uint64_t mInstanceId;
};

// A weak handle: it compares false once its object is destroyed.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* object) : mPtr(object) {
    if (object) {
      mLife = static_cast<const Object*>(object)->LifeHandle();
    }
  }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : Ref(other.Get()) {}

  T* Get() const { return mLife && mLife->object ? mPtr : nullptr; }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  operator T*() const { return Get(); }

  void Reset() {
    mLife.reset();
    mPtr = nullptr;
  }

  friend bool operator==(const Ref& a, const Ref& b) { return a.Get() == b.Get(); }
  friend bool operator==(const Ref& a, std::nullptr_t) { return a.Get() == nullptr; }
  friend bool operator==(const Ref& a, T* b) { return a.Get() == b; }

 private:
  std::shared_ptr<detail::Life> mLife;
  T* mPtr = nullptr;
};

}  // namespace Engine
