/*
 * Checks the weighted draw of Lot::Get and the percentage text of Lot::Data::Rate. The draw tests
 * seed the shared Engine::Random, draw many times and compare the share of each id with its
 * weight, so a fixed seed makes them repeatable. A null result stands for a miss and is counted
 * under kMiss. The Rate tests use no random numbers.
 */
#include "core/lot.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "engine/math/random.h"

namespace {

using App::Lot;

struct Entry : Lot::Data {
  // mRate belongs to the base, so it is assigned in the body; a derived constructor cannot name it
  // in its initializer list.
  Entry(float rate, int id) : mId(id) { mRate = rate; }
  int mId;
};

constexpr int kDraws = 100000;
constexpr int kMiss = -1;

// Shares of each drawn id (kMiss for null) over kDraws draws.
std::map<int, double> Shares(const std::vector<Entry>& entries, bool exist_miss, uint32_t seed) {
  // Seeding on each call makes the result independent of the cases that ran before.
  Engine::Random::InitState(seed);
  std::map<int, int> counts;
  for (int i = 0; i < kDraws; ++i) {
    const Entry* e = Lot::Get(entries, exist_miss);
    ++counts[e ? e->mId : kMiss];
  }
  std::map<int, double> shares;
  for (auto [id, n] : counts) {
    shares[id] = static_cast<double>(n) / kDraws;
  }
  return shares;
}

TEST(LotTest, DrawsEachEntryWithItsShareOfTheWeights) {
  struct Case {
    const char* name;
    std::vector<float> rates;
    bool exist_miss;
    std::map<int, double> expected;  // id -> probability; kMiss = nothing drawn
  };
  const Case cases[] = {
      {"weights summing to one", {0.2f, 0.3f, 0.5f}, false, {{0, 0.2}, {1, 0.3}, {2, 0.5}}},
      {"same weights allowing a miss", {0.2f, 0.3f, 0.5f}, true, {{0, 0.2}, {1, 0.3}, {2, 0.5}}},
      {"weights below one, no miss", {0.1f, 0.3f}, false, {{0, 0.25}, {1, 0.75}}},
      {"weights below one with a miss", {0.2f, 0.3f}, true, {{kMiss, 0.5}, {0, 0.2}, {1, 0.3}}},
      {"weights above one with a miss", {1.0f, 1.0f, 2.0f}, true, {{0, 0.25}, {1, 0.25}, {2, 0.5}}},
      {"unequal large weights", {6.0f, 2.0f}, false, {{0, 0.75}, {1, 0.25}}},
      {"a zero weight is never drawn", {0.4f, 0.0f, 0.6f}, false, {{0, 0.4}, {2, 0.6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Entry> entries;
    for (size_t i = 0; i < c.rates.size(); ++i) {
      entries.emplace_back(c.rates[i], static_cast<int>(i));
    }
    const std::map<int, double> shares = Shares(entries, c.exist_miss, 20240101);
    // Catches ids that should not occur, such as the zero weight or a miss; the loop after it
    // would not notice them, as it looks only at expected ids.
    for (auto [id, share] : shares) {
      EXPECT_TRUE(c.expected.contains(id)) << "drew unexpected id " << id;
    }
    // The standard error of a share over 100000 draws is at most 0.0016.
    for (auto [id, probability] : c.expected) {
      const double share = shares.contains(id) ? shares.at(id) : 0.0;
      EXPECT_NEAR(share, probability, 0.01) << "id " << id;
    }
  }
}

TEST(LotTest, ReturnsAnElementOfTheGivenList) {
  std::vector<Entry> entries{{0.5f, 0}, {0.5f, 1}};
  Engine::Random::InitState(7);
  for (int i = 0; i < 100; ++i) {
    const Entry* e = Lot::Get(entries, false);
    ASSERT_NE(e, nullptr);
    // Compares addresses, not ids, so a pointer to a copy of an entry would fail.
    EXPECT_TRUE(e == &entries[0] || e == &entries[1]);
  }
}

TEST(LotTest, EmptyListDrawsNothing) {
  const std::vector<Entry> none;
  EXPECT_EQ(Lot::Get(none, false), nullptr);
  EXPECT_EQ(Lot::Get(none, true), nullptr);
}

TEST(LotTest, SameSeedGivesSameDraws) {
  const std::vector<Entry> entries{{0.2f, 0}, {0.3f, 1}, {0.5f, 2}};
  auto draw = [&](uint32_t seed) {
    Engine::Random::InitState(seed);
    std::vector<int> ids;
    for (int i = 0; i < 200; ++i) {
      // The weights add up to one, so allowing a miss leaves it no share and there is an entry to
      // read the id from.
      ids.push_back(Lot::Get(entries, true)->mId);
    }
    return ids;
  };
  EXPECT_EQ(draw(5), draw(5));
  EXPECT_NE(draw(5), draw(6));
}

// The fraction is cut, not rounded: 2 of 3 is 66.67 percent and reads "66%". A total of zero must
// give "0%" without dividing by it.
TEST(LotTest, RateIsTruncatedPercentOfTheTotal) {
  struct Case {
    std::vector<float> rates;
    size_t index;
    const char* text;
  };
  const Case cases[] = {
      {{0.25f, 0.25f, 0.5f}, 0, "25%"}, {{0.25f, 0.25f, 0.5f}, 2, "50%"},
      {{0.2f, 0.3f, 0.5f}, 1, "30%"},   {{1.0f, 2.0f}, 0, "33%"},
      {{1.0f, 2.0f}, 1, "66%"},         {{3.0f}, 0, "100%"},
      {{0.0f, 0.0f}, 0, "0%"},
  };
  for (const Case& c : cases) {
    std::vector<Entry> entries;
    for (float rate : c.rates) {
      entries.emplace_back(rate, 0);
    }
    EXPECT_EQ(entries[c.index].Rate(&entries), c.text)
        << "entry " << c.index << " of " << c.rates.size();
  }
}

TEST(LotTest, RateWithoutListIsTheEntryOwnRate) {
  struct Case {
    float rate;
    const char* text;
  };
  const Case cases[] = {{0.25f, "25%"}, {0.1f, "10%"}, {0.5f, "50%"}, {1.0f, "100%"}};
  for (const Case& c : cases) {
    const Entry entry(c.rate, 0);
    // The template argument is written out because nullptr carries no element type to deduce it
    // from.
    EXPECT_EQ(entry.Rate<Entry>(nullptr), c.text) << "rate " << c.rate;
  }
}

}  // namespace
