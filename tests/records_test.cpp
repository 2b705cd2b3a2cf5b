/*
 * Tests how AppState, Profile and ModRef records are read from JSON text and from parsed
 * nlohmann::json values, and how they are written back. Reading accepts an object form or a
 * positional array form at every level. Members the record does not know are kept as compact text.
 * Faults from text carry a line and column, while faults from a parsed value carry only the
 * reason. Writing is checked in pretty and compact layouts, and written forms are read back to
 * compare equal. Each error table runs its rows through expect_errors, which compares only the
 * message text.
 */
#include "commands/records.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {
namespace {

using nlohmann::json;

// The error text of reading `text`, or "<read>" when it reads.
template <class T>
std::string error_of(const std::expected<T, std::string>& result) {
  // A successful read yields "<read>", so a row that expected an error fails as a readable string
  // mismatch instead of calling error() on a value.
  return result ? "<read>" : result.error();
}

// One row of an error table: the input text and the exact message the reader must give for it.
struct ErrorCase {
  std::string text;
  std::string error;
};

// `read` is any callable that takes the text and returns a std::expected with a string error.
// Streaming the text on failure identifies which row broke.
void expect_errors(const std::vector<ErrorCase>& cases, auto read) {
  for (const auto& [text, error] : cases) {
    EXPECT_EQ(error_of(read(text)), error) << "text: " << text;
  }
}

// Shared fixture: the active id "p1" names the first of two profiles, and the second profile has
// no mods. The positional order is active id, profiles, backend URL.
AppState sample_state() {
  return AppState{
      "p1",
      {Profile{"p1",
               "Main",
               {ModRef{"Lookup Anything", "1.40.0", "ab12", "LookupAnything.zip_extracted"},
                ModRef{"CJB", "2.0", "cd34", "cjb.dll"}}},
       Profile{"p2", "Empty", {}}},
      "http://example.test:8080"};
}

// ---------------------------------------------------------------------------------------------
// Reading from text

TEST(RecordsFromText, ReadsObjectFormWithOrWithoutActiveProfile) {
  // An absent active_profile_id and an explicit null both read as std::nullopt. Key order is free,
  // and spaces, tabs, CR and LF are all allowed around tokens and around the whole record.
  const AppState none{std::nullopt, {}, "u"};
  EXPECT_EQ(parse_app_state(R"({"profiles":[],"backend_url":"u"})"), none);
  EXPECT_EQ(parse_app_state(R"({"active_profile_id":null,"profiles":[],"backend_url":"u"})"), none);
  EXPECT_EQ(parse_app_state(R"({"backend_url":"u","profiles":[],"active_profile_id":"p"})"),
            (AppState{"p", {}, "u"}));
  EXPECT_EQ(parse_app_state(" \t\r\n{ \"profiles\" : [ ] , \"backend_url\" : \"u\" } \n\r\t "),
            none);
}

// Positional forms are AppState [active, profiles, url], Profile [id, name, mods] and ModRef
// [name, version, hash, file_name]. Object and array forms may be mixed at any level, and object
// keys may come in any order.
TEST(RecordsFromText, ReadsArrayFormAtEveryLevel) {
  const std::string text =
      R"(["a", [["i", "n", [["m", "1.0", "h", "f.zip"]]],)"
      R"( {"mods": [{"file_name": "g", "hash": "k", "version": "2", "name": "o"}],)"
      R"( "name": "n2", "id": "j"}], "u"])";
  const AppState expected{"a",
                          {Profile{"i", "n", {ModRef{"m", "1.0", "h", "f.zip"}}},
                           Profile{"j", "n2", {ModRef{"o", "2", "k", "g"}}}},
                          "u"};
  EXPECT_EQ(parse_app_state(text), expected);
  // A null in the first slot of the array form gives no active profile, just as in the object
  // form.
  EXPECT_EQ(parse_app_state(R"([null,[],"u"])"), (AppState{std::nullopt, {}, "u"}));
}

TEST(RecordsFromText, DecodesEscapesInKeysAndValues) {
  // A key matches after decoding; case matters.
  EXPECT_EQ(parse_app_state(R"({"b\u0061ckend_url":"u","profiles":[]})"),
            (AppState{std::nullopt, {}, "u"}));
  // "Profiles" is not "profiles", so it becomes an unknown member. The missing field is then
  // reported at column 33, the closing brace of this 33-byte text.
  EXPECT_EQ(error_of(parse_app_state(R"({"Profiles":[],"backend_url":"u"})")),
            "missing field `profiles` at line 1 column 33");

  auto state = parse_app_state(
      R"({"profiles":[],"backend_url":"\"\\\/\b\f\n\r\t\u0000\u00e9\u20AC\ud83d\ude00"})");
  ASSERT_TRUE(state) << state.error();
  // The NUL is appended as a char, because a string literal containing it would stop there.
  EXPECT_EQ(state->backend_url,
            std::string("\"\\/\b\f\n\r\t") + '\0' + "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
}

TEST(RecordsFromText, KeepsMembersOfOtherKeysAsTheyStand) {
  // Kept at every level, in their order, repeats included, without the white space between
  // tokens; keys, numbers and string escapes stay as written.
  const std::string text =
      R"({"x": 1, "x": {"y": [1, -2.5E+3, {"z": null}, [], {}], "w": "\u1234 \n"},)"
      R"( "profiles": [{"id": "i", "name": "n", "mods": [], "extra": [true, false]}],)"
      R"( "backend_url": "u", "n\u0065wer" : "again"})";
  // Unknown members form one string per record, as comma-joined "key":value pairs with no
  // enclosing braces. The profile keeps its own "extra" separately from the top-level members.
  AppState expected{std::nullopt,
                    {Profile{"i", "n", {}, R"("extra":[true,false])"}},
                    "u",
                    R"("x":1,"x":{"y":[1,-2.5E+3,{"z":null},[],{}],"w":"\u1234 \n"},)"
                    R"("n\u0065wer":"again")"};
  EXPECT_EQ(parse_app_state(text), expected);

  // A ModRef keeps its unknown members the same way, here the one "size" member.
  EXPECT_EQ(parse_profile(R"({"id":"i","name":"n","mods":[
      {"name":"a","version":"b","hash":"c","file_name":"d","size":12}]})"),
            (Profile{"i", "n", {ModRef{"a", "b", "c", "d", R"("size":12)"}}}));
  // The array form has no other members.
  EXPECT_EQ(parse_profile(R"(["i","n",[["a","b","c","d"]]])"),
            (Profile{"i", "n", {ModRef{"a", "b", "c", "d"}}}));
}

