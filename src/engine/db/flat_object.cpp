/*
 * A single-pass reader for flat JSON objects that gives up with nullopt at the first thing it does
 * not handle. Object drives the pass, with String, Integer and TakeWord each moving the shared
 * position mAt past what they accept. Giving up is not a verdict that the text is bad JSON, so
 * callers need the full parser as a fallback. A Reader serves one text once, since a failed read
 * leaves mAt in the middle.
 */
#include "engine/db/flat_object.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

namespace Engine::Db {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF),
// as the JSON parser requires of strings.
bool IsUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    // Eight ASCII bytes at a time (traces are long ASCII texts).
    if (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, sizeof word);
      // Tests the top bit of all eight bytes at once, which works in either byte order.
      if ((word & 0x8080808080808080ull) == 0) {
        p += 8;
        continue;
      }
    }
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int extra = 0;
    uint32_t cp = 0;
    // The lead byte tells how many continuation bytes follow and holds the highest bits of the
    // code point. A stray continuation byte matches none of the patterns and is refused.
    if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The sequence needs `extra` + 1 bytes: with 2 left and `extra` 2, it is cut short.
    if (end - p <= extra) {
      return false;
    }
    for (int i = 1; i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) {
        return false;
      }
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // kMin is indexed by `extra`. The bytes C0 AF decode to 0x2F, below 0x80, so they are
    // overlong; ED A0 80 decodes to 0xD800, a surrogate.
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    p += extra + 1;
  }
  return true;
}

class Reader {
 public:
  explicit Reader(std::string_view text) : mText(text) {}

  std::optional<Json> Object() {
    SkipSpace();
    if (!Take('{')) {
      return std::nullopt;
    }
    Json object = Json::object();
    // Members are appended straight to the object's storage, which does not look for duplicates;
    // the loop below does that.
    auto& members = object.get_ref<Json::object_t&>();
    members.reserve(16);
    SkipSpace();
    if (!Take('}')) {
      do {
        SkipSpace();
        auto key = String();
        SkipSpace();
        if (!key || !Take(':')) {
          return std::nullopt;
        }
        SkipSpace();
        auto value = Value();
        if (!value) {
          return std::nullopt;
        }
        // A repeated key is the parser's to resolve.
        for (const auto& member : members) {
          if (member.first == *key) {
            return std::nullopt;
          }
        }
        members.emplace_back(std::string(*key), std::move(*value));
        SkipSpace();
      } while (Take(','));
      if (!Take('}')) {
        return std::nullopt;
      }
    }
    SkipSpace();
    // Anything but white space after the closing brace is refused.
    if (mAt != mText.size()) {
      return std::nullopt;
    }
    return object;
  }

 private:
  void SkipSpace() {
    while (mAt < mText.size() && IsSpace(mText[mAt])) {
      ++mAt;
    }
  }

  bool Take(char c) {
    if (mAt < mText.size() && mText[mAt] == c) {
      ++mAt;
      return true;
    }
    return false;
  }

  // Checks only the prefix. In {"a":truex} the word is accepted, and Object then stops at the x,
  // which is neither a comma nor a brace.
  bool TakeWord(std::string_view word) {
    if (mText.substr(mAt, word.size()) != word) {
      return false;
    }
    mAt += word.size();
    return true;
  }

  // A string without escapes or control characters.
  std::optional<std::string_view> String() {
    if (!Take('"')) {
      return std::nullopt;
    }
    const size_t start = mAt;
    // An escaped quote ends the search too early, but the body then contains the backslash and is
    // refused below.
    const size_t end = mText.find('"', start);
    if (end == std::string_view::npos) {
      return std::nullopt;
    }
    const std::string_view body = mText.substr(start, end - start);
    for (const char c : body) {
      if (c == '\\' || static_cast<unsigned char>(c) < 0x20) {
        return std::nullopt;
      }
    }
    if (!IsUtf8(body)) {
      return std::nullopt;
    }
    mAt = end + 1;
    return body;
  }

  // An integer as the parser types it: unsigned when not negative. Fractions,
  // exponents and integers out of range are left to the parser.
  std::optional<Json> Integer() {
    const size_t start = mAt;
    const bool negative = Take('-');
    const size_t digits = mAt;
    while (mAt < mText.size() && mText[mAt] >= '0' && mText[mAt] <= '9') {
      ++mAt;
    }
    const size_t count = mAt - digits;
    // Refuses a lone minus sign and leading zeros such as 007, while a single 0 passes.
    if (count == 0 || (count > 1 && mText[digits] == '0')) {
      return std::nullopt;
    }
    if (mAt < mText.size() && (mText[mAt] == '.' || mText[mAt] == 'e' || mText[mAt] == 'E')) {
      return std::nullopt;
    }
    const char* first = mText.data() + start;
    const char* last = mText.data() + mAt;
    // The sign decides the stored type: -12 becomes a signed integer and 12 an unsigned one. A
    // number too large for 64 bits, such as 18446744073709551616, makes from_chars report an
    // error.
    if (negative) {
      int64_t value = 0;
      const auto [end, ec] = std::from_chars(first, last, value);
      if (ec != std::errc() || end != last) {
        return std::nullopt;
      }
      return Json(value);
    }
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last) {
      return std::nullopt;
    }
    return Json(value);
  }

  std::optional<Json> Value() {
    if (mAt >= mText.size()) {
      return std::nullopt;
    }
    const char c = mText[mAt];
    if (c == '"') {
      auto text = String();
      return text ? std::optional<Json>(Json(std::string(*text))) : std::nullopt;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
      return Integer();
    }
    if (TakeWord("true")) {
      return Json(true);
    }
    if (TakeWord("false")) {
      return Json(false);
    }
    if (TakeWord("null")) {
      return Json(nullptr);
    }
    // Nested objects and arrays end up here, as does any unknown word.
    return std::nullopt;
  }

  std::string_view mText;
  size_t mAt = 0;
};

}  // namespace

std::optional<Json> ReadFlatObject(std::string_view text) {
  return Reader(text).Object();
}

}  // namespace Engine::Db
