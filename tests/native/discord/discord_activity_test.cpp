/*
 * Tests how a page payload becomes the activity sent to Discord: each case reads the JSON with
 * read_activity_payload, builds the activity and compares its compact dump with the expected text.
 * Further tests check that picked buttons point into the payload's own strings and that members no
 * payload sets are still written.
 */
#include "discord/discord_activity.hpp"

#include <gtest/gtest.h>

#include "discord/ipc_frame.hpp"

namespace {
using namespace orvi::discord;
using nlohmann::json;

// Payload as the page sends it → the activity text written to Discord.
TEST(discord_activity, built_from_payload) {
  // The cases show the rules: empty strings are dropped but whitespace-only ones kept, null
  // timestamps dropped while zero and negative ones kept, a party written only when both sizes are
  // given and the size is positive, even above the max, and buttons without a label or url
  // skipped, with at most two kept.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"buttons":[]})", R"({})"},
      {R"({"details":"","state":"Lobby","buttons":[]})", R"({"state":"Lobby"})"},
      {R"({"details":"   ","buttons":[]})", R"({"details":"   "})"},
      {R"({"largeText":"Tip","buttons":[]})", R"({"assets":{"large_text":"Tip"}})"},
      {R"({"largeImage":"a","largeText":"","smallImage":"c","smallText":"d","buttons":[]})",
       R"({"assets":{"large_image":"a","small_image":"c","small_text":"d"}})"},
      {R"({"largeImage":"","smallText":"","buttons":[]})", R"({})"},
      {R"({"endTimestamp":99,"buttons":[]})", R"({"timestamps":{"end":99}})"},
      {R"({"startTimestamp":0,"buttons":[]})", R"({"timestamps":{"start":0}})"},
      {R"({"startTimestamp":-5,"endTimestamp":-9,"buttons":[]})",
       R"({"timestamps":{"end":-9,"start":-5}})"},
      {R"({"startTimestamp":null,"endTimestamp":null,"buttons":[]})", R"({})"},
      {R"({"partySize":2,"partyMax":null,"buttons":[]})", R"({})"},
      {R"({"partySize":0,"partyMax":5,"buttons":[]})", R"({})"},
      {R"({"partySize":-3,"partyMax":5,"buttons":[]})", R"({})"},
      {R"({"partySize":7,"partyMax":5,"buttons":[]})", R"({"party":{"size":[7,5]}})"},
      {R"({"partySize":1,"partyMax":1,"buttons":[]})", R"({"party":{"size":[1,1]}})"},
      {R"({"buttons":[{"label":"","url":"u0"},{"label":"A","url":"u1"},{"label":"B","url":"u2"},
          {"label":"C","url":"u3"}]})",
       R"({"buttons":[{"label":"A","url":"u1"},{"label":"B","url":"u2"}]})"},
      {R"({"buttons":[{"label":"Site","url":"   "}]})",
       R"({"buttons":[{"label":"Site","url":"   "}]})"},
      {R"({"buttons":[{"label":"A","url":""}]})", R"({})"},
      // All eleven keys, as the page sends them.
      {R"({"details":"Editing","state":"main.cpp","largeImage":"code","largeText":"VS Code",
          "smallImage":"cpp","smallText":"C++","buttons":[{"label":"Site","url":"https://x.test"}],
          "startTimestamp":1765870000,"endTimestamp":null,"partySize":2,"partyMax":5})",
       R"({"assets":{"large_image":"code","large_text":"VS Code","small_image":"cpp","small_text":"C++"},)"
       R"("buttons":[{"label":"Site","url":"https://x.test"}],"details":"Editing",)"
       R"("party":{"size":[2,5]},"state":"main.cpp","timestamps":{"start":1765870000}})"},
  };
  for (const auto& [payload_text, activity_text] : cases) {
    SCOPED_TRACE(payload_text);
    auto payload = read_activity_payload(json::parse(payload_text));
    // A payload that fails to read stops this case with its error text instead of comparing.
    ASSERT_TRUE(payload.has_value()) << payload.error();
    EXPECT_EQ(compact_dump(to_json(build_discord_activity(*payload))), activity_text);
  }
}

TEST(discord_activity, buttons_refer_to_the_payload_texts) {
  std::vector<ActivityButton> buttons = {
      {"", "u"}, {"A", "u1"}, {"B", ""}, {"C", "u3"}, {"D", "u4"}};
  auto picked = build_activity_buttons(buttons);
  ASSERT_EQ(picked.size(), 2u);
  // Comparing data() pointers shows the picked labels and urls are views of the payload's strings;
  // A and C are picked because the first button lacks a label and B lacks a url.
  EXPECT_EQ(picked[0].first.data(), buttons[1].label.data());
  EXPECT_EQ(picked[1].second.data(), buttons[3].url.data());
}

TEST(discord_activity, members_never_set_by_payloads_are_written_when_present) {
  DiscordActivity a;
  // party id and secrets are set directly, since no payload reaches them; the nullopt middle
  // member of secrets is left out of the output.
  a.party = DiscordParty{"p1", std::array{1, 2}};
  a.secrets = DiscordSecrets{"j", std::nullopt, "s"};
  a.type = 0;
  EXPECT_EQ(compact_dump(to_json(a)),
            R"({"party":{"id":"p1","size":[1,2]},"secrets":{"join":"j","spectate":"s"},"type":0})");
}
}  // namespace
