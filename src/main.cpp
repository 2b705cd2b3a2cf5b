// The program's entry: builds the application and runs it.
#include "lib/run.hpp"

namespace {

// Until the window lands, the program builds its context and ends.
class NoWindow final : public tarnwick::shell::Frontend {
 public:
  tarnwick::shell::Desktop& desktop() override { return desktop_; }
  std::expected<void, std::string> run(const tarnwick::shell::AppContext&,
                                       const tarnwick::shell::Invoker&) override {
    return {};
  }

 private:
  tarnwick::shell::NoDesktop desktop_;
};

}  // namespace

int main() {
  NoWindow frontend;
  return tarnwick::run(frontend);
}
