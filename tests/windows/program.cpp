/*
 * Runs the real program through tarnwick::run on a thread of its own, with a test front end in
 * place of the window. Frontend::run hands out the invoker and then blocks, so the program stays
 * up until the Program is destroyed. Program::call waits for that invoker and sends one request.
 * The request carries a TestWindow, which records each event in the shared EventLog, and a
 * PromiseResponder, which turns the answer into {"ok": ...} or {"err": ...} for the waiting
 * future. The rest are helpers for tests: the app and game folders, junctions built from raw
 * reparse data, UTF-8 path text, JSON byte values and system error texts.
 */
#include "program.hpp"

#include <windows.h>
// winioctl.h needs windows.h first.
#include <winioctl.h>

#include <cstring>
#include <future>
#include <memory>

#include "app/run.hpp"
#include "platform/platform.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace tarnwick::testing {
namespace {

// Each call gets its own window labelled "main", and every window writes into the one EventLog of
// the Program.
class TestWindow final : public shell::Window {
 public:
  explicit TestWindow(std::shared_ptr<EventLog> log) : log_(std::move(log)) {}
  const std::string& label() const override { return label_; }
  std::expected<void, std::string> emit(std::string_view event, std::string payload) override {
    // The payload arrives as JSON text and is stored parsed; json::parse throws on text that is
    // not JSON.
    log_->add(json{{"event", event}, {"payload", json::parse(payload)}});
    return {};
  }

 private:
  std::string label_ = "main";
  std::shared_ptr<EventLog> log_;
};

// Fulfils the promise exactly once: a second answer would make set_value throw std::future_error.
class PromiseResponder final : public shell::Responder {
 public:
  explicit PromiseResponder(std::promise<json> promise) : promise_(std::move(promise)) {}
  void resolve(std::string text) override { promise_.set_value(json{{"ok", json::parse(text)}}); }
  void reject(json error) override { promise_.set_value(json{{"err", std::move(error)}}); }

 private:
  std::promise<json> promise_;
};

}  // namespace

void EventLog::add(json event) {
  // Events come from the program's threads while the test reads them, so both add and all hold the
  // lock.
  std::lock_guard lock(mutex_);
  events_.push_back(std::move(event));
}

std::vector<json> EventLog::all() const {
  std::lock_guard lock(mutex_);
  // Returns a copy, so the caller reads it after the lock is released.
  return events_;
}

// Runs while the program runs: publishes the invoker, then waits until the test ends.
class Program::Frontend final : public shell::Frontend {
 public:
  shell::Desktop& desktop() override { return desktop_; }
  // Called on the program thread by tarnwick::run; it returns only after stop, which keeps the
  // program alive for the whole test.
  std::expected<void, std::string> run(const shell::AppContext&,
                                       const shell::Invoker& invoker) override {
    std::unique_lock lock(mutex_);
    invoker_ = &invoker;
    // Wakes wait_until_running in call, which is waiting for the invoker.
    changed_.notify_all();
    changed_.wait(lock, [&] { return stopping_; });
    // The pointer is dropped before run returns, so no later call uses a reference that was passed
    // only to this run.
    invoker_ = nullptr;
    return {};
  }

  const shell::Invoker* wait_until_running() {
    std::unique_lock lock(mutex_);
    // Gives up after 60 s or once the program has ended; in both cases invoker_ is null and call
    // reports that the program did not start.
    changed_.wait_for(lock, std::chrono::seconds(60), [&] { return invoker_ != nullptr || done_; });
    return invoker_;
  }
  void stop() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
  }
  // Set when tarnwick::run has returned, so a waiting call does not sit out the full 60 s when the
  // program stopped early.
  void ended() {
    std::lock_guard lock(mutex_);
    done_ = true;
    changed_.notify_all();
  }

 private:
  shell::NoDesktop desktop_;
  std::mutex mutex_;
  std::condition_variable changed_;
  const shell::Invoker* invoker_ = nullptr;
  bool stopping_ = false;
  bool done_ = false;
};

