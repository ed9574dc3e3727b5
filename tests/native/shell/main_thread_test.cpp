#include "shell/main_thread.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {
// A worker posts while no loop runs, as near exit when nothing owns the main context: the
// tasks wait for the loop and run on its thread, in the order posted, never on the worker.
TEST(post_to_main, runs_on_the_loop_thread_even_when_the_worker_could_take_the_context) {
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  std::thread worker([&] {
    for (int n = 1; n <= 3; ++n) {
      orvi::shell::post_to_main([&, n] {
        order.push_back(n);
        threads.push_back(std::this_thread::get_id());
      });
    }
  });
  worker.join();
  EXPECT_TRUE(order.empty()) << "a task ran on the posting thread";
  while (order.size() < 3 && g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  for (auto id : threads) EXPECT_EQ(id, std::this_thread::get_id());
}
}  // namespace
