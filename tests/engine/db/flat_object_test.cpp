#include "engine/db/flat_object.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/db/db_backend.h"

namespace {

using Engine::Json;
using Engine::Db::ParseJson;
using Engine::Db::ReadFlatObject;

// Same value and the same number types member by member as the parser gives.
void ExpectSameAsParser(const Json& value, const Json& parsed) {
  ASSERT_EQ(value.dump(), parsed.dump());
  ASSERT_EQ(value.size(), parsed.size());
  if (!value.is_object()) {
    return;
  }
  for (auto it = value.begin(), jt = parsed.begin(); it != value.end(); ++it, ++jt) {
    EXPECT_EQ(it.key(), jt.key());
    EXPECT_EQ(it.value().type(), jt.value().type()) << it.key();
  }
}

struct Case {
  const char* text;
  bool flat;  // read here; otherwise left to the parser
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.text;
}

class FlatObjectTest : public testing::TestWithParam<Case> {};

TEST_P(FlatObjectTest, AgreesWithTheParserOrDefersToIt) {
  const std::string text = GetParam().text;
  const auto flat = ReadFlatObject(text);
  const Json parsed = Json::parse(text, nullptr, false);
  EXPECT_EQ(flat.has_value(), GetParam().flat);
  if (flat) {
    ASSERT_FALSE(parsed.is_discarded());
    ExpectSameAsParser(*flat, parsed);
  }
  // The public reader gives the parser's answer either way.
  const auto read = ParseJson(text);
  EXPECT_EQ(read.has_value(), !parsed.is_discarded());
  if (read) {
    ExpectSameAsParser(*read, parsed);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FlatObjectTest,
    testing::Values(
        Case{R"({"id":"a1","score":120,"good":0,"trace":"QUJD","ok":true,"x":null})", true},
        Case{R"({})", true}, Case{" \t\r\n{ \"a\" : 1 , \"b\" : false } \n", true},
        Case{R"({"n":-5,"z":-0,"u":18446744073709551615,"i":-9223372036854775808})", true},
        Case{R"({"name":"ナナ"})", true},
        // Left to the parser: escapes, fractions, exponents, nesting, numbers out of range,
        // repeated keys, other top-level values.
        Case{R"({"name":"a\"b"})", false}, Case{R"({"name":"\u00e9"})", false},
        Case{R"({"v":1.5})", false}, Case{R"({"v":1e3})", false}, Case{R"({"v":[1,2]})", false},
        Case{R"({"v":{"w":1}})", false}, Case{R"({"v":18446744073709551616})", false},
        Case{R"({"v":-9223372036854775809})", false}, Case{R"({"a":1,"a":2})", false},
        Case{R"([1,2])", false}, Case{R"("text")", false}, Case{"5", false},
        // Not JSON: both refuse.
        Case{R"({"v":01})", false}, Case{R"({"v":-})", false}, Case{R"({"v":1,})", false},
        Case{R"({"v" 1})", false}, Case{R"({"v":1} x)", false}, Case{R"({"v":1)", false},
        Case{R"({"v":tru})", false}, Case{R"({"v":"open)", false}, Case{"{\"v\":\"a\tb\"}", false},
        Case{"{\"v\":\"\xC3\"}", false}, Case{"{\"v\":\"\xED\xA0\x80\"}", false},
        Case{"{\"v\":\"\xC0\xAF\"}", false}, Case{"", false}, Case{"{", false}));

TEST(FlatObject, LongAsciiAndUtf8TextsAreReadWhole) {
  // Lengths around the eight-byte steps, with a multi-byte character at the end.
  for (size_t n : {0u, 7u, 8u, 9u, 4095u, 4096u}) {
    const std::string body = std::string(n, 'A') + "\xE3\x83\x8A";
    const auto flat = ReadFlatObject("{\"trace\":\"" + body + "\"}");
    ASSERT_TRUE(flat) << n;
    EXPECT_EQ((*flat)["trace"].get<std::string>(), body);
  }
  // A bad byte after a long ASCII run is still found.
  EXPECT_FALSE(ReadFlatObject("{\"t\":\"" + std::string(64, 'A') + "\xFF\"}"));
}

}  // namespace