// An ignored member nested a million lists deep must still read, and it must come back byte for
// byte in the unknown-members text.
TEST(RecordsFromText, SkipsNestingFarDeeperThanTheCallStackCouldHold) {
  constexpr std::size_t kDepth = 1'000'000;
  const std::string deep = std::string(kDepth, '[') + std::string(kDepth, ']');
  EXPECT_EQ(parse_app_state(R"({"x":)" + deep + R"(,"profiles":[],"backend_url":"u"})"),
            (AppState{std::nullopt, {}, "u", R"("x":)" + deep}));

  // This builds {"k":{"k":...0}...} a million objects deep, so object nesting is covered as well
  // as list nesting.
  const std::string objects = [] {
    std::string s;
    for (std::size_t i = 0; i < kDepth; ++i) s += R"({"k":)";
    s += "0";
    s.append(kDepth, '}');
    return s;
  }();
  // The deep member follows the record's own fields here, and it is still kept whole.
  EXPECT_EQ(parse_app_state(R"({"profiles":[],"backend_url":"u","x":)" + objects + "}"),
            (AppState{std::nullopt, {}, "u", R"("x":)" + objects}));

  // With the lists never closed, the fault falls on the last byte read. The prefix {"x": is 5
  // bytes, so the column is 5 + kDepth.
  EXPECT_EQ(error_of(parse_app_state(R"({"x":)" + std::string(kDepth, '['))),
            "EOF while parsing a list at line 1 column " + std::to_string(5 + kDepth));
}

