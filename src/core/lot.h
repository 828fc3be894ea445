#pragma once

#include <string>
#include <vector>

#include "engine/math/random.h"

namespace App {

// A weighted lottery over entries that derive from Lot::Data.
class Lot {
 public:
  struct Data {
    std::string mDesc;
    float mRate = 0.1f;

    // The entry's share of `datas` as text, e.g. "25%" (its own rate when null).
    template <class T>
    std::string Rate(const std::vector<T>* datas) const;
  };

  // With `exist_miss` and weights summing below 1, nothing is drawn with the
  // remaining chance (null). Uses the global random generator.
  template <class T>
  static const T* Get(const std::vector<T>& datas, bool exist_miss);
};

template <class T>
const T* Lot::Get(const std::vector<T>& datas, bool exist_miss) {
  float sum = 0;
  for (const T& d : datas) {
    sum += d.mRate;
  }
  float r = Engine::Random::Global().Value() * (exist_miss ? (sum > 1.0f ? sum : 1.0f) : sum);
  for (const T& d : datas) {
    r -= d.mRate;
    if (r <= 0) {
      return &d;
    }
  }
  return nullptr;
}

template <class T>
std::string Lot::Data::Rate(const std::vector<T>* datas) const {
  if (!datas) {
    return std::to_string(static_cast<int>(mRate * 100.0f)) + "%";
  }
  float total = 0;
  for (const T& d : *datas) {
    total += d.mRate;
  }
  const float share = total != 0 ? mRate / total : 0;
  return std::to_string(static_cast<int>(share * 100.0f)) + "%";
}

}  // namespace App
