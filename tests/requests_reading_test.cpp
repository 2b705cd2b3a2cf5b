// Reading the page's messages as requests, the window's and the driver's alike: byte lists are
// read apart from the rest of the message, and every value and every error text stays what the
// plain JSON reading gives.
#include <gtest/gtest.h>

#include "commands/paths.hpp"
#include "commands/state_store.hpp"
#include "shell/json_walk.hpp"
#include "shell/request_reader.hpp"
#include "test_support.hpp"

namespace tarnwick::testing {
namespace {

using nlohmann::json;

TEST(ByteLists, ValuesAndErrorsAreThoseOfThePlainReading) {
  TempHome home;
  AppState state = default_app_state();
  state.profiles = {Profile{"P", "Main", {}}};
  ASSERT_TRUE(save_state(home.app_dir(), state));

  const std::string install = R"({"id": 1, "cmd": "install_mod_to_profile", "args": )";
  const std::string names = R"("profileId": "P", "fileName": "f.bin", )";
  const std::string ref = R"("modRef": {"name":"n","version":"v","hash":"h","file_name":"f.bin"})";
  const std::string invalid = "invalid args `modBytes` for command `install_mod_to_profile`: ";
  struct Case {
    std::string line;
    std::string answer;
  };
  const Case cases[] = {
      {R"({"id": [1, 2], "cmd": "nope"})", R"({"id": [1,2], "err": "Command nope not found"})"},
      // Strings that look like lists, and nulls around the lists, keep their places.
      {install + R"({"x": null, "profileId": "P", "y": [null, [7], "n[", null], )" +
           R"("fileName": "n\"[1,2]n", "modBytes": [ 0 , 10,255,1 ], "z": null, )" +
           R"("modRef": {"name":"n","version":"v","hash":"h","file_name":"n\"[1,2]n"}}})",
       ""},
      {install + "{" + names + R"("modBytes": [1, 256], )" + ref + "}}",
       invalid + "invalid value: integer `256`, expected u8"},
      {install + "{" + names + R"("modBytes": [1, -1], )" + ref + "}}",
       invalid + "invalid value: integer `-1`, expected u8"},
      {install + "{" + names + R"("modBytes": [1, 1.5], )" + ref + "}}",
       invalid + "invalid type: floating point `1.5`, expected u8"},
      {install + "{" + names + R"("modBytes": [1, [2]], )" + ref + "}}",
       invalid + "invalid type: sequence, expected u8"},
      {install + R"({"profileId": [1, 2]}})",
       "invalid args `profileId` for command `install_mod_to_profile`: invalid type: sequence, "
       "expected a string"},
      {install + "{" + names + R"("modBytes": [1], "modRef": [1, 2, 3, 4]}})",
       "invalid args `modRef` for command `install_mod_to_profile`: invalid type: integer `1`, "
       "expected a string"},
      {install + "{" + names + R"("modBytes": [01], )" + ref + "}}",
       R"({"id": null, "err": "request is not valid JSON"})"},
      {install + "{" + names + R"("modBytes": [1,], )" + ref + "}}",
       R"({"id": null, "err": "request is not valid JSON"})"},
      {R"({"id": 1, "cmd": "install_mod_to_profile", "bytes": [1, 2]})",
       "invalid args `profileId` for command `install_mod_to_profile`: command "
       "install_mod_to_profile expected a value for key profileId but the IPC call used a bytes "
       "payload"},
  };
  // One line at a time: the install runs off the driver's thread and answers after the inline
  // commands sent behind it.
  Bridge bridge;
  std::vector<std::string> lines;
  for (const Case& c : cases) {
    bridge.send_line(c.line);
    lines.push_back(bridge.next_raw_line().value_or(""));
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Case& c = cases[i];
    if (c.answer.starts_with("{")) {
      EXPECT_EQ(lines[i], c.answer);
    } else if (c.answer.empty()) {
      EXPECT_TRUE(json::parse(lines[i]).contains("ok")) << lines[i];
    } else {
      EXPECT_EQ(json::parse(lines[i]).value("err", ""), c.answer) << c.line;
    }
  }
  EXPECT_EQ(read_file(profile_mods_dir(home.app_dir(), "P") / "n\"[1,2]n"),
            std::string("\x00\x0A\xFF\x01", 4));
}

