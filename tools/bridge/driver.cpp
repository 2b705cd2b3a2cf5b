#include "driver.hpp"

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "shell/failure_text.hpp"
#include "shell/request_reader.hpp"
#include "shell/texts.hpp"
#include "ui_loop.hpp"

namespace tarnwick::bridge {
namespace {

using nlohmann::json;

void write_line(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string answer_line(const std::string& id, std::string_view key, const std::string& value) {
  // Sized once: a value can be a state of many megabytes.
  std::string line;
  line.reserve(id.size() + key.size() + value.size() + 16);
  line.append("{\"id\": ").append(id).append(", \"").append(key).append("\": ");
  line.append(value).append("}");
  return line;
}

}  // namespace

// Shared by every request of one run.
struct Session {
  UiLoop loop;
  std::size_t pending = 0;  // requests not yet answered; touched on the UI thread only
  bool input_ended = false;
};

namespace {

// Writes its answer on the UI thread, in the order the answers are given. Made to answer once
// (see Request), it is given one answer before it goes.
class LineResponder final : public shell::Responder {
 public:
  LineResponder(Session& session, std::string id) : session_(session), id_(std::move(id)) {
    ++session_.pending;
  }
  ~LineResponder() override {
    // Not even the text of a dropped request could be made: the request is no longer waited for.
    if (!answered_) deliver(std::nullopt);
  }

  void resolve(std::string json_text) override { deliver(answer_line(id_, "ok", json_text)); }
  void reject(json error) override {
    deliver(answer_line(id_, "err", error.dump(-1, ' ', false, json::error_handler_t::replace)));
  }

 private:
  void deliver(std::optional<std::string> line) {
    answered_ = true;
    Session& session = session_;
    session.loop.run_or_post([&session, line = std::move(line)] {
      if (line) write_line(*line);
      --session.pending;
    });
  }

  Session& session_;
  std::string id_;
  bool answered_ = false;
};

class LineWindow final : public shell::Window {
 public:
  LineWindow(Session& session, std::string label) : session_(session), label_(std::move(label)) {}

  const std::string& label() const override { return label_; }

  std::expected<void, std::string> emit(std::string_view event, std::string payload) override {
    std::string line =
        "{\"event\": " + json(std::string(event)).dump() + ", \"payload\": " + payload + "}";
    session_.loop.run_or_post([line = std::move(line)] { write_line(line); });
    return {};
  }

 private:
  Session& session_;
  std::string label_;
};

// Inside a catch block: the answer to a line that could not be read (out of memory).
std::string unreadable_line() {
  return answer_line("null", "err",
                     json(shell::texts::unreadable_request(shell::current_exception_reason()))
                         .dump(-1, ' ', false, json::error_handler_t::replace));
}

// Inside a catch block: writes that answer on the UI thread, or nothing when even it does not
// fit in memory.
void answer_unreadable_line(Session& session) noexcept {
  try {
    session.loop.run_or_post([line = unreadable_line()] { write_line(line); });
  } catch (...) {
    // The driver goes on with the next line.
  }
}

}  // namespace

void Driver::handle_line(Session& session, const shell::Invoker& invoker, shell::ScannedLine line) {
  try {
    auto read = shell::read_request(std::move(line), shell::Sender::message);
    if (!read) {
      write_line(answer_line("null", "err", json(read.error()).dump()));
      return;
    }
    shell::Request request(std::move(read->command), std::move(read->body),
                           std::make_shared<LineWindow>(session, std::move(read->window)),
                           std::move(read->origin),
                           std::make_unique<LineResponder>(session, std::move(read->id)));
    // Requests that only the driver knows, for tests: queuing dialog answers and
    // reading what the desktop stand-in was asked to do. A remote page's go to the invoker,
    // which refuses them.
    if (request.origin.local && shell::answer_stand_in_request(desktop_, request)) return;
    invoker.invoke(std::move(request));
  } catch (...) {
    // Reading the line ran out of memory (the invoker answers every throw of a command).
    answer_unreadable_line(session);
  }
}

std::expected<void, std::string> Driver::run(const shell::AppContext&,
                                             const shell::Invoker& invoker) {
  // Lives until the process ends: tasks may still hold it when the loop is done.
  static Session* const kSession = new Session();
  Session& session = *kSession;

  // Unsynchronized, std::cin reads what has arrived in large pieces (a request line can be
  // hundreds of megabytes long) instead of one character at a time through C's stdin.
  std::ios::sync_with_stdio(false);

  // Standard input is read on its own thread, so that the answers of running tasks are
  // delivered while the driver waits for the next line.
  std::thread([this, &session, &invoker] {
    shell::LineScanner scanner(*std::cin.rdbuf());
    for (;;) {
      std::optional<shell::ScannedLine> line;
      try {
        line = scanner.next();
      } catch (...) {
        // A line too large for the memory left: it is skipped, and the driver goes on.
        scanner.skip_rest_of_line();
        answer_unreadable_line(session);
        continue;
      }
      if (!line) break;
      session.loop.post([this, &session, &invoker, line = std::move(*line)]() mutable {
        handle_line(session, invoker, std::move(line));
      });
    }
    session.loop.post([&session] { session.input_ended = true; });
  }).detach();

  session.loop.run_until([&session] { return session.input_ended && session.pending == 0; });
  return {};
}

}  // namespace tarnwick::bridge
