/*
 * Lets the math tests compare vectors and rotations within a tolerance and print readable values
 * on failure. The comparisons return an AssertionResult, so they are used inside EXPECT_TRUE, and
 * their messages get the values from the PrintTo overloads.
 */
#pragma once

#include <cmath>
#include <ostream>

#include <gtest/gtest.h>

#include "engine/math/quaternion.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

// Printers and tolerant comparisons shared by the math tests.
namespace Engine {

// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads must stay in the
// namespace of the types they print.
inline void PrintTo(Vector2 v, std::ostream* os) {
  *os << "(" << v.x << ", " << v.y << ")";
}
inline void PrintTo(Vector3 v, std::ostream* os) {
  *os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
inline void PrintTo(Quaternion q, std::ostream* os) {
  *os << "(" << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ")";
}

}  // namespace Engine

namespace MathTest {

inline ::testing::AssertionResult Near(Engine::Vector3 actual, Engine::Vector3 expected,
                                       float tolerance = 1e-4f) {
  // The tolerance limits the straight-line distance, not each axis separately. A NaN makes the
  // comparison false and so counts as a failure.
  if (Engine::Vector3::Distance(actual, expected) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "got " << ::testing::PrintToString(actual)
                                       << ", expected " << ::testing::PrintToString(expected);
}

inline ::testing::AssertionResult Near(Engine::Vector2 actual, Engine::Vector2 expected,
                                       float tolerance = 1e-4f) {
  if (Engine::Vector2::Distance(actual, expected) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "got " << ::testing::PrintToString(actual)
                                       << ", expected " << ::testing::PrintToString(expected);
}

// Same rotation: q and -q both count.
inline ::testing::AssertionResult SameRotation(Engine::Quaternion actual,
                                               Engine::Quaternion expected,
                                               float tolerance = 1e-5f) {
  float dot = std::fabs(Engine::Quaternion::Dot(actual.Normalized(), expected.Normalized()));
  // The dot product is the cosine of half the angle between the rotations, so the default 1e-5
  // still accepts a difference of about half a degree.
  if (dot >= 1.0f - tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got " << ::testing::PrintToString(actual) << ", expected "
         << ::testing::PrintToString(expected) << " (|dot| " << dot << ")";
}

}  // namespace MathTest
