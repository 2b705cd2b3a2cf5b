// Start-up: the configuration thread and the exit codes.
#include "lib/run.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include "shell/assets.hpp"

namespace tarnwick {
namespace {

// Remembers what the front end was started with.
class RecordingFrontend final : public shell::Frontend {
 public:
  shell::Desktop& desktop() override { return desktop_; }
  shell::NoDesktop desktop_;
  std::expected<void, std::string> run(const shell::AppContext& context,
                                       const shell::Invoker&) override {
    started = true;
    received = context;
    return result;
  }
  bool started = false;
  std::optional<shell::AppContext> received;
  std::expected<void, std::string> result;
};

std::size_t stack_size_seen = 0;
int builds = 0;

shell::AppContext measuring_build(shell::EmbeddedFiles assets) {
  ++builds;
  pthread_attr_t attr;
  pthread_getattr_np(pthread_self(), &attr);
  pthread_attr_getstacksize(&attr, &stack_size_seen);
  pthread_attr_destroy(&attr);
  return app_context(assets);
}

shell::AppContext failing_build(shell::EmbeddedFiles) {
  throw std::runtime_error("pattern did not parse");
}

TEST(Run, BuildsTheContextOnceOnAnEightMiBThread) {
  RecordingFrontend frontend;
  builds = 0;
  EXPECT_EQ(run_with(frontend, measuring_build), 0);
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(stack_size_seen, 8u * 1024 * 1024);
  ASSERT_TRUE(frontend.received);
  EXPECT_EQ(frontend.received->package.name, "Tarnwick");
  EXPECT_EQ(frontend.received->package.version, "0.1.0");
  // The embedded-files record arrives unchanged.
  shell::EmbeddedFiles assets = shell::embedded_files();
  EXPECT_EQ(frontend.received->assets.files.data(), assets.files.data());
  EXPECT_EQ(frontend.received->assets.files.size(), assets.files.size());
}

TEST(Run, ContextFailureEndsWith101BeforeTheShellStarts) {
  RecordingFrontend frontend;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run_with(frontend, failing_build), 101);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(frontend.started);
  auto report = err.find("pattern did not parse");
  auto line = err.find("the generated application context failed during its creation");
  ASSERT_NE(report, std::string::npos) << err;
  ASSERT_NE(line, std::string::npos) << err;
  EXPECT_LT(report, line);
}

shell::AppContext exhausting_build(shell::EmbeddedFiles) { throw std::bad_alloc(); }

TEST(RunDeathTest, OutOfMemoryEndsAtOnceWithout101) {
  RecordingFrontend frontend;
  EXPECT_DEATH(run_with(frontend, exhausting_build), "memory allocation failed");
}

TEST(Run, ShellFailureEndsWith101) {
  RecordingFrontend frontend;
  frontend.result = std::unexpected(std::string("no display"));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run(frontend), 101);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("no display"), std::string::npos);
}

}  // namespace
}  // namespace tarnwick
