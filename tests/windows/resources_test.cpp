// The resources of the Windows executable, read back from this running program, which is
// built like the product: 64-bit, graphical subsystem, with the resource script linked in.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <map>
#include <regex>
#include <span>
#include <string>
#include <vector>

namespace tarnwick::testing {
namespace {

constexpr WORD kEnglishUs = 1033;

// The handle of the executable is its load address, which is also where its image headers begin.
HMODULE self() { return GetModuleHandleW(nullptr); }

// Finds only the US English copy of a resource. Returns an empty span when it is missing;
// otherwise the span points into the loaded image and is not copied.
std::span<const std::byte> resource(LPCWSTR type, WORD id) {
  HRSRC found = FindResourceExW(self(), type, MAKEINTRESOURCEW(id), kEnglishUs);
  if (found == nullptr) return {};
  const void* data = LockResource(LoadResource(self(), found));
  return {static_cast<const std::byte*>(data), SizeofResource(self(), found)};
}

// `out` carries the address of the vector passed by languages; returning TRUE keeps the
// enumeration going.
BOOL CALLBACK add_language(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR out) {
  reinterpret_cast<std::vector<WORD>*>(out)->push_back(language);
  return TRUE;
}

// For a resource that does not exist the enumeration fails and the list stays empty, which never
// equals the expected single language.
std::vector<WORD> languages(LPCWSTR type, WORD id) {
  std::vector<WORD> out;
  EnumResourceLanguagesW(self(), type, MAKEINTRESOURCEW(id), add_language,
                         reinterpret_cast<LONG_PTR>(&out));
  return out;
}

// A read past the end gives a zero-initialised T instead of touching memory outside the span;
// memcpy also avoids unaligned access.
template <class T>
T read_at(std::span<const std::byte> data, std::size_t offset) {
  T value{};
  if (offset + sizeof(T) <= data.size()) std::memcpy(&value, data.data() + offset, sizeof(T));
  return value;
}

// Keeps the low byte of each UTF-16 unit, so the result matches the expected text only for ASCII.
std::string narrow(std::wstring_view text) { return std::string(text.begin(), text.end()); }

TEST(Resources, SixtyFourBitGraphicalProgram) {
  const auto* base = reinterpret_cast<const std::byte*>(self());
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  // e_lfanew is the offset of the NT headers from the image base.
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
  EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
  EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

// Each resource must exist in exactly one language, since the expected list holds a single entry.
TEST(Resources, EveryResourceIsEnglishUnitedStates) {
  const std::vector<WORD> english{kEnglishUs};
  EXPECT_EQ(languages(RT_GROUP_ICON, 32512), english);
  EXPECT_EQ(languages(RT_VERSION, 1), english);
  EXPECT_EQ(languages(RT_MANIFEST, 1), english);
  for (WORD id = 1; id <= 4; ++id) EXPECT_EQ(languages(RT_ICON, id), english) << id;
}

// One block of a version resource: key, value bytes and child blocks.
struct VersionBlock {
  std::wstring key;
  std::span<const std::byte> value;
  std::vector<VersionBlock> children;
};

// Rounds up to a multiple of four: 5 becomes 8 and 8 stays 8.
std::size_t align4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// Reads the block at `offset`: length, value length, type, key, padding, value, children.
VersionBlock read_block(std::span<const std::byte> data, std::size_t offset) {
  VersionBlock block;
  const std::size_t length = read_at<WORD>(data, offset);
  const std::size_t value_length = read_at<WORD>(data, offset + 2);
  const bool text = read_at<WORD>(data, offset + 4) == 1;
  const std::size_t end = std::min(offset + length, data.size());
  std::size_t at = offset + 6;
  while (at + 2 <= end && read_at<wchar_t>(data, at) != L'\0') {
    block.key += read_at<wchar_t>(data, at);
    at += 2;
  }
  // The +2 skips the key's null before padding. For the root, the key "VS_VERSION_INFO" spans 6 to
  // 36, the null ends at 38, and the value begins at 40.
  at = align4(at + 2);
  const std::size_t value_bytes = text ? 2 * value_length : value_length;
  block.value = data.subspan(at, std::min(value_bytes, end - at));
  at = align4(at + value_bytes);
  // A child needs at least its 6-byte header. A zero length stops the loop, which would otherwise
  // never advance, since align4(at + 0) is at.
  while (at + 6 <= end) {
    const std::size_t child_length = read_at<WORD>(data, at);
    if (child_length == 0) break;
    block.children.push_back(read_block(data, at));
    at = align4(at + child_length);
  }
  return block;
}

TEST(Resources, VersionInformation) {
  const auto data = resource(RT_VERSION, 1);
  ASSERT_FALSE(data.empty());
  const VersionBlock root = read_block(data, 0);
  EXPECT_EQ(root.key, L"VS_VERSION_INFO");

  // The root's value must be exactly one fixed-size version structure.
  ASSERT_EQ(root.value.size(), sizeof(VS_FIXEDFILEINFO));
  const auto fixed = read_at<VS_FIXEDFILEINFO>(root.value, 0);
  EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
  // 0.1.0.0: major and minor in the high word, patch and build in the low word.
  EXPECT_EQ(fixed.dwFileVersionMS, 0x00000001u);
  EXPECT_EQ(fixed.dwFileVersionLS, 0u);
  EXPECT_EQ(fixed.dwProductVersionMS, 0x00000001u);
  EXPECT_EQ(fixed.dwProductVersionLS, 0u);
  EXPECT_EQ(fixed.dwFileFlagsMask, 0x3Fu);
  EXPECT_EQ(fixed.dwFileFlags, 0u);
  EXPECT_EQ(fixed.dwFileOS, 0x40004u);
  EXPECT_EQ(fixed.dwFileType, static_cast<DWORD>(VFT_APP));
  EXPECT_EQ(fixed.dwFileSubtype, 0u);
  EXPECT_EQ(fixed.dwFileDateMS, 0u);
  EXPECT_EQ(fixed.dwFileDateLS, 0u);

  // Every string of every table, and the translation list.
  std::map<std::string, std::map<std::string, std::string>> tables;
  std::vector<WORD> translation;
  // The root's children are StringFileInfo, whose children are string tables, and VarFileInfo,
  // whose Translation child holds the language list.
  for (const VersionBlock& info : root.children) {
    for (const VersionBlock& child : info.children) {
      if (info.key == L"StringFileInfo") {
        auto& strings = tables[narrow(child.key)];
        for (const VersionBlock& s : child.children) {
          // Text values may end in one or more nulls, and these are dropped before comparing.
          std::wstring value(reinterpret_cast<const wchar_t*>(s.value.data()), s.value.size() / 2);
          while (!value.empty() && value.back() == L'\0') value.pop_back();
          strings[narrow(s.key)] = narrow(value);
        }
      } else if (info.key == L"VarFileInfo" && child.key == L"Translation") {
        // The Translation value is read as a flat list of 16-bit numbers.
        for (std::size_t at = 0; at + 2 <= child.value.size(); at += 2) {
          translation.push_back(read_at<WORD>(child.value, at));
        }
      }
    }
  }
  using Strings = std::map<std::string, std::string>;
  EXPECT_EQ(tables, (std::map<std::string, Strings>{{"000004b0",
                                                     {{"CompanyName", "tarnwick"},
                                                      {"FileDescription", "Tarnwick"},
                                                      {"FileVersion", "0.1.0"},
                                                      {"ProductName", "Tarnwick"},
                                                      {"ProductVersion", "0.1.0"}}}}));
  // The same two numbers that form the key "000004b0" of the string table.
  EXPECT_EQ(translation, (std::vector<WORD>{0x0000, 0x04B0}));
}

#pragma pack(push, 2)
// Packing to 2 makes the entry 14 bytes, as in the resource data. Without it the DWORD would pad
// the size to 16.
struct GroupIconEntry {
  BYTE width, height, colors, reserved;
  WORD planes, bit_count;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

TEST(Resources, IconGroupOfFourImages) {
  const auto group = resource(RT_GROUP_ICON, 32512);
  // A 6-byte header and four 14-byte entries: 62 bytes.
  ASSERT_EQ(group.size(), 6 + 4 * sizeof(GroupIconEntry));
  EXPECT_EQ(read_at<WORD>(group, 0), 0);  // reserved
  EXPECT_EQ(read_at<WORD>(group, 2), 1);  // icons, not cursors
  EXPECT_EQ(read_at<WORD>(group, 4), 4);

  // The entries are expected in this order, with entry i pointing at icon i + 1.
  const int sizes[] = {16, 32, 128, 256};
  for (WORD i = 0; i < 4; ++i) {
    const auto entry = read_at<GroupIconEntry>(group, 6 + i * sizeof(GroupIconEntry));
    const int size = sizes[i];
    SCOPED_TRACE(size);
    // 256 does not fit a byte: the entry writes it as 0.
    EXPECT_EQ(entry.width, size % 256);
    EXPECT_EQ(entry.height, size % 256);
    EXPECT_EQ(entry.planes, 1);
    EXPECT_EQ(entry.bit_count, 32);
    EXPECT_EQ(entry.id, i + 1);

    const auto image = resource(RT_ICON, entry.id);
    // The size the group entry gives must match the icon resource it names.
    EXPECT_EQ(image.size(), entry.bytes);
    if (size < 256) {
      // A bitmap: its header gives twice the height, the image and its mask.
      const auto header = read_at<BITMAPINFOHEADER>(image, 0);
      EXPECT_EQ(header.biSize, sizeof(BITMAPINFOHEADER));
      EXPECT_EQ(header.biWidth, size);
      EXPECT_EQ(header.biHeight, 2 * size);
      EXPECT_EQ(header.biBitCount, 32);
    } else {
      // A PNG image: signature, then the header chunk with width and height (big-endian).
      ASSERT_GE(image.size(), 24u);
      EXPECT_EQ(std::memcmp(image.data(), "\x89PNG\r\n\x1A\n", 8), 0);
      // Offset 12 skips the 8-byte signature and the chunk's 4-byte length.
      EXPECT_EQ(std::memcmp(image.data() + 12, "IHDR\0\0\1\0\0\0\1\0", 12), 0);
    }
  }
  // The system itself must be able to build an icon from the group.
  EXPECT_NE(LoadIconW(self(), MAKEINTRESOURCEW(32512)), nullptr);
}

TEST(Resources, ManifestDependsOnCommonControlsSixOnly) {
  const auto data = resource(RT_MANIFEST, 1);
  ASSERT_FALSE(data.empty());
  const std::string manifest(reinterpret_cast<const char*>(data.data()), data.size());

  // Exactly one <dependency> element may appear in the whole manifest.
  const std::regex dependency("<dependency>");
  EXPECT_EQ(std::distance(std::sregex_iterator(manifest.begin(), manifest.end(), dependency),
                          std::sregex_iterator()),
            1);
  std::smatch identity;
  ASSERT_TRUE(std::regex_search(manifest, identity,
                                std::regex("<dependentAssembly>\\s*<assemblyIdentity([^>]*)/>")));
  std::map<std::string, std::string> attributes;
  const std::string text = identity[1];
  // Collects name="value" pairs into a map, so their order does not matter; a repeated name keeps
  // its last value.
  const std::regex attribute("([A-Za-z]+)\\s*=\\s*\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), attribute);
       it != std::sregex_iterator(); ++it) {
    attributes[(*it)[1]] = (*it)[2];
  }
  EXPECT_EQ(attributes,
            (std::map<std::string, std::string>{{"type", "win32"},
                                                {"name", "Microsoft.Windows.Common-Controls"},
                                                {"version", "6.0.0.0"},
                                                {"processorArchitecture", "*"},
                                                {"publicKeyToken", "6595b64144ccf1df"},
                                                {"language", "*"}}));
  for (const char* absent :
       {"dpiAware", "dpiAwareness", "requestedExecutionLevel", "supportedOS"}) {
    // A plain substring search, so these words may not appear anywhere in the manifest, not even
    // in a comment.
    EXPECT_EQ(manifest.find(absent), std::string::npos) << absent;
  }
}

}  // namespace
}  // namespace tarnwick::testing
