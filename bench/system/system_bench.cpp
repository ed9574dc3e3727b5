// get_processes against `ps -e -o comm=` over this machine's process table and again with
// 2,000 extra sleeping processes, and get_system_stats; prints the ratios at the end.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "system/system_commands.hpp"

namespace {
// Counts the /proc entries whose names start with a digit, one per process. If /proc cannot be
// opened the result is 0.
int count_processes() {
  int count = 0;
  DIR* dir = opendir("/proc");
  while (const dirent* entry = dir ? readdir(dir) : nullptr)
    count += std::isdigit(static_cast<unsigned char>(entry->d_name[0])) != 0;
  if (dir) closedir(dir);
  return count;
}

// Children that sleep until this object ends them (or this process dies).
class SleepingProcesses {
 public:
  // Forks `count` children that each exec /bin/sleep. If pipe2 fails, none are started. A failed
  // fork just leaves that child out.
  explicit SleepingProcesses(int count) {
    int started[2];
    if (pipe2(started, O_CLOEXEC) != 0) return;
    const pid_t parent = getpid();
    for (int i = 0; i < count; ++i) {
      pid_t pid = fork();
      if (pid == 0) {
        // The kernel kills the child if this process dies. The getppid check covers a parent that
        // died before prctl took effect.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(1);
        execl("/bin/sleep", "sleep", "3600", static_cast<char*>(nullptr));
        _exit(1);
      }
      if (pid > 0) children_.push_back(pid);
    }
    // Each child holds the close-on-exec write end until it execs or exits. Once ours is closed,
    // read reaches end of file only after all children are past that point, so later counts see
    // them as running sleeps.
    close(started[1]);
    char c;
    while (read(started[0], &c, 1) > 0) {  // end of file once every child has exec'd
    }
    close(started[0]);
  }
  // Every kill is sent before any wait blocks. Reaping keeps the children from lingering as
  // zombies in later process counts.
  ~SleepingProcesses() {
    for (pid_t pid : children_) kill(pid, SIGKILL);
    for (pid_t pid : children_) waitpid(pid, nullptr, 0);
  }
  size_t size() const { return children_.size(); }

 private:
  std::vector<pid_t> children_;
};

// An inverted iteration-invariant rate turns processes per second into seconds per process: a 10
// ms call over 500 processes reports 20 µs each.
void per_process(benchmark::State& state, int processes) {
  state.counters["processes"] = processes;
  state.counters["per_process"] = benchmark::Counter(
      processes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void get_processes(benchmark::State& state) {
  orvi::system::SystemState system;
  for (auto _ : state) benchmark::DoNotOptimize(orvi::system::get_processes(system));
  // The count is taken after the loop, so it can differ slightly from the table that was read.
  per_process(state, count_processes());
}

// Reads the whole output, as the command builds its whole list.
void ps_comm(benchmark::State& state) {
  char* argv[] = {const_cast<char*>("ps"), const_cast<char*>("-e"), const_cast<char*>("-o"),
                  const_cast<char*>("comm="), nullptr};
  for (auto _ : state) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) state.SkipWithError("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 puts the pipe's write end on the child's stdout. The copy does not keep close-on-exec,
    // so ps can write to it.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "ps", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed, or the read below would never see end of file.
    close(out[1]);
    char buf[65536];
    size_t bytes = 0;
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) bytes += static_cast<size_t>(n);
    close(out[0]);
    // Waiting also reaps ps, so no zombie is left behind between iterations.
    if (rc != 0 || waitpid(pid, nullptr, 0) != pid) state.SkipWithError("ps did not run");
    benchmark::DoNotOptimize(bytes);
  }
  per_process(state, count_processes());
}

void get_system_stats(benchmark::State& state) {
  orvi::system::SystemState system;
  for (auto _ : state) benchmark::DoNotOptimize(orvi::system::get_system_stats(system));
}

// The console table, plus each run's real time per iteration (ns) kept for the closing note.
class Reporter : public benchmark::ConsoleReporter {
 public:
  // std::exchange returns the old flag, so only the first call prints the context. The second
  // table's run reports nothing here.
  bool ReportContext(const Context& context) override {
    return std::exchange(context_shown_, true) || ConsoleReporter::ReportContext(context);
  }
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.error_occurred) continue;
      // The adjusted time is in the run's own unit. Dividing by the unit multiplier gives seconds
      // and ×1e9 gives nanoseconds, so 2.5 ms becomes 2.5e6 ns.
      ns[run.run_name.function_name] =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
    }
  }
  // Keyed by the full benchmark name, including the "/table" suffix. Runs that failed leave no
  // entry.
  std::map<std::string, double> ns;

 private:
  bool context_shown_ = false;
};

void run_table(Reporter& reporter, const std::string& table) {
  // Clearing first makes each call run only this table's benchmarks. get_system_stats is
  // registered only for the machine table.
  benchmark::ClearRegisteredBenchmarks();
  benchmark::RegisterBenchmark(("get_processes/" + table).c_str(), get_processes)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("ps_-e_-o_comm=/" + table).c_str(), ps_comm)
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
  if (table == "machine")
    benchmark::RegisterBenchmark("get_system_stats", get_system_stats)
        ->Unit(benchmark::kMicrosecond);
  benchmark::RunSpecifiedBenchmarks(&reporter);
}
}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  // Counted before any extra children exist.
  const int machine = count_processes();
  run_table(reporter, "machine");
  int extended = 0;
  {
    // The children live only inside this block, so they are killed and reaped before the summary
    // prints.
    SleepingProcesses extra(2000);
    extended = count_processes();
    run_table(reporter, "plus_2000_sleeping");
  }
  auto line = [&](const std::string& table, int processes) {
    // operator[] gives 0 for a benchmark that failed or never ran, and the check below then skips
    // the line.
    const double ours = reporter.ns["get_processes/" + table];
    const double ps = reporter.ns["ps_-e_-o_comm=/" + table];
    if (ours <= 0 || ps <= 0) return;
    // Nanoseconds divided by 1e6 give ms. Divided by 1e3 and the process count they give µs per
    // process.
    std::printf(
        "  %-20s %5d processes: get_processes %8.3f ms (%6.2f us each), ps %8.3f ms "
        "(%6.2f us each), ratio %.2f\n",
        table.c_str(), processes, ours / 1e6, ours / 1e3 / processes, ps / 1e6,
        ps / 1e3 / processes, ours / ps);
  };
  std::printf("\nget_processes vs `ps -e -o comm=` (real time per call; ratio < 1: faster):\n");
  line("machine", machine);
  line("plus_2000_sleeping", extended);
  if (double stats = reporter.ns["get_system_stats"]; stats > 0)
    std::printf("  get_system_stats %.1f us per call\n", stats / 1e3);
  benchmark::Shutdown();
  return 0;
}
