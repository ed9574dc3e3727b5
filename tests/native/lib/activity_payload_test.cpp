/*
 * Checks read_activity_payload, which turns parsed JSON into an ActivityPayload or an error text.
 * One table pins the exact rejection wording for each bad shape. Further tests show that the keyed
 * object form and the positional eleven-element array form give equal payloads, and that a payload
 * holding only buttons equals a default one.
 */
#include "discord/activity_payload.hpp"

#include <gtest/gtest.h>

using nlohmann::json;
using orvi::discord::ActivityButton;
using orvi::discord::ActivityPayload;
using orvi::discord::read_activity_payload;

namespace {
// Folds the result into one string so successes and rejections compare in the same table column; a
// successful read gives "(accepted)", which no rejection text in the table equals.
std::string message_of(const std::string& text) {
  auto r = read_activity_payload(json::parse(text));
  return r ? "(accepted)" : r.error();
}
}  // namespace

TEST(activity_payload, rejections_in_the_readers_words) {
  // Numbers must be integers in range: 2147483648 is one past the i32 maximum and
  // 9223372036854775808 one past the i64 maximum, while integral floats like 2.0 are still refused
  // and 1e3 is echoed as 1000.0. A button may be an object or a two-element array. In the array
  // form the seventh slot is buttons, so eleven nulls fail on that slot.
  const std::pair<const char*, const char*> rows[] = {
      {"{}", "missing field `buttons`"},
      {R"({"details":"a"})", "missing field `buttons`"},
      {R"({"buttons":null})", "invalid type: null, expected a sequence"},
      {R"({"buttons":{}})", "invalid type: map, expected a sequence"},
      {R"({"details":5,"state":5,"buttons":[]})", "invalid type: integer `5`, expected a string"},
      {R"({"state":true,"buttons":[]})", "invalid type: boolean `true`, expected a string"},
      {R"({"partySize":2147483648,"buttons":[]})",
       "invalid value: integer `2147483648`, expected i32"},
      {R"({"partyMax":-2147483649,"buttons":[]})",
       "invalid value: integer `-2147483649`, expected i32"},
      {R"({"partySize":2.0,"buttons":[]})", "invalid type: floating point `2.0`, expected i32"},
      {R"({"partySize":1e3,"buttons":[]})", "invalid type: floating point `1000.0`, expected i32"},
      {R"({"partySize":0.0001,"buttons":[]})",
       "invalid type: floating point `0.0001`, expected i32"},
      {R"({"startTimestamp":9223372036854775808,"buttons":[]})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"endTimestamp":"1","buttons":[]})", "invalid type: string \"1\", expected i64"},
      {R"({"buttons":[{"label":"a"}]})", "missing field `url`"},
      {R"({"buttons":[{"url":"a"}]})", "missing field `label`"},
      {R"({"buttons":[{"label":null,"url":"u"}]})", "invalid type: null, expected a string"},
      {R"({"buttons":[["a"]]})",
       "invalid length 1, expected struct ActivityButton with 2 elements"},
      {R"({"buttons":[["a","b","c"]]})", "invalid length 3, expected fewer elements in array"},
      {R"({"buttons":["x"]})", "invalid type: string \"x\", expected struct ActivityButton"},
      {R"({"buttons":[],"smallText":"say \"hi\"\n"})", "(accepted)"},
      {R"([null,null,null,null,null,null,[],null,null,null])",
       "invalid length 10, expected struct ActivityPayload with 11 elements"},
      {R"([null,null,null,null,null,null,[],null,null,null,null,null])",
       "invalid length 12, expected fewer elements in array"},
      {R"([null,null,null,null,null,null,null,null,null,null,null])",
       "invalid type: null, expected a sequence"},
      {R"("x")", "invalid type: string \"x\", expected struct ActivityPayload"},
      {R"("a\"b")", "invalid type: string \"a\\\"b\", expected struct ActivityPayload"},
      {"null", "invalid type: null, expected struct ActivityPayload"},
      {"5", "invalid type: integer `5`, expected struct ActivityPayload"},
      {"-7", "invalid type: integer `-7`, expected struct ActivityPayload"},
      {"true", "invalid type: boolean `true`, expected struct ActivityPayload"},
  };
  // SCOPED_TRACE tags any failure with the input that caused it.
  for (auto [input, expected] : rows) {
    SCOPED_TRACE(input);
    EXPECT_EQ(message_of(input), expected);
  }
}

TEST(activity_payload, reads_both_forms_into_the_same_payload) {
  ActivityPayload want;
  want.details = "Coding";
  want.state = "";
  want.large_image = "logo";
  want.buttons = {{"Site", "https://a.example"}, {"Two", "u"}};
  want.start_timestamp = -1;
  want.end_timestamp = 1700000000;
  want.party_size = -3;
  want.party_max = 5;
  // Unknown keys, such as "x" in a button and "other" at the top, are skipped, and null optional
  // fields read the same as left-out ones in want.
  auto object = read_activity_payload(json::parse(R"({
    "details":"Coding","state":"","largeImage":"logo","largeText":null,"smallImage":null,
    "smallText":null,"buttons":[{"label":"Site","url":"https://a.example","x":1},["Two","u"]],
    "startTimestamp":-1,"endTimestamp":1700000000,"partySize":-3,"partyMax":5,"other":3.5})"));
  // Slots run details, state, largeImage, largeText, smallImage, smallText, buttons,
  // startTimestamp, endTimestamp, partySize, partyMax; each button takes the other form than in
  // the object case.
  auto array = read_activity_payload(json::parse(R"(
    ["Coding","",  "logo",null,null,null,[["Site","https://a.example"],{"url":"u","label":"Two"}],
     -1,1700000000,-3,5])"));
  ASSERT_TRUE(object) << object.error();
  ASSERT_TRUE(array) << array.error();
  EXPECT_EQ(*object, want);
  EXPECT_EQ(*array, want);
}

// Every field the input leaves out must read as its default, so the payload equals a default-built
// one.
TEST(activity_payload, only_buttons_reads_as_nothing_set) {
  auto p = read_activity_payload(json::parse(R"({"buttons":[]})"));
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, ActivityPayload{});
}