// frontend_ is declared before thread_, so it already exists when the thread starts using it.
Program::Program()
    : frontend_(std::make_unique<Frontend>()), events_(std::make_shared<EventLog>()) {
  thread_ = std::thread([this] {
    exit_code_ = tarnwick::run(*frontend_);
    frontend_->ended();
  });
}

// stop must come before join: otherwise run stays blocked on stopping_ and join never returns.
Program::~Program() {
  frontend_->stop();
  thread_.join();
}

json Program::call(const std::string& cmd, const json& args, std::chrono::seconds timeout) {
  const shell::Invoker* invoker = frontend_->wait_until_running();
  if (invoker == nullptr) return json{{"err", "the program did not start"}};
  std::promise<json> promise;
  std::future<json> answer = promise.get_future();
  invoker->invoke(shell::Request(cmd, args, std::make_shared<TestWindow>(events_), {},
                                 std::make_unique<PromiseResponder>(std::move(promise))));
  // On a timeout the future is dropped; an answer that comes later still sets the promise held by
  // the request, with nobody waiting for it.
  if (answer.wait_for(timeout) != std::future_status::ready) {
    return json{{"err", "no answer in time"}};
  }
  return answer.get();
}

fs::path app_dir() { return *platform::roaming_app_data_dir() / L"Fernhollow"; }

fs::path game_dir() { return platform::game_folder(); }

void clear_program_folders() {
  // Results are ignored; remove_tree reports no error for a folder that does not exist.
  for (const fs::path& dir : {app_dir(), game_dir()}) platform::remove_tree(dir);
}

bool make_junction(const fs::path& link, const fs::path& target) {
  if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
  // FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened, and FILE_FLAG_OPEN_REPARSE_POINT opens the
  // new folder itself, not anything it points to.
  HANDLE handle = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  // A mount point's reparse data: the NT form of the target, then the name shown for it.
  const std::wstring substitute = L"\\??\\" + fs::absolute(target).wstring();
  const std::wstring print = fs::absolute(target).wstring();
  const std::size_t path_bytes = (substitute.size() + print.size() + 2) * sizeof(wchar_t);
  // An 8-byte header (tag, data length, reserved), then the four 16-bit offsets and lengths, then
  // the names: 16 + 28 = 44 bytes in the example.
  std::vector<std::uint8_t> buffer(8 + 8 + path_bytes);
  // Writes a 16-bit little-endian field; the reserved bytes 6–7 stay zero from the vector's
  // initialisation.
  auto put16 = [&](std::size_t at, std::size_t value) {
    buffer[at] = static_cast<std::uint8_t>(value);
    buffer[at + 1] = static_cast<std::uint8_t>(value >> 8);
  };
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(buffer.data(), &tag, 4);
  // The data length counts everything after the 8-byte header: 8 + 28 = 36 in the example.
  put16(4, 8 + path_bytes);                              // ReparseDataLength
  put16(8, 0);                                           // SubstituteNameOffset
  put16(10, substitute.size() * sizeof(wchar_t));        // SubstituteNameLength
  // Skips the substitute name and its null: 9 * 2 = 18 in the example, while the lengths leave the
  // nulls out (16 and 8).
  put16(12, (substitute.size() + 1) * sizeof(wchar_t));  // PrintNameOffset
  put16(14, print.size() * sizeof(wchar_t));             // PrintNameLength
  std::memcpy(buffer.data() + 16, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
  std::memcpy(buffer.data() + 16 + (substitute.size() + 1) * sizeof(wchar_t), print.c_str(),
              (print.size() + 1) * sizeof(wchar_t));
  DWORD returned = 0;
  const BOOL made =
      DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer.data(),
                      static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
  CloseHandle(handle);
  // Removes the empty folder again, so a failed attempt leaves nothing behind at `link`.
  if (!made) RemoveDirectoryW(link.c_str());
  return made != FALSE;
}

std::string utf8(const fs::path& path) {
  // u8string yields char8_t units, copied byte for byte into a plain std::string.
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

json bytes_value(const std::string& bytes) {
  // A binary value, not a string, so the argument readers see a list of bytes.
  return json::binary(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

std::string windows_error_text(unsigned long code) {
  return platform::os_error_text(static_cast<int>(code));
}

}  // namespace tarnwick::testing
