// Names and paths on Windows: UTF-16 paths and UTF-8 text.
#include "commands/paths.hpp"

#include <gtest/gtest.h>

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;

TEST(Paths, Utf8AndUtf16) {
  const fs::path name = path_from_utf8("Ünï €𝄞");
  EXPECT_EQ(name.wstring(), L"\u00DCn\u00EF \u20AC\U0001D11E");
  EXPECT_EQ(path_to_utf8(name), "Ünï €𝄞");
  // A lone surrogate is no Unicode text; the lossy form replaces it.
  for (const wchar_t* unpaired : {L"a\xD800", L"a\xDC00", L"a\xD800\xD800"}) {
    EXPECT_EQ(path_to_utf8(fs::path(unpaired)), std::nullopt);
  }
  EXPECT_EQ(path_to_utf8_lossy(fs::path(L"a\xD800"
                                        L"b\xDC00")),
            "a\uFFFDb\uFFFD");
  EXPECT_EQ(path_to_utf8_lossy(name), "Ünï €𝄞");
  EXPECT_EQ(profile_mods_dir("C:\\app", "é-id").wstring(), L"C:\\app\\profiles\\\u00E9-id\\Mods");
}

}  // namespace
}  // namespace tarnwick::testing
