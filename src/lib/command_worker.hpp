#pragma once
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "lib/app_handle.hpp"
#include "lib/dispatch.hpp"

namespace orvi::app {
// Runs the program's own commands one after the other, in the order they were queued, on
// a thread of each command's lane, so a slow command delays only the commands of its lane
// behind it and never the window: a Discord client that is slow to answer holds no system
// figure. Each is looked up once, when queued, and runs through run_command there. Each
// managed state is used by the commands of one lane alone.
//
// Everything but the command bodies happens on the main thread: `queue` is called there,
// and every answer is handed to `post`, which runs it there; the responder never leaves
// that thread (it may hold objects of the web view). An exit that `quit_app` asks for is
// handed to `exit` on the main thread, after its answer.
class CommandWorker {
 public:
  using Task = std::function<void()>;
  using Post = std::function<void(Task)>;
  using Respond = std::function<void(CommandResult)>;

  // `table` is the program's commands but in tests of the worker itself.
  CommandWorker(StateRegistry& states, Post post, std::function<void(int code)> exit,
                std::span<const Command> table = commands());
  // Stops, then waits for the command running, whose waits are all bounded.
  ~CommandWorker();
  CommandWorker(const CommandWorker&) = delete;
  CommandWorker& operator=(const CommandWorker&) = delete;

  // False, queuing nothing and leaving `respond` alone, for a name that is not in the table.
  bool queue(std::string name, ArgumentBody body, Respond&& respond);
  // Drops the commands still queued (they are never answered) and runs no more; the one
  // running finishes and its answer is still posted.
  void stop();

 private:
  struct Job {
    std::uint64_t id;
    const Command* command = nullptr;
    std::string name;
    ArgumentBody body;
  };
  struct Queue {
    std::deque<Job> jobs;
    std::thread thread;
  };
  // Main-thread side: the responders waiting for their answers, by job id.
  struct Waiting {
    std::uint64_t next_id = 0;
    std::map<std::uint64_t, Respond> responders;
  };
  class Handle;
  void loop(Queue& queue);
  void finish(std::uint64_t id, CommandResult result, std::optional<int> exit_code);

  StateRegistry& states_;
  std::span<const Command> table_;
  Post post_;
  std::function<void(int)> exit_;
  std::shared_ptr<Waiting> waiting_ = std::make_shared<Waiting>();
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::array<Queue, 2> queues_;  // by Lane; their threads start once everything above exists
};
}  // namespace orvi::app
