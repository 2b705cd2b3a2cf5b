// The Windows executable's resources, compiled by windres and read back from the .res file.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "shell/config.hpp"
#include "test_support.hpp"

namespace tarnwick::testing {
namespace {

// Type codes used as the first half of each ResourceTable key; the expected list in
// HoldsExactlyTheIconVersionAndManifest uses only these four types.
constexpr std::uint16_t kIcon = 3, kGroupIcon = 14, kVersion = 16, kManifest = 24;
constexpr std::uint16_t kEnglishUs = 1033;

// What read_resources keeps of each entry: the language from its header and the bytes of its data,
// without the padding that follows.
struct Resource {
  std::uint16_t language;
  std::string data;
};
// (type, name) -> resource; both are numbers in this program.
using ResourceTable = std::map<std::pair<std::uint16_t, std::uint16_t>, Resource>;

// Copies two raw bytes at offset at; a read that would run past the end gives 0, so a truncated
// file yields zeros that end the loops below instead of reading out of bounds.
std::uint16_t u16(std::string_view data, std::size_t at) {
  std::uint16_t value = 0;
  if (at + 2 <= data.size()) std::memcpy(&value, data.data() + at, 2);
  return value;
}
// Same as u16 for 32 bits: at + 4 must fit, or the result is 0.
std::uint32_t u32(std::string_view data, std::size_t at) {
  std::uint32_t value = 0;
  if (at + 4 <= data.size()) std::memcpy(&value, data.data() + at, 4);
  return value;
}
// Rounds up to a multiple of 4: 37 becomes 40, 40 stays 40; .res entries and version blocks both
// start on such boundaries.
std::size_t align4(std::size_t n) { return (n + 3) & ~std::size_t(3); }

// A .res file: a list of headers with data, each padded to 4 bytes; the first is empty.
ResourceTable read_resources(const std::string& file) {
  ResourceTable out;
  std::size_t at = 0;
  // 32 bytes is the smallest header with a numeric type and name: seven 32-bit fields and two
  // 16-bit ones, so fewer bytes left cannot hold another entry.
  while (at + 32 <= file.size()) {
    std::uint32_t data_size = u32(file, at), header_size = u32(file, at + 4);
    std::size_t field = at + 8;
    // The offsets below assume a numeric type and name, each 0xffff followed by the number; these
    // checks report a named one, whose fields would be misread.
    EXPECT_EQ(u16(file, field), 0xffff) << "a type given by name";
    std::uint16_t type = u16(file, field + 2);
    EXPECT_EQ(u16(file, field + 4), 0xffff) << "a resource given by name";
    std::uint16_t name = u16(file, field + 6);
    // Past the type and name (field + 8) come a 32-bit data version and 16-bit memory flags, so
    // the language sits at field + 14.
    std::uint16_t language = u16(file, field + 8 + 4 + 2);
    // The leading empty entry has type 0 and is skipped; a repeated (type, name) is reported, and
    // the later one overwrites it.
    if (type != 0) {
      EXPECT_FALSE(out.contains({type, name})) << type << "/" << name;
      out[{type, name}] = {language, file.substr(at + header_size, data_size)};
    }
    // Data starts header_size bytes into the entry, and the next entry begins after the data
    // rounded up to 4: a 32-byte header and 10 data bytes at 0 lead to 44.
    at = align4(at + header_size + data_size);
  }
  return out;
}

// One block of version information: {length, value length, type, key, value, children}.
struct VersionBlock {
  std::u16string key;
  std::string value;
  std::vector<VersionBlock> children;
};

// Reads one version block and, recursively, its children, each child being a slice of data as long
// as its own length field.
VersionBlock read_block(std::string_view data) {
  VersionBlock block;
  std::uint16_t length = u16(data, 0), value_length = u16(data, 2), type = u16(data, 4);
  std::size_t at = 6;
  // The key is zero-terminated UTF-16 from byte 6, read up to the terminator or the block's
  // length; align4(at + 2) steps over the terminator, so a 15-character key ends at 36 and the
  // value starts at 40.
  for (std::uint16_t c; (c = u16(data, at)) != 0 && at < length; at += 2) block.key += char16_t(c);
  at = align4(at + 2);
  // Type 1 marks a text value whose length counts 16-bit characters, so it is doubled into bytes;
  // otherwise the length is already in bytes.
  std::size_t value_bytes = type == 1 ? value_length * 2u : value_length;
  block.value = std::string(data.substr(at, value_bytes));
  at = align4(at + value_bytes);
  while (at < length) {
    std::string_view child = data.substr(at, u16(data, at));
    // A zero-length child would not move at forward, so it ends the loop instead of spinning.
    if (child.empty()) break;
    block.children.push_back(read_block(child));
    at = align4(at + child.size());
  }
  return block;
}

// Keeps the low byte of each little-endian 16-bit unit and drops zero units, which removes
// terminators; only ASCII text comes through unchanged.
std::string narrow(std::string_view utf16) {
  std::string out;
  for (std::size_t i = 0; i + 1 < utf16.size(); i += 2) {
    if (u16(utf16, i) != 0) out += char(u16(utf16, i));
  }
  return out;
}

class WindowsResources : public ::testing::Test {
 protected:
  // Each test gets a fresh table read from the .res file whose path is set at build time.
  ResourceTable resources = read_resources(read_file(TARNWICK_RESOURCES_PATH));
};

TEST_F(WindowsResources, HoldsExactlyTheIconVersionAndManifest) {
  std::vector<std::pair<std::uint16_t, std::uint16_t>> names;
  for (const auto& [id, resource] : resources) {
    names.push_back(id);
    // Map order is sorted by (type, name), so names comes out in the order of the expected list
    // below; every entry must also carry the kEnglishUs language.
    EXPECT_EQ(resource.language, kEnglishUs) << id.first << "/" << id.second;
  }
  EXPECT_EQ(names, (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{kIcon, 1},
                                                                         {kIcon, 2},
                                                                         {kIcon, 3},
                                                                         {kIcon, 4},
                                                                         {kGroupIcon, 32512},
                                                                         {kVersion, 1},
                                                                         {kManifest, 1}}));
}

TEST_F(WindowsResources, IconGroupOf16_32_128BitmapsAnd256Png) {
  // operator[] on an absent key inserts an empty resource, so a missing group fails the size check
  // instead of reading nothing.
  const std::string& group = resources[{kGroupIcon, 32512}].data;
  // A 6-byte header holding reserved, type and count, then 14 bytes per image, four images here:
  // 62 bytes.
  ASSERT_EQ(group.size(), 6u + 4 * 14);
  EXPECT_EQ(u16(group, 0), 0);
  EXPECT_EQ(u16(group, 2), 1);
  ASSERT_EQ(u16(group, 4), 4);
  const int sizes[] = {16, 32, 128, 256};
  for (int i = 0; i < 4; ++i) {
    std::string_view entry = std::string_view(group).substr(6 + 14 * i, 14);
    // Width and height are single bytes, so 256 is stored as 0, which sizes[i] % 256 gives.
    EXPECT_EQ(static_cast<unsigned char>(entry[0]), sizes[i] % 256);
    EXPECT_EQ(static_cast<unsigned char>(entry[1]), sizes[i] % 256);
    EXPECT_EQ(u16(entry, 4), 1) << "planes";
    EXPECT_EQ(u16(entry, 6), 32) << "bits per pixel";
    EXPECT_EQ(u16(entry, 12), i + 1) << "resource number";
    // The entry's resource number ties it to one kIcon resource, whose byte size must equal the
    // entry's size field.
    const std::string& image = resources[{kIcon, std::uint16_t(i + 1)}].data;
    EXPECT_EQ(u32(entry, 8), image.size());
    if (sizes[i] == 256) {
      ASSERT_EQ(image.substr(0, 8), "\x89PNG\r\n\x1a\n");
      // PNG stores the IHDR width and height big-endian at offsets 16 and 20, so they are
      // byte-swapped before comparing.
      EXPECT_EQ(__builtin_bswap32(u32(image, 16)), 256u);
      EXPECT_EQ(__builtin_bswap32(u32(image, 20)), 256u);
    } else {
      EXPECT_EQ(u32(image, 0), 40u) << "BITMAPINFOHEADER";
      EXPECT_EQ(u32(image, 4), std::uint32_t(sizes[i]));
      // An icon bitmap's header height covers the colour image and its mask, hence twice the
      // width.
      EXPECT_EQ(u32(image, 8), std::uint32_t(sizes[i] * 2));
      EXPECT_EQ(u16(image, 14), 32);
    }
  }
}

// The default window icon is the group's 16 x 16 picture: RGBA from the top there, BGRA
// from the bottom here.
TEST_F(WindowsResources, DefaultWindowIconIsTheSixteenPixelImage) {
  const std::string& bitmap = resources[{kIcon, 1}].data;
  shell::WindowIcon icon = shell::configured_window_icon();
  // 16 x 16 pixels of 4 bytes each is 1024.
  ASSERT_EQ(icon.rgba.size(), 1024u);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // Pixels follow the 40-byte header; rows run bottom-up, so icon row y is bitmap row 15 - y,
      // and y = 0 reads from byte 40 + 15 * 64 = 1000.
      const char* bgra = bitmap.data() + 40 + ((15 - y) * 16 + x) * 4;
      const std::uint8_t* rgba = icon.rgba.data() + (y * 16 + x) * 4;
      // Red and blue trade places between BGRA and RGBA; green and alpha stay put.
      ASSERT_EQ(rgba[0], std::uint8_t(bgra[2])) << x << "," << y;
      ASSERT_EQ(rgba[1], std::uint8_t(bgra[1]));
      ASSERT_EQ(rgba[2], std::uint8_t(bgra[0]));
      ASSERT_EQ(rgba[3], std::uint8_t(bgra[3]));
    }
  }
}

