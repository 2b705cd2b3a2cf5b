// Start-up: the configuration thread and the exit codes.
#include "app/run.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <csignal>
#include <cstddef>
#include <vector>

#include "shell/assets.hpp"

#if defined(__SANITIZE_ADDRESS__)
// A failed allocation gives null, as the system's malloc does, instead of ending the tests.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace tarnwick {
namespace {

// Remembers what the front end was started with.
class RecordingFrontend final : public shell::Frontend {
 public:
  shell::Desktop& desktop() override { return desktop_; }
  shell::NoDesktop desktop_;
  // Records that it started and copies the context it got; result is a default success unless a
  // test sets an error.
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

// Set by measuring_build on the thread that run_with builds the context on and read after run_with
// returns; builds is shared by all tests, so the test resets it first.
std::size_t stack_size_seen = 0;
int builds = 0;

// Measures the stack of the thread it runs on, then builds the real context so run_with goes on to
// the front end.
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
  // 8 MiB is 8 * 1024 * 1024 = 8388608 bytes.
  EXPECT_EQ(stack_size_seen, 8u * 1024 * 1024);
  ASSERT_TRUE(frontend.received);
  EXPECT_EQ(frontend.received->package.name, "Tarnwick");
  EXPECT_EQ(frontend.received->config.version, "0.1.0");
  // The embedded-files record arrives unchanged: the same tables, not copies of them.
  shell::EmbeddedFiles assets = shell::embedded_files();
  const shell::EmbeddedFiles& received = frontend.received->assets.record();
  // Equal data pointers show the tables were passed through, not copied.
  EXPECT_EQ(received.files.data(), assets.files.data());
  EXPECT_EQ(received.files.size(), assets.files.size());
  EXPECT_EQ(received.script_hashes.data(), assets.script_hashes.data());
  EXPECT_EQ(received.script_hashes.size(), assets.script_hashes.size());
  EXPECT_EQ(received.inline_script_hashes.size(), assets.inline_script_hashes.size());
}

TEST(Run, ContextFailureEndsWith101BeforeTheShellStarts) {
  RecordingFrontend frontend;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run_with(frontend, failing_build), 101);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(frontend.started);
  // The thrown message must be printed before the closing line, and the front end must never have
  // run.
  auto report = err.find("pattern did not parse");
  auto line = err.find("the generated application context failed during its creation");
  ASSERT_NE(report, std::string::npos) << err;
  ASSERT_NE(line, std::string::npos) << err;
  EXPECT_LT(report, line);
}

// A bad_alloc is handled apart from other exceptions: the test expects an abort, not exit code
// 101.
shell::AppContext starving_build(shell::EmbeddedFiles) { throw std::bad_alloc(); }

TEST(RunDeathTest, RunningOutOfMemoryEndsAtOnceWithout101) {
  // The threadsafe style runs the test binary again for the death test instead of forking the
  // current process, which matters when the code under test starts threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  RecordingFrontend frontend;
  EXPECT_EXIT(run_with(frontend, starving_build), ::testing::KilledBySignal(SIGABRT),
              "memory allocation failed while creating the application context");
}

// Asks for more memory than any system gives, through a container as the context's code would.
shell::AppContext greedy_build(shell::EmbeddedFiles assets) {
  // volatile keeps the compiler from treating the size as a constant; 1 << 60 is
  // 1152921504606846976, the number the expected message carries.
  volatile std::size_t size = std::size_t{1} << 60;
  std::vector<std::byte> huge(size);
  // Gives the allocation a use; it is never reached once the allocation fails.
  huge[0] = std::byte{1};
  return app_context(assets);
}

TEST(RunDeathTest, RunningOutOfMemoryGivesTheSizeOfTheFailedRequest) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  RecordingFrontend frontend;
  EXPECT_EXIT(run_with(frontend, greedy_build), ::testing::KilledBySignal(SIGABRT),
              "memory allocation of 1152921504606846976 bytes failed while creating the "
              "application context");
}

TEST(Run, ShellFailureEndsWith101) {
  RecordingFrontend frontend;
  // run uses the default context build, so only the front end's error leads to 101, and its text
  // must reach stderr.
  frontend.result = std::unexpected(std::string("no display"));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run(frontend), 101);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("no display"), std::string::npos);
}

}  // namespace
}  // namespace tarnwick
