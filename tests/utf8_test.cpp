// The UTF-8 helpers: which byte sequences are text, and the lossy repair of those that are not.
#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwick {
namespace {

TEST(Utf8, WellFormedSequencesAtTheEdgesOfEachLength) {
  struct Case {
    std::string text;
    std::string lossy;  // "?" stands for U+FFFD
  };
  const std::vector<Case> cases = {
      // Well-formed: ASCII past one eight-byte word, then the ends of each length's range
      // (U+0080, U+07FF; U+0800, U+D7FF, U+E000; U+10000, U+10FFFF).
      {"plain ASCII, longer than eight bytes", "plain ASCII, longer than eight bytes"},
      {"\x7F", "\x7F"},
      {"\xC2\x80 \xDF\xBF", "\xC2\x80 \xDF\xBF"},
      {"\xE0\xA0\x80 \xED\x9F\xBF \xEE\x80\x80", "\xE0\xA0\x80 \xED\x9F\xBF \xEE\x80\x80"},
      {"\xF0\x90\x80\x80 \xF4\x8F\xBF\xBF", "\xF0\x90\x80\x80 \xF4\x8F\xBF\xBF"},
      // Ill-formed, each byte replaced: overlong forms, a surrogate, past U+10FFFF, a lead
      // byte that no sequence has, sequences cut short, lone continuation bytes.
      {"\xC0\x80", "??"},
      {"\xC1\xBF", "??"},
      {"\xE0\x9F\xBF", "???"},
      {"\xF0\x8F\xBF\xBF", "????"},
      {"\xED\xA0\x80", "???"},
      {"\xF4\x90\x80\x80", "????"},
      {"\xF5\x80\x80\x80", "????"},
      {"ab\xC3", "ab?"},
      {"\xE2\x82 x", "?? x"},
      {"\x80 \xBF", "? ?"},
  };
  for (const auto& [text, lossy] : cases) {
    std::string expected;
    for (char c : lossy) expected += c == '?' ? std::string("\xEF\xBF\xBD") : std::string(1, c);
    EXPECT_EQ(is_valid_utf8(text), text == lossy) << ::testing::PrintToString(text);
    EXPECT_EQ(to_valid_utf8_lossy(text), expected) << ::testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace tarnwick
