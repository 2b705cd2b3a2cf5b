#include "zip_builder.hpp"

#include <zip.h>

#include <stdexcept>

namespace tarnwick::testing {

std::string make_zip(const std::vector<ZipItem>& items) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (target == nullptr) throw std::runtime_error("zip_source_buffer_create");
  zip_source_keep(target);
  zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip_open_from_source");
  for (const ZipItem& item : items) {
    zip_source_t* data = zip_source_buffer(archive, item.data.data(), item.data.size(), 0);
    zip_int64_t index = zip_file_add(archive, item.name.c_str(), data, ZIP_FL_ENC_RAW);
    if (index < 0) throw std::runtime_error("zip_file_add: " + item.name);
    if (item.encrypted && zip_file_set_encryption(archive, index, ZIP_EM_AES_256, "secret") != 0) {
      throw std::runtime_error("zip_file_set_encryption");
    }
  }
  if (zip_close(archive) != 0) throw std::runtime_error(zip_strerror(archive));

  zip_stat_t stat;
  zip_source_stat(target, &stat);
  std::string bytes(stat.size, '\0');
  zip_source_open(target);
  zip_source_read(target, bytes.data(), bytes.size());
  zip_source_close(target);
  zip_source_free(target);
  return bytes;
}

std::string patch_bytes(std::string bytes, const std::string& from, const std::string& to) {
  if (from.size() != to.size()) throw std::invalid_argument("patch_bytes: lengths differ");
  for (auto at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at)) {
    bytes.replace(at, from.size(), to);
  }
  return bytes;
}

nlohmann::json byte_list(const std::string& bytes) {
  nlohmann::json list = nlohmann::json::array();
  for (unsigned char b : bytes) list.push_back(b);
  return list;
}

}  // namespace tarnwick::testing