// What a request says it is, or why it is none.
std::string summary(const std::expected<shell::PageRequest, std::string>& read) {
  if (!read) return "refused: " + read.error();
  const shell::PageRequest& request = *read;
  std::string body;
  if (const auto* bytes = std::get_if<shell::Bytes>(&request.body)) {
    body = "bytes " + json(*bytes).dump();
  } else {
    const json& args = std::get<json>(request.body);
    body = (shell::holds_binary(args) ? "binary " : "args ") +
           shell::byte_lists_as_arrays(args).dump();
  }
  return read->id + " " + request.command + " " + body + " window " + read->window + " " +
         (request.origin.local ? "local" : "remote " + request.origin.url);
}

TEST(RequestReader, TheWindowAndTheDriverReadMessagesAlike) {
  struct Case {
    std::string message;
    std::string driver;       // read as a line of the headless driver
    std::string window = {};  // read as a message of a web view's page, when that differs
  };
  const Case cases[] = {
      {R"({"id":1,"cmd":"load_profiles"})", "1 load_profiles args {} window main local"},
      // A byte list stays binary for the program's own commands only; a line break inside a
      // whole message is white space.
      {"{\"id\":2,\"cmd\":\"install\",\"args\":{\"b\":[1,\n2],\"s\":\"[3]\"}}",
       R"(2 install binary {"b":[1,2],"s":"[3]"} window main local)"},
      {R"({"id":3,"cmd":"plugin:fs|write","args":{"b":[1,2]}})",
       R"(3 plugin:fs|write args {"b":[1,2]} window main local)"},
      {R"({"id":[4,5],"cmd":"x","bytes":[0, 255]})", "[4,5] x bytes [0,255] window main local"},
      {R"({"cmd":"x","args":null})", "null x args null window main local"},
      // Only the driver's lines say who sends them; a page's word is not taken.
      {R"({"id":6,"cmd":"x","window":"side","origin":"https://evil.example/"})",
       "6 x args {} window side remote https://evil.example/", "6 x args {} window main local"},
      {R"({"id":7,"cmd":"x","window":7})", "refused: \"window\" is not a string",
       "7 x args {} window main local"},
      {R"({"id":8,"cmd":"x","origin":null})", "refused: \"origin\" is not a string",
       "8 x args {} window main local"},
      {"", "refused: request is not valid JSON"},
      {R"({"id":9,"cmd":"x","bytes":[01]})", "refused: request is not valid JSON"},
      {R"([{"id":9}])", "refused: request is not a JSON object"},
      {R"({"id":9,"cmd":9})", "refused: request has no \"cmd\" string"},
      {R"({"id":9,"cmd":"x","bytes":"ab"})", "refused: \"bytes\" is not a list"},
      {R"({"id":9,"cmd":"x","bytes":[1,256]})",
       "refused: \"bytes\" holds a value that is not a byte"},
      {R"({"id":9,"cmd":"x","bytes":[1,-1]})",
       "refused: \"bytes\" holds a value that is not a byte"},
      {R"({"id":)" + std::string(200, '[') + std::string(200, ']') + R"(,"cmd":"x"})",
       "refused: \"id\" is nested too deeply"},
  };
  for (const Case& c : cases) {
    const std::string window = c.window.empty() ? c.driver : c.window;
    EXPECT_EQ(summary(shell::read_request(shell::LineScanner::scan_text(c.message),
                                          shell::Sender::message)),
              c.driver)
        << c.message;
    EXPECT_EQ(summary(shell::read_request(shell::LineScanner::scan_text(c.message),
                                          shell::Sender::channel)),
              window)
        << c.message;
  }
}

}  // namespace
}  // namespace tarnwick::testing
