// Zip archives built by the tests themselves, with libzip's writing API.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tarnwick::testing {

struct ZipItem {
  std::string name;  // stored as given, bytes unchanged
  std::string data;
  bool encrypted = false;
};

// The archive's bytes; every item is deflated, an encrypted one with AES-256 ("secret").
std::string make_zip(const std::vector<ZipItem>& items);

// `bytes` with every occurrence of `from` replaced by `to` (of the same length): gives names
// that libzip refuses to write, such as duplicates or names holding NUL.
std::string patch_bytes(std::string bytes, const std::string& from, const std::string& to);

// `zip` (as make_zip builds it) with the entry `name` stating `size` as its decompressed size,
// in its local header and in the central directory alike, whatever it holds: an archive whose
// entry sizes lie.
std::string with_stated_size(std::string zip, const std::string& name, std::uint32_t size);

// Bytes as the page sends them: a JSON list of numbers.
nlohmann::json byte_list(const std::string& bytes);

}  // namespace tarnwick::testing
