/*
 * Checks a byte-offset scanner. value_end gives the index just past the JSON value at an offset,
 * or kNoEnd when that value never closes. The other helpers tell where a run of white space,
 * digits or plain string bytes stops.
 */
#include "base/json_scan.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick::testing {
namespace {

using json_scan::kNoEnd;

TEST(JsonScan, ValuesEndWhereTheirTextEnds) {
  struct Case {
    std::string text;
    std::size_t end;  // of the value at 0
  };
  const std::string long_run(100, 'x');
  // A doubled backslash is one whole escape, so the quote after it closes the string, and brackets
  // inside strings do not count. 204 is the opening quote, 100 bytes, a two-byte escape, 100 bytes
  // and the closing quote.
  const Case cases[] = {
      {R"("abc",1)", 5},
      {R"("a\"b")", 6},
      {R"("a\\"b")", 5},
      {R"("a\\\"b")", 8},
      {"\"" + long_run + "\\n" + long_run + "\"]", 204},
      {R"("\u0022"x)", 8},
      {R"("abc)", kNoEnd},
      {R"("abc\")", kNoEnd},
      {R"({"a":"}]","b":[1,{"c":[]}]},2)", 27},
      {R"([[],[[]]])", 9},
      {R"({"a":[1,2})", kNoEnd},
      {R"({"a":"})", kNoEnd},
      {"12.5e3,", 6},
      {"true}", 4},
      {"null", 4},
      {",", kNoEnd},
      {"", kNoEnd},
  };
  for (const Case& c : cases) EXPECT_EQ(json_scan::value_end(c.text, 0), c.end) << c.text;
}

TEST(JsonScan, WhiteSpaceDigitsAndPlainRuns) {
  const std::string indented = "\n" + std::string(20, ' ') + "\t\r x";
  EXPECT_EQ(json_scan::whitespace_end(indented, 0), indented.size() - 1);
  EXPECT_EQ(json_scan::whitespace_end("x ", 0), 0u);
  EXPECT_EQ(json_scan::digits_end("a0123456789b", 1), 11u);
  EXPECT_EQ(json_scan::digits_end("12", 2), 2u);
  const std::string run = std::string(17, 'y') + "\x1f" + "z";
  // A plain run stops at a control byte, a quote or a backslash; bytes of 0x80 and above stay in
  // it.
  EXPECT_EQ(json_scan::plain_run_end(run, 0), 17u);
  EXPECT_EQ(json_scan::plain_run_end("abcdefghij\"", 3), 10u);
  EXPECT_EQ(json_scan::plain_run_end("abcdefgh\\", 0), 8u);
  EXPECT_EQ(json_scan::plain_run_end("\xc3\xa9\xe2\x9c\xa8", 0), 5u);
}

}  // namespace
}  // namespace tarnwick::testing
