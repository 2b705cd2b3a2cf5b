// Byte lists in request lines: the driver reads them apart from the rest of the line, and every
// value and every error text stays what the plain JSON reading gives.
#include <gtest/gtest.h>

#include "commands/paths.hpp"
#include "commands/state_store.hpp"
#include "test_support.hpp"

namespace tarnwick::testing {
namespace {

using nlohmann::json;

// Every case goes through one driver run, and each answer is checked by the form of its expected
// text. An expected answer that starts with "{" must match the whole line. An empty one needs only
// an "ok" key. Any other text must equal the answer's "err" exactly.
TEST(ByteLists, ValuesAndErrorsAreThoseOfThePlainReading) {
  TempHome home;
  AppState state = default_app_state();
  // Profile "P" must already be stored so that the install cases get as far as reading their
  // arguments, and so that the one valid case has a profile to install into.
  state.profiles = {Profile{"P", "Main", {}}};
  ASSERT_TRUE(save_state(home.app_dir(), state));

  // The pieces are joined into request lines. install opens the args object, names gives profileId
  // and fileName, and ref gives a well-formed modRef, so each failing case differs from a valid
  // request only in the key it breaks.
  const std::string install = R"({"id": 1, "cmd": "install_mod_to_profile", "args": )";
  const std::string names = R"("profileId": "P", "fileName": "f.bin", )";
  const std::string ref = R"("modRef": {"name":"n","version":"v","hash":"h","file_name":"f.bin"})";
  // Errors for modBytes start with this text, followed by the reading's own error.
  const std::string invalid = "invalid args `modBytes` for command `install_mod_to_profile`: ";
  struct Case {
    std::string line;
    std::string answer;
  };
  // The cases cover several things. 256 and -1 fall outside 0..255, 1.5 is not an integer, and [2]
  // is a sequence. [01] and [1,] are not valid JSON, so the whole line fails with a null id. A
  // top-level "bytes" payload with no args gives the error for the first required key, profileId.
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
  // All lines share one input, so each answer must also come back in sending order to match its
  // case by index.
  std::string input;
  for (const Case& c : cases) input += c.line + "\n";
  const std::vector<std::string> lines = run_bridge(input);
  // The counts must match first, or the indexed checks below would pair answers with the wrong
  // cases.
  ASSERT_EQ(lines.size(), std::size(cases));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Case& c = cases[i];
    if (c.answer.starts_with("{")) {
      EXPECT_EQ(lines[i], c.answer);
    } else if (c.answer.empty()) {
      // An empty answer marks the one case that must succeed.
      EXPECT_TRUE(json::parse(lines[i]).contains("ok")) << lines[i];
    } else {
      // value("err", "") gives an empty text when "err" is absent, so a success where an error was
      // expected still fails the comparison.
      EXPECT_EQ(json::parse(lines[i]).value("err", ""), c.answer) << c.line;
    }
  }
  // The valid case's fileName is the JSON string n\"[1,2]n, which reads as n"[1,2]n. The file
  // under that name must hold the four bytes of [ 0 , 10,255,1 ]. The length 4 keeps the leading
  // zero byte in the expected string.
  EXPECT_EQ(read_file(profile_mods_dir(home.app_dir(), "P") / "n\"[1,2]n"),
            std::string("\x00\x0A\xFF\x01", 4));
}

}  // namespace
}  // namespace tarnwick::testing