TEST(RecordsFromText, RecordFaultsCarryThePositionBehindTheRecord) {
  expect_errors(
      {
          {"", "EOF while parsing a value at line 1 column 0"},
          {"  \n ", "EOF while parsing a value at line 2 column 1"},
          {"{}", "missing field `profiles` at line 1 column 2"},
          {R"({"profiles":[]})", "missing field `backend_url` at line 1 column 15"},
          // Reported after the repeated key and the white space before its colon.
          {R"({"profiles":[], "profiles" :[]})", "duplicate field `profiles` at line 1 column 27"},
          {R"({"active_profile_id":null,"active_profile_id":"a"})",
           "duplicate field `active_profile_id` at line 1 column 45"},
          {"[]", "invalid length 0, expected struct AppState with 3 elements at line 1 column 2"},
          {"[null,[]]",
           "invalid length 2, expected struct AppState with 3 elements at line 1 column 9"},
          {R"({"profiles":[[]]})",
           "invalid length 0, expected struct Profile with 3 elements at line 1 column 15"},
          {R"([null,[],"u","v"])", "trailing characters at line 1 column 14"},
          {R"([null,[],"u",])", "trailing comma at line 1 column 14"},
          {R"([null,[],"u",)", "trailing characters at line 1 column 13"},
          {R"([null,[],"u")", "EOF while parsing a list at line 1 column 12"},
          {R"([null [],"u"])", "expected `,` or `]` at line 1 column 7"},
          {R"([null,[],])", "trailing comma at line 1 column 10"},
      },
      parse_app_state);
  // When several required fields are absent, the first one in field order is named: profiles for
  // AppState, id for Profile. active_profile_id is never required.
  expect_errors({{"{}", "missing field `id` at line 1 column 2"}}, parse_profile);

  // ModRef readers are reached through a profile's list; the prefix takes 29 columns.
  expect_errors(
      {
          {"{}]}", "missing field `name` at line 1 column 31"},
          {R"({"name":"a","version":"b","hash":"c"}]})",
           "missing field `file_name` at line 1 column 66"},
          {R"(["a","b","c"]]})",
           "invalid length 3, expected struct ModRef with 4 elements at line 1 column 42"},
      },
      [](const std::string& mod) {
        // The text is appended to an unterminated profile prefix, so faults are found inside the
        // mods list. For example, "{}]}" puts the closing brace at 29 + 2 = column 31.
        return parse_profile(R"({"id":"i","name":"n","mods":[)" + mod);
      });
}

// Doubles are shown in their shortest round-trip digits. Whole values get ".0" (1E2 gives 100.0),
// large or tiny magnitudes switch to exponent form (1e20, 1.5e-7), and 1e-400 underflows to 0.0,
// while 1e400 is an error.
TEST(RecordsFromText, WrongKindsAreDescribedAsFound) {
  expect_errors(
      {
          // A scalar is read before the fault is placed; a list or object is not.
          {R"("abc")",
           R"(invalid type: string "abc", expected struct AppState at line 1 column 5)"},
          {"true", "invalid type: boolean `true`, expected struct AppState at line 1 column 4"},
          {" null", "invalid type: null, expected struct AppState at line 1 column 5"},
          {"-3", "invalid type: integer `-3`, expected struct AppState at line 1 column 2"},
          {R"({"profiles":{}})", "invalid type: map, expected a sequence at line 1 column 12"},
          {R"({"profiles":[],"backend_url":["u"]})",
           "invalid type: sequence, expected a string at line 1 column 29"},
          {R"({"active_profile_id":5})",
           "invalid type: integer `5`, expected a string at line 1 column 22"},
          {"{\n  \"profiles\": 7\n}",
           "invalid type: integer `7`, expected a sequence at line 2 column 15"},
          // Numbers: 64-bit integers stay integers, everything else is a double.
          {"[18446744073709551615]",
           "invalid type: integer `18446744073709551615`, expected a string at line 1 column 21"},
          {"[-9223372036854775808]",
           "invalid type: integer `-9223372036854775808`, expected a string at line 1 column 21"},
          {"[18446744073709551616]",
           "invalid type: floating point `1.8446744073709552e19`, expected a string at line 1 "
           "column 21"},
          {"[-0]", "invalid type: floating point `-0.0`, expected a string at line 1 column 3"},
          {"[1.5]", "invalid type: floating point `1.5`, expected a string at line 1 column 4"},
          {"[1E2]", "invalid type: floating point `100.0`, expected a string at line 1 column 4"},
          {"[1e20]", "invalid type: floating point `1e20`, expected a string at line 1 column 5"},
          {"[0.00012]",
           "invalid type: floating point `0.00012`, expected a string at line 1 column 8"},
          {"[1.5e-7]",
           "invalid type: floating point `1.5e-7`, expected a string at line 1 column 7"},
          {"[1e-400]", "invalid type: floating point `0.0`, expected a string at line 1 column 7"},
          {"[1e400]", "number out of range at line 1 column 6"},
          // Strings are shown quoted and escaped.
          {R"({"profiles":["q\"\\\t\n\r\u0000\u001f/é"]})",
           R"(invalid type: string "q\"\\\t\n\r\0\u{1f}/é", expected struct Profile at line 1 )"
           "column 41"},
      },
      parse_app_state);

  // {"hash":5 is 9 bytes after the 29-byte prefix, so the integer is reported at column 38.
  expect_errors(
      {
          {R"({"hash":5}]})", "invalid type: integer `5`, expected a string at line 1 column 38"},
          {R"({"name":"a","version":"b","hash":"c","file_name":null}]})",
           "invalid type: null, expected a string at line 1 column 82"},
      },
      [](const std::string& mod) {
        return parse_profile(R"({"id":"i","name":"n","mods":[)" + mod);
      });
}

