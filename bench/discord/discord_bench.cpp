#include <benchmark/benchmark.h>

#include "discord/pipe_client.hpp"
#include "fake_app.hpp"
#include "fake_discord_peer.hpp"

namespace {
using orvi::test::DiscordRuntimeDir;
using orvi::test::FakeDiscord;
using orvi::test::FakeDiscordOptions;
using orvi::test::TempFolder;

// A fake Discord client in a temporary runtime folder, without a frame log.
struct Peer {
  Peer() : runtime(tmp.str()), fake(options(tmp)) {}
  static FakeDiscordOptions options(const TempFolder& tmp) {
    FakeDiscordOptions o;
    o.dir = tmp.path();
    o.log = false;
    return o;
  }
  TempFolder tmp;
  DiscordRuntimeDir runtime;
  FakeDiscord fake;
};

// Open, handshake written, reply read and checked; then the close message.
void connect_and_handshake(benchmark::State& st) {
  Peer peer;
  for (auto _ : st) {
    orvi::discord::DiscordPipeClient client("1234567890123456789");
    auto connected = orvi::discord::pipe_connect(client);
    if (!connected) st.SkipWithError(connected.error().c_str());
    (void)orvi::discord::pipe_close(client);
  }
}
BENCHMARK(connect_and_handshake)->UseRealTime();

const nlohmann::json kPayload = nlohmann::json::parse(R"({"payload":{
  "details":"Editing main.cpp","state":"Workspace: orvi","largeImage":"vscode",
  "largeText":"Visual Studio Code","smallImage":"cpp","smallText":"C++",
  "buttons":[{"label":"Website","url":"https://example.com"},{"label":"Code","url":"https://example.com/src"}],
  "startTimestamp":1765870000,"endTimestamp":null,"partySize":2,"partyMax":5}})");

// One discord_set_activity through the dispatcher: read the payload, build the activity,
// serialise it, write the frame to the connected peer and read the peer's answer.
void set_activity_command(benchmark::State& st) {
  Peer peer;
  orvi::test::FakeApp app;
  auto connected = orvi::test::dispatch(app, "discord_connect", nlohmann::json{{"appId", "1"}});
  if (!connected.result->has_value()) st.SkipWithError(connected.result->error().c_str());
  for (auto _ : st) {
    auto answer = orvi::test::dispatch(app, "discord_set_activity", kPayload);
    if (!answer.result->has_value()) st.SkipWithError(answer.result->error().c_str());
  }
}
BENCHMARK(set_activity_command)->UseRealTime();
}  // namespace