TEST_F(WindowsResources, VersionInformation) {
  VersionBlock root = read_block(resources[{kVersion, 1}].data);
  EXPECT_EQ(root.key, u"VS_VERSION_INFO");
  const std::string& fixed = root.value;
  // The fixed part is thirteen 32-bit fields, 52 bytes.
  ASSERT_EQ(fixed.size(), 52u);
  EXPECT_EQ(u32(fixed, 0), 0xFEEF04BDu);
  EXPECT_EQ(u32(fixed, 8), 0x00000001u) << "file version 0.1";
  EXPECT_EQ(u32(fixed, 12), 0x00000000u) << "file version .0.0";
  EXPECT_EQ(u32(fixed, 16), 0x00000001u) << "product version 0.1";
  EXPECT_EQ(u32(fixed, 20), 0x00000000u) << "product version .0.0";
  EXPECT_EQ(u32(fixed, 24), 0x3Fu) << "flags mask";
  EXPECT_EQ(u32(fixed, 28), 0u) << "flags";
  EXPECT_EQ(u32(fixed, 32), 0x40004u) << "operating system";
  EXPECT_EQ(u32(fixed, 36), 1u) << "application";
  EXPECT_EQ(u32(fixed, 40), 0u) << "subtype";
  EXPECT_EQ(u32(fixed, 44), 0u);
  EXPECT_EQ(u32(fixed, 48), 0u) << "date";

  ASSERT_EQ(root.children.size(), 2u);
  const VersionBlock& strings = root.children[0];
  EXPECT_EQ(strings.key, u"StringFileInfo");
  ASSERT_EQ(strings.children.size(), 1u);
  // Its key matches the Translation value below: read as two little-endian 16-bit words, 00 00 b0
  // 04 gives 0000 and 04b0.
  EXPECT_EQ(strings.children[0].key, u"000004b0");
  std::map<std::string, std::string> values;
  for (const VersionBlock& value : strings.children[0].children) {
    // The key is UTF-16, so its bytes, twice its length in characters, are handed to narrow.
    values[narrow({reinterpret_cast<const char*>(value.key.data()), value.key.size() * 2})] =
        narrow(value.value);
  }
  EXPECT_EQ(values, (std::map<std::string, std::string>{{"CompanyName", "tarnwick"},
                                                        {"FileDescription", "Tarnwick"},
                                                        {"FileVersion", "0.1.0"},
                                                        {"ProductName", "Tarnwick"},
                                                        {"ProductVersion", "0.1.0"}}));
  const VersionBlock& vars = root.children[1];
  EXPECT_EQ(vars.key, u"VarFileInfo");
  ASSERT_EQ(vars.children.size(), 1u);
  EXPECT_EQ(vars.children[0].key, u"Translation");
  EXPECT_EQ(vars.children[0].value, std::string("\x00\x00\xb0\x04", 4));
}

TEST_F(WindowsResources, ManifestDependsOnCommonControlsOnly) {
  const std::string& manifest = resources[{kManifest, 1}].data;
  // Counts occurrences, searching again one byte after each match, so overlapping matches count
  // too.
  auto count = [&](std::string_view text) {
    std::size_t n = 0;
    for (auto at = manifest.find(text); at != std::string::npos; at = manifest.find(text, at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(count("<dependency>"), 1u);
  EXPECT_EQ(count("<assemblyIdentity"), 1u);
  // Each attribute must appear exactly once in the whole manifest.
  for (const char* attribute : {R"(type="win32")", R"(name="Microsoft.Windows.Common-Controls")",
                                R"(version="6.0.0.0")", R"(processorArchitecture="*")",
                                R"(publicKeyToken="6595b64144ccf1df")", R"(language="*")"}) {
    EXPECT_EQ(count(attribute), 1u) << attribute;
  }
  // Any mention of these settings, even inside a longer word, fails the test.
  for (const char* absent :
       {"dpiAware", "dpiAwareness", "requestedExecutionLevel", "supportedOS"}) {
    EXPECT_EQ(count(absent), 0u) << absent;
  }
}

}  // namespace
}  // namespace tarnwick::testing