// Only JSON white space may follow the record. A NUL byte counts as a trailing character, and a
// UTF-8 byte order mark at the start is not skipped, so it fails at column 1.
TEST(RecordsFromText, WholeTextAllowsOnlyWhiteSpaceAroundTheRecord) {
  const std::string record = R"({"profiles":[],"backend_url":"u"})";  // 33 bytes
  EXPECT_TRUE(parse_app_state(record + " \n\r\n\t"));
  expect_errors(
      {
          {record + "x", "trailing characters at line 1 column 34"},
          {record + "\n\n {}", "trailing characters at line 3 column 2"},
          {record + std::string(1, '\0'), "trailing characters at line 1 column 34"},
          {"\xEF\xBB\xBF" + record, "expected value at line 1 column 1"},
          {"x", "expected value at line 1 column 1"},
      },
      parse_app_state);
}

// Literals are matched byte by byte: "nul" runs out at column 3, and "nulx" fails on the x at
// column 4. An unknown member's value is discarded, yet any fault inside it still fails the whole
// read.
TEST(RecordsFromText, SyntaxFaults) {
  expect_errors(
      {
          {"nul", "EOF while parsing a value at line 1 column 3"},
          {"nulx", "expected ident at line 1 column 4"},
          {R"({"profiles" []})", "expected `:` at line 1 column 13"},
          {R"({"profiles":[] "backend_url":"u"})", "expected `,` or `}` at line 1 column 16"},
          {R"({"profiles":[],})", "trailing comma at line 1 column 16"},
          {R"({"profiles":[])", "EOF while parsing an object at line 1 column 14"},
          {"{5:1}", "key must be a string at line 1 column 2"},
          // Strings.
          {R"({"backend_url":"abc)", "EOF while parsing a string at line 1 column 19"},
          {"{\"backend_url\":\"a\x01\"}",
           "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 18"},
          {R"({"backend_url":"\q"})", "invalid escape at line 1 column 18"},
          {R"({"backend_url":"\u12g4"})", "invalid escape at line 1 column 22"},
          {R"({"backend_url":"\udc00"})",
           "lone leading surrogate in hex escape at line 1 column 22"},
          {R"({"backend_url":"\ud800x"})", "unexpected end of hex escape at line 1 column 23"},
          {R"({"backend_url":"\ud800\u0041"})",
           "lone leading surrogate in hex escape at line 1 column 28"},
          {"{\"backend_url\":\"\xff\"}", "invalid unicode code point at line 1 column 18"},
          // Ignored members are checked as thoroughly as any other JSON.
          {R"({"x":01})", "invalid number at line 1 column 7"},
          {R"({"x":1.})", "invalid number at line 1 column 8"},
          {R"({"x":-})", "invalid number at line 1 column 7"},
          {R"({"x":1e+})", "invalid number at line 1 column 9"},
          {R"({"x":tru})", "expected ident at line 1 column 9"},
          {R"({"x":[1,]})", "expected value at line 1 column 9"},
          {R"({"x":[1 2]})", "expected `,` or `]` at line 1 column 9"},
          {R"({"x":{"a" 1}})", "expected `:` at line 1 column 11"},
          {R"({"x":{"a":1 "b":2}})", "expected `,` or `}` at line 1 column 13"},
          {R"({"x":{1:2}})", "key must be a string at line 1 column 7"},
          {R"({"x":{"a":1)", "EOF while parsing an object at line 1 column 11"},
          {R"({"x":"\x"})", "invalid escape at line 1 column 8"},
          {R"({"x":)", "EOF while parsing a value at line 1 column 5"},
          {R"({"x":@})", "expected value at line 1 column 6"},
      },
      parse_app_state);
}

