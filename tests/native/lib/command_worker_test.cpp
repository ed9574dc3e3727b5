#include "lib/command_worker.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "fake_app.hpp"
#include "main_loop.hpp"

namespace {
using nlohmann::json;
using orvi::CommandResult;
using orvi::app::Command;
using orvi::app::CommandRequest;
using orvi::app::CommandWorker;
using orvi::test::MainLoop;

// A gate a command body waits at until the test opens it.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false, reached = false;
  void pass() {
    std::unique_lock lock(mutex);
    reached = true;
    changed.notify_all();
    changed.wait(lock, [&] { return open; });
  }
  void wait_reached() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return reached; });
  }
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

Gate* g_gate = nullptr;
std::mutex g_ran_mutex;
std::vector<std::pair<std::string, std::thread::id>> g_ran;

CommandResult record(CommandRequest& request) {
  std::lock_guard lock(g_ran_mutex);
  g_ran.emplace_back(request.name, std::this_thread::get_id());
  return std::get<json>(request.body).value("n", -1);
}
CommandResult slow(CommandRequest& request) {
  g_gate->pass();
  return record(request);
}
constexpr Command kTable[] = {{"slow", slow}, {"fast", record}};

class command_worker : public ::testing::Test {
 protected:
  command_worker() {
    g_gate = &gate;
    g_ran.clear();
  }
  ~command_worker() override { g_gate = nullptr; }
  orvi::test::FakeApp app;
  MainLoop main;
  Gate gate;
  std::vector<std::pair<int, std::thread::id>> answers;
  std::vector<int> exits;
  CommandWorker::Respond answer() {
    return [this](CommandResult r) {
      answers.emplace_back(r && r->is_number() ? r->get<int>() : -2, std::this_thread::get_id());
    };
  }
  // The stand-in commands above, or the program's own.
  std::unique_ptr<CommandWorker> make_worker(std::span<const Command> table = kTable) {
    return std::make_unique<CommandWorker>(
        app.states(), main.post(), [this](int code) { exits.push_back(code); }, table);
  }
};

// The page's order holds even when the first command is slow, queuing never waits for a
// body, bodies run on one thread that is not the caller's, and answers come back on the
// caller's (the main loop's) thread.
TEST_F(command_worker, runs_in_order_on_one_thread_and_answers_on_the_main_thread) {
  auto worker = make_worker();
  worker->queue("slow", json{{"n", 1}}, answer());
  gate.wait_reached();  // the slow body holds the worker; queuing goes on regardless
  for (int n = 2; n <= 5; ++n) worker->queue("fast", json{{"n", n}}, answer());
  EXPECT_TRUE(answers.empty());
  gate.release();
  ASSERT_TRUE(main.run_until([&] { return answers.size() == 5; }));

  const auto me = std::this_thread::get_id();
  ASSERT_EQ(g_ran.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(answers[i].first, i + 1);
    EXPECT_EQ(answers[i].second, me);
    EXPECT_EQ(g_ran[i].second, g_ran[0].second);
  }
  EXPECT_NE(g_ran[0].second, me);
}

TEST_F(command_worker, quit_app_answers_null_then_exits_with_zero_on_the_main_thread) {
  auto worker = make_worker(orvi::app::commands());
  std::vector<std::string> seen;
  worker->queue("quit_app", json::object(), [&](CommandResult r) {
    seen.push_back(r && r->is_null() ? "null" : "other");
    EXPECT_TRUE(exits.empty()) << "the exit comes after the answer";
  });
  EXPECT_FALSE(worker->queue("slow", json::object(), answer())) << "not one of the program's";
  ASSERT_TRUE(main.run_until([&] { return !exits.empty(); }));
  EXPECT_EQ(seen, std::vector<std::string>{"null"});
  EXPECT_EQ(exits, std::vector<int>{0});
  EXPECT_FALSE(app.exit_code) << "nothing of the application was touched off the main thread";
}

// Shutting down while a command runs and others wait: the running one ends, the waiting
// ones never run, and an answer posted after the worker is gone is still safe to deliver.
TEST_F(command_worker, shutdown_drops_the_queue_and_waits_for_the_running_command) {
  auto worker = make_worker();
  worker->queue("slow", json{{"n", 1}}, answer());
  worker->queue("fast", json{{"n", 2}}, answer());
  gate.wait_reached();
  worker->stop();
  std::thread stopper([&] { worker.reset(); });  // waits for the running command
  gate.release();
  stopper.join();
  ASSERT_EQ(g_ran.size(), 1u);
  EXPECT_EQ(g_ran[0].first, "slow");
  ASSERT_EQ(main.tasks.size(), 1u) << "only the running command's answer was posted";
  main.tasks.front()();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].first, 1);
}
}  // namespace
