// Families that the capability grants but this shell does not offer: each of their
// commands answers a clear text instead of a result.
#include "shell/plugins/plugins.hpp"
#include "shell/texts.hpp"

namespace tarnwick::shell {
namespace {

class UnofferedFamily final : public Plugin {
 public:
  explicit UnofferedFamily(std::string_view name) : name_(name) {}
  std::string_view name() const override { return name_; }
  bool invoke(std::string_view, Request& request, const Grant&, const PluginServices&) override {
    request.reject(texts::not_offered(request.command));
    return true;
  }

 private:
  std::string name_;
};

}  // namespace

std::shared_ptr<Plugin> make_unoffered_family(std::string_view name) {
  return std::make_shared<UnofferedFamily>(name);
}

}  // namespace tarnwick::shell