// ---------------------------------------------------------------------------------------------
// Reading from a parsed value

TEST(RecordsFromValue, ReadsBothFormsAndKeepsOtherKeys) {
  // A parsed value has no source positions, so these faults carry only the reason.
  EXPECT_EQ(app_state_from_json_value(json::parse(R"({"profiles":[],"backend_url":"u"})")),
            (AppState{std::nullopt, {}, "u"}));
  // Other members come in the order the parsed value holds them, as its compact text.
  EXPECT_EQ(
      app_state_from_json_value(
          json::parse(R"({"active_profile_id":null,"profiles":[["i","n",[]]],"backend_url":"u",)"
                      R"("other":{"profiles":5, "s":"\"\u00e9\u0001"},"b":[1.5,null]})")),
      (AppState{std::nullopt,
                {Profile{"i", "n", {}}},
                "u",
                "\"b\":[1.5,null],\"other\":{\"profiles\":5,\"s\":\"\\\"\xc3\xa9\\u0001\"}"}));
  // The ModRef reader accepts both forms directly and keeps unknown members, as the text reader
  // does.
  EXPECT_EQ(mod_ref_from_json_value(
                json::parse(R"({"name":"a","version":"b","hash":"c","file_name":"d","size":12})")),
            (ModRef{"a", "b", "c", "d", R"("size":12)"}));
  EXPECT_EQ(mod_ref_from_json_value(json::parse(R"(["a","b","c","d"])")),
            (ModRef{"a", "b", "c", "d"}));
  EXPECT_EQ(
      profile_from_json_value(json::parse(
          R"({"id":"i","name":"n","mods":[{"name":"a","version":"b","hash":"c","file_name":"d"}]})")),
      (Profile{"i", "n", {ModRef{"a", "b", "c", "d"}}}));
}

// The array form gives two different length messages. Too few elements names the expected count,
// too many says "fewer elements", and a bad field type is reported before either.
TEST(RecordsFromValue, FaultsAreTheReasonAlone) {
  expect_errors(
      {
          {R"({"profiles":[]})", "missing field `backend_url`"},
          {R"([null,[]])", "invalid length 2, expected struct AppState with 3 elements"},
          {R"([null,[],"u",4])", "invalid length 4, expected fewer elements in array"},
          // The fields are read before the length is judged.
          {R"([5,[],"u",4])", "invalid type: integer `5`, expected a string"},
          {R"("abc")", R"(invalid type: string "abc", expected struct AppState)"},
          {R"({"profiles":{},"backend_url":"u"})", "invalid type: map, expected a sequence"},
          {R"({"profiles":[[]],"backend_url":"u"})",
           "invalid length 0, expected struct Profile with 3 elements"},
          {R"({"profiles":[{"id":"i","name":"n","mods":[{"hash":1.5}]}],"backend_url":"u"})",
           "invalid type: floating point `1.5`, expected a string"},
      },
      [](const std::string& text) { return app_state_from_json_value(json::parse(text)); });
  expect_errors(
      {
          {R"({"name":"a","version":"b","hash":5,"file_name":"d"})",
           "invalid type: integer `5`, expected a string"},
          {R"({"name":"a","version":"b","hash":"c","file_name":null})",
           "invalid type: null, expected a string"},
          {R"({"name":"a","version":"b","hash":"c"})", "missing field `file_name`"},
          {R"(["a","b","c"])", "invalid length 3, expected struct ModRef with 4 elements"},
          {"true", "invalid type: boolean `true`, expected struct ModRef"},
      },
      [](const std::string& text) { return mod_ref_from_json_value(json::parse(text)); });
}

