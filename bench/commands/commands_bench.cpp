/*
 * Times the command dispatcher on a FakeApp for two commands: the connection query with empty
 * arguments, and setting an activity from a full payload. The payload is parsed once, so JSON
 * parsing stays out of the timed loop.
 */
#include <benchmark/benchmark.h>

#include "fake_app.hpp"

namespace {
const nlohmann::json kPayload = nlohmann::json::parse(R"({"payload":{
  "details":"Editing main.cpp","state":"Workspace: orvi","largeImage":"vscode",
  "largeText":"Visual Studio Code","smallImage":"cpp","smallText":"C++",
  "buttons":[{"label":"Website","url":"https://example.com"},{"label":"Code","url":"https://example.com/src"}],
  "startTimestamp":1765870000,"endTimestamp":null,"partySize":2,"partyMax":5}})");

void dispatch_is_connected(benchmark::State& st) {
  // The app is built outside the loop, so only the dispatch is timed.
  orvi::test::FakeApp app;
  for (auto _ : st)
    benchmark::DoNotOptimize(
        orvi::test::dispatch(app, "discord_is_connected", nlohmann::json::object()));
}
BENCHMARK(dispatch_is_connected);

// Argument reading included; without a connection the body answers at once.
void dispatch_set_activity_reading(benchmark::State& st) {
  // One app serves every iteration, so its setup cost is not counted.
  orvi::test::FakeApp app;
  for (auto _ : st)
    benchmark::DoNotOptimize(orvi::test::dispatch(app, "discord_set_activity", kPayload));
}
BENCHMARK(dispatch_set_activity_reading);
}  // namespace
