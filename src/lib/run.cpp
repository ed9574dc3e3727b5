#include <glib.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>

#include "discord/discord_state.hpp"
#include "lib/command_worker.hpp"
#include "lib/dispatch.hpp"
#include "lib/start.hpp"
#include "shell/services/register_services.hpp"
#include "system/system_state.hpp"

namespace orvi::app {
shell::AssetSet embedded_assets();  // generated from dist/ at build time

namespace {
constexpr std::size_t kConfigStack = 8 * 1024 * 1024;

// Runs `task` on the main loop, always as a source of its own, in the order posted: unlike
// g_main_context_invoke, never on the calling thread, even once the loop has stopped.
void post_to_main(CommandWorker::Task task) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<CommandWorker::Task*>(p))();
        return G_SOURCE_REMOVE;
      },
      new CommandWorker::Task(std::move(task)),
      [](gpointer p) { delete static_cast<CommandWorker::Task*>(p); });
}

// The table the bridge routes own commands through: every command of the contract, each
// queued on the one command worker. The worker lives as long as the table (the process).
shell::CommandTable command_table(shell::App& app) {
  auto worker = std::make_shared<CommandWorker>(app.states(), post_to_main, [&app](int code) {
    if (!app.request_exit(code)) app.exit_now(code);
  });
  shell::CommandTable table;
  for (const Command& command : commands()) {
    table.emplace(std::string(command.name),
                  [worker, &command](const nlohmann::json& args, shell::Responder respond) {
                    worker->queue(command, args, std::move(respond));
                  });
  }
  return table;
}

[[noreturn]] void fail(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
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
  builder.commands(command_table);

  auto built = builder.build(build_context_on_thread());
  if (!built) fail("error while running Orvi Zovezoda: " + built.error());
  if (built->handed_over) {
    std::fflush(nullptr);
    _exit(0);
  }
  int code = built->app->run();
  std::fflush(nullptr);
  _exit(code);
}
}  // namespace orvi::app