// ---------------------------------------------------------------------------------------------
// Writing

TEST(RecordsWriting, PrettyForm) {
  // The default state has no active profile, no profiles and a local backend URL. The pretty form
  // uses two-space indents, ": " between key and value, [] for an empty list and no final newline.
  EXPECT_EQ(app_state_to_json_pretty(default_app_state()),
            "{\n"
            "  \"active_profile_id\": null,\n"
            "  \"profiles\": [],\n"
            "  \"backend_url\": \"http://127.0.0.1:5000\"\n"
            "}");
  EXPECT_EQ(app_state_to_json_pretty(sample_state()),
            R"({
  "active_profile_id": "p1",
  "profiles": [
    {
      "id": "p1",
      "name": "Main",
      "mods": [
        {
          "name": "Lookup Anything",
          "version": "1.40.0",
          "hash": "ab12",
          "file_name": "LookupAnything.zip_extracted"
        },
        {
          "name": "CJB",
          "version": "2.0",
          "hash": "cd34",
          "file_name": "cjb.dll"
        }
      ]
    },
    {
      "id": "p2",
      "name": "Empty",
      "mods": []
    }
  ],
  "backend_url": "http://example.test:8080"
})");
  EXPECT_EQ(profile_to_json_pretty(Profile{"i", "n", {ModRef{"a", "b", "c", "d"}}}),
            R"({
  "id": "i",
  "name": "n",
  "mods": [
    {
      "name": "a",
      "version": "b",
      "hash": "c",
      "file_name": "d"
    }
  ]
})");
}

// The compact form has no white space at all, writes fields in their declared order, and writes
// null for an absent active id.
TEST(RecordsWriting, CompactForm) {
  EXPECT_EQ(app_state_to_json_response(sample_state()),
            R"({"active_profile_id":"p1","profiles":[{"id":"p1","name":"Main","mods":[)"
            R"({"name":"Lookup Anything","version":"1.40.0","hash":"ab12",)"
            R"("file_name":"LookupAnything.zip_extracted"},)"
            R"({"name":"CJB","version":"2.0","hash":"cd34","file_name":"cjb.dll"}]},)"
            R"({"id":"p2","name":"Empty","mods":[]}],"backend_url":"http://example.test:8080"})");
  EXPECT_EQ(app_state_to_json_response(default_app_state()),
            R"({"active_profile_id":null,"profiles":[],"backend_url":"http://127.0.0.1:5000"})");
  EXPECT_EQ(profile_to_json_compact(Profile{"i", "n", {}}), R"({"id":"i","name":"n","mods":[]})");
  EXPECT_EQ(mod_ref_to_json_compact(ModRef{"a", "b", "c", "d"}),
            R"({"name":"a","version":"b","hash":"c","file_name":"d"})");
}

// A stored text whose unknown members, at every level, are laid out like the record's own members.
// The number 1.0e3 must survive exactly as written.
TEST(RecordsWriting, OtherMembersFollowTheRecordsOwn) {
  const std::string stored = R"({
  "active_profile_id": null,
  "profiles": [
    {
      "id": "i",
      "name": "n",
      "mods": [
        {
          "name": "a",
          "version": "b",
          "hash": "c",
          "file_name": "d",
          "size": 1.0e3
        }
      ],
      "tags": [],
      "meta": {}
    }
  ],
  "backend_url": "u",
  "newer": {
    "list": [
      1,
      "x, y: {z}",
      [
        {}
      ]
    ],
    "flag": true
  }
})";
  // Laid out as the record's own members, from any layout.
  std::string flat = stored;
  // Dropping only the newlines leaves the indentation spaces, which are still white space between
  // tokens, so the flattened text reads to the same record.
  std::erase_if(flat, [](char c) { return c == '\n'; });
  auto state = parse_app_state(flat);
  ASSERT_TRUE(state) << state.error();
  EXPECT_EQ(app_state_to_json_pretty(*state), stored);
  // Reading the laid-out text gives the same state as reading the flat one, so unknown members
  // hold no trace of their original layout.
  EXPECT_EQ(parse_app_state(stored), state);
  EXPECT_EQ(app_state_to_json_response(*state),
            R"({"active_profile_id":null,"profiles":[{"id":"i","name":"n","mods":[)"
            R"({"name":"a","version":"b","hash":"c","file_name":"d","size":1.0e3}],)"
            R"("tags":[],"meta":{}}],"backend_url":"u",)"
            R"("newer":{"list":[1,"x, y: {z}",[{}]],"flag":true}})");
  EXPECT_EQ(profile_to_json_pretty(state->profiles[0]), R"({
  "id": "i",
  "name": "n",
  "mods": [
    {
      "name": "a",
      "version": "b",
      "hash": "c",
      "file_name": "d",
      "size": 1.0e3
    }
  ],
  "tags": [],
  "meta": {}
})");
}

