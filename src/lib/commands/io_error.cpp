/*
 * Gives IoFailure codes a category of their own, so they travel as std::error_code beside system
 * errors. io_error_to_string renders OS-numbered errors through the platform text and any other
 * error through its category's message.
 */
#include "commands/io_error.hpp"

#include "commands/texts.hpp"
#include "platform/platform.hpp"

namespace tarnwick {
namespace {

class IoFailureCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "tarnwick.io"; }
  std::string message(int code) const override {
    switch (static_cast<IoFailure>(code)) {
      case IoFailure::invalid_utf8:
        return std::string(texts::kInvalidUtf8);
      case IoFailure::not_regular_file:
        return std::string(texts::kNotRegularFile);
    }
    return "unknown I/O failure";
  }
};

}  // namespace

const std::error_category& io_failure_category() {
  // A single static instance is needed because error codes compare their categories by address.
  static const IoFailureCategory category;
  return category;
}

std::string io_error_to_string(const std::error_code& error) {
  if (platform::is_os_error(error)) return platform::os_error_text(error.value());
  return error.message();
}

}  // namespace tarnwick
