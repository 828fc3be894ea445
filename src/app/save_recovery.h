#pragma once

#include <filesystem>
#include <memory>

#include "engine/core/component.h"

namespace Engine {
class PrefStore;
}

namespace App {

// Copies of the save store that were moved aside (a file found unreadable,
// or, by older builds, a healthy file after an I/O error) are never left
// forgotten. At start-up the newest copy that can still be read is restored
// at once when the store in use holds no progress of its own; otherwise the
// title screen offers it, keeping the current progress as a backup key.
class SaveRecovery : public Engine::Behaviour {
 public:
  static constexpr const char* kReplacedKey = "User.replaced";

  // Looks for a readable moved-aside copy of `file`; restores it into
  // `store` when that holds no progress. Returns the copy to offer, or an
  // empty path.
  static std::filesystem::path Check(Engine::PrefStore& store, const std::filesystem::path& file);

  // Whether the store holds a "User" record with any progress in it.
  static bool HasProgress(const Engine::PrefStore& store);

  // Copies the copy's values into `store` (after keeping the store's own
  // user data under kReplacedKey when it has progress) and retires the
  // copy. False when the copy cannot be read any more.
  static bool Restore(Engine::PrefStore& store, const std::filesystem::path& copy);

  explicit SaveRecovery(std::filesystem::path copy) : mCopy(std::move(copy)) {}
  const std::filesystem::path& Copy() const { return mCopy; }
  bool IsOffered() const { return mOffered; }

 protected:
  void Update() override;

 private:
  void OnAnswer(int button);

  std::filesystem::path mCopy;
  bool mOffered = false;
};

}  // namespace App