// Pretty writing lays out only the first 64 levels of an unknown member's nesting and writes the
// deeper part compactly.
TEST(RecordsWriting, DeepOtherMembersStayOnOneLineBelowSixtyFourLevels) {
  constexpr std::size_t kDepth = 100'000;
  const std::string deep = std::string(kDepth, '[') + std::string(kDepth, ']');
  const AppState state{std::nullopt, {}, "u", R"("x":)" + deep};
  // Newline count: the base 5 follow "{", the three record members and the member before the final
  // "}". Each of the 64 laid-out levels adds one after its "[" and one before its "]", so 5 + 128
  // = 133.
  const std::string written = app_state_to_json_pretty(state);
  // 64 levels laid out, each opening and closing on a line of its own; the rest as it is.
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 5 + 2 * 64);
  // The 100,000 - 64 inner levels remain one unbroken run of brackets.
  EXPECT_NE(written.find(std::string(kDepth - 64, '[') + std::string(kDepth - 64, ']')),
            std::string::npos);
  EXPECT_EQ(parse_app_state(written), state);
}

// The round-trip values include quotes, backslashes, every control byte 0x00 to 0x1F, DEL, a slash
// and multi-byte UTF-8. The second state has an empty URL and no profiles.
TEST(RecordsWriting, WrittenFormsReadBackEqual) {
  AppState state = sample_state();
  std::string every_control;
  // A char loop from 0 up to 0x1F collects all 32 control bytes, including the NUL.
  for (char c = 0; c < 0x20; ++c) every_control += c;
  state.profiles[1].name = "q\"b\\s\ttab é " + every_control + "\x7f/";
  state.profiles[0].mods[1].hash = "\xf0\x9f\x98\x80";
  const AppState no_active{std::nullopt, {}, ""};

  // Each state must come back equal from its pretty text, from its compact text, and from that
  // compact text read through a parsed json value.
  for (const AppState& original : {state, no_active}) {
    EXPECT_EQ(parse_app_state(app_state_to_json_pretty(original)), original);
    EXPECT_EQ(parse_app_state(app_state_to_json_response(original)), original);
    EXPECT_EQ(app_state_from_json_value(json::parse(app_state_to_json_response(original))),
              original);
  }
  // Profile and ModRef writers are checked the same way: their pretty or compact output must read
  // back to the original record.
  EXPECT_EQ(parse_profile(profile_to_json_pretty(state.profiles[1])), state.profiles[1]);
  EXPECT_EQ(profile_from_json_value(json::parse(profile_to_json_compact(state.profiles[0]))),
            state.profiles[0]);
  EXPECT_EQ(
      mod_ref_from_json_value(json::parse(mod_ref_to_json_compact(state.profiles[0].mods[0]))),
      state.profiles[0].mods[0]);
}

}  // namespace
}  // namespace tarnwick
