#pragma once

#include <functional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/task.h"

namespace App::Review {

// Asks the player whether they want to rate the game and, on yes, runs the
// review flow: the product's store page opens in the browser. The question
// is asked once (a saved flag, set before the answer); the settings'
// review button asks again regardless.
class Review : public Engine::Behaviour {
 public:
  // The saved flag's key: this component's type name.
  static constexpr const char* kSaveKey = "App.Review.Review";

  // The once-only question comes after a cleared sortie from this sortie on.
  static constexpr int kOfferFromSortie = 3;

  // `on_finished` (may be empty) runs exactly once when everything is over.
  void Show(std::function<void()> on_finished, bool check_once);
  // After a cleared sortie: the once-only question when the player has
  // flown kOfferFromSortie sorties; `on_finished` at once otherwise.
  void OfferAfterClear(std::function<void()> on_finished);
  bool IsAlreadyReviewed() const;

  // Opens the review page; false when it could not be opened. The store
  // page by default.
  static std::function<bool()> onRequestFlow;

 private:
  Engine::Task<> ReviewFlow(std::function<void()> on_finished);
};

}  // namespace App::Review
