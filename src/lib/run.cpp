/*
 * Sets up the shell builder with services, the Discord and system states, the set-up, window and
 * command hooks, then builds the application context on a large-stack thread and runs the window
 * loop. Every path out ends in _exit.
 */
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "discord/discord_state.hpp"
#include "lib/command_table.hpp"
#include "lib/start.hpp"
#include "orvi/build_settings.hpp"
#include "shell/main_thread.hpp"
#include "shell/services/register_services.hpp"
#include "system/system_state.hpp"

namespace orvi::app {
shell::AssetSet embedded_assets();  // generated from dist/ at build time

namespace {
constexpr std::size_t kConfigStack = 8 * 1024 * 1024;

[[noreturn]] void fail(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  // _exit skips static destructors and atexit handlers, so stderr is flushed by hand first.
  _exit(101);
}

struct ConfigJob {
  shell::AssetSet assets;
  std::optional<shell::AppContext> context;
};

void* build_config(void* raw) {
  auto* job = static_cast<ConfigJob*>(raw);
  try {
    job->context = shell::build_app_context(job->assets);
  } catch (...) {
    // No exception leaves the thread routine; any exception ends the process with code 101.
    fail("building the application context failed during its creation");
  }
  return nullptr;
}

// The configuration is built on a thread with an explicit 8 MiB stack while this one waits.
shell::AppContext build_context_on_thread() {
  ConfigJob job{embedded_assets(), std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kConfigStack);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, build_config, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0)
    fail(std::string("failed to create a thread with an 8 MiB stack for the configuration: ") +
         std::strerror(rc));
  // The job lives on this thread's stack, so the join must come before the function returns.
  pthread_join(thread, nullptr);
  if (!job.context) fail("building the application context failed during its creation");
  return std::move(*job.context);
}
}  // namespace

void run() {
  shell::AppBuilder builder;
  builder.single_instance(
      [](shell::App& app, const shell::HandOver& h) { on_second_instance(app, h.args, h.cwd); });
  shell::services::register_all(
      builder.host(), [&](std::unique_ptr<shell::Service> s) { builder.service(std::move(s)); });
  builder.states().manage<discord::DiscordState>();
  builder.states().manage<system::SystemState>();

  builder.setup(setup_app);
  builder.on_window_event(handle_window_event);
  builder.commands([](shell::App& app) {
    // The exit callback runs on the main thread through post, so it may ask the loop to stop, and
    // it ends the process at once if the loop has already stopped.
    return command_table(app.states(), shell::post_to_main, [&app](int code) {
      if (!app.request_exit(code)) app.exit_now(code);
    });
  });

  auto built = builder.build(build_context_on_thread());
  if (!built)
    fail(std::string("error while running ") + build::kProductName + ": " + built.error());
  // When the start was handed over to an instance that is already running, this process ends with
  // 0 and runs no loop.
  if (built->handed_over) {
    std::fflush(nullptr);
    _exit(0);
  }
  int code = built->app->run();
  std::fflush(nullptr);
  _exit(code);
}
}  // namespace orvi::app
