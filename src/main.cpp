// The program's entry: builds the application and runs it.
#include "lib/run.hpp"

namespace {

// Until the window lands, the program builds its context and ends.
class NoWindow final : public tarnwick::shell::Frontend {
 public:
  std::expected<void, std::string> run(tarnwick::shell::AppContext,
                                       const tarnwick::shell::Invoker&) override {
    return {};
  }
};

}  // namespace

int main() {
  NoWindow frontend;
  return tarnwick::run(frontend);
}
