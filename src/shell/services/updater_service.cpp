/*
 * Exposes the Updater as the "updater" service, with the operations "check" and
 * "download_and_install". Blocking work runs on `jobs_`, and each job hands its result back
 * through `host_.post`. Because of this, the shared `State` (offers and the next rid) is read and
 * written only in `handle`'s path and inside posted callbacks, never in the job bodies. `check`
 * records each newer manifest as an Offer under a fresh rid. `install` takes that rid, marks the
 * offer as installing, streams progress events to the caller's channel, and on success removes the
 * offer.
 */
#include "shell/services/updater_service.hpp"

#include <fmt/format.h>

#include "shell/event_name.hpp"
#include "shell/service_args.hpp"

namespace orvi::shell::services {
namespace {
using nlohmann::json;
using nlohmann::ordered_json;

// Absent notes or dates become JSON null, so the answer always has the "body" and "date" keys.
ordered_json text_or_null(const std::optional<std::string>& s) {
  return s ? ordered_json(*s) : ordered_json(nullptr);
}
}  // namespace

// The Updater is held as `shared_ptr<const>` so that a running job keeps the instance it started
// with, even after `start` swaps it.
UpdaterService::UpdaterService(ServiceHost host, UpdaterConfig config)
    : host_(std::move(host)), updater_(std::make_shared<const Updater>(std::move(config))) {}

expected<void, std::string> UpdaterService::start(ServiceHost&, const AppContext& context) {
  // A copy keeps the target, install path and overrides. If the endpoints list is empty, the
  // endpoint is empty and `check` answers "no update endpoint is configured".
  auto config = updater_->config();
  config.endpoint = context.updater.endpoints.empty() ? "" : context.updater.endpoints.front();
  config.public_key = context.updater.pubkey;
  config.current_version = context.package.version;
  // The Updater is replaced, not changed in place; jobs already running keep the previous one.
  updater_ = std::make_shared<const Updater>(std::move(config));
  return {};
}

bool UpdaterService::handle(std::string_view operation, const nlohmann::json& args,
                            Responder respond) {
  using S = UpdaterService;
  static constexpr Operation<S> kOperations[] = {
      {"check", [](S& s, const nlohmann::json&, Responder r) { s.check(std::move(r)); }},
      {"download_and_install",
       [](S& s, const nlohmann::json& a, Responder r) { s.install(a, std::move(r)); }},
  };
  return run_operation<S>(*this, kOperations, operation, args, std::move(respond));
}

void UpdaterService::check(Responder respond) {
  // The job captures copies of the shared pointers and of `post`, not `this`, so it reads nothing
  // from the service object itself.
  jobs_.run([updater = updater_, state = state_, post = host_.post, respond](std::stop_token stop) {
    auto result = updater->check(stop);
    post([updater, state, respond, result = std::move(result)] {
      if (!result) return respond(unexpected(result.error()));
      if (!*result) return respond(ordered_json(nullptr));
      const auto& m = **result;
      // Rids start at 1 and grow by one with each offer. Two checks that find the same version
      // give two offers, for example rids 1 and 2.
      auto rid = state->next_rid++;
      state->offers.emplace(rid, Offer{m, false});
      respond(ordered_json{{"rid", rid},
                           {"version", m.version},
                           {"currentVersion", updater->config().current_version},
                           {"body", text_or_null(m.notes)},
                           {"date", text_or_null(m.pub_date)}});
    });
  });
}

void UpdaterService::install(const nlohmann::json& args, Responder respond) {
  ServiceArgs a("updater", "download_and_install", args);
  // The rid and channel are validated before any state changes, so a bad request leaves every
  // offer untouched.
  auto rid = a.rid();
  if (!rid) return respond(unexpected(rid.error()));
  auto channel = a.text("channel");
  if (!channel) return respond(unexpected(channel.error()));
  if (!valid_event_name(*channel))
    return respond(unexpected(a.error("channel", invalid_event_name(*channel))));
  auto it = state_->offers.find(*rid);
  if (it == state_->offers.end())
    return respond(unexpected(fmt::format("unknown update {}", *rid)));
  if (it->second.installing) {
    return respond(unexpected(fmt::format("update {} is already being installed", *rid)));
  }
  // Set synchronously, so a second request for the same rid is refused while the first is still
  // downloading.
  it->second.installing = true;

  // Events are posted in the order they happen; the answer is posted after the last of them.
  auto emit = [post = host_.post, emit = host_.emit, channel = *channel](json event) {
    // Each event is posted from the worker thread, and the result is posted after the job ends.
    // Events therefore reach the channel before the answer does.
    post([emit, channel, event = std::move(event)] { emit(channel, event); });
  };
  DownloadEvents events{
      [emit](std::optional<std::uint64_t> length) {
        emit(json{{"event", "Started"},
                  {"data", {{"contentLength", length ? json(*length) : json(nullptr)}}}});
      },
      [emit](std::size_t chunk) {
        emit(json{{"event", "Progress"}, {"data", {{"chunkLength", chunk}}}});
      },
      [emit] {
        emit(json{{"event", "Finished"}});
      }};
  // The manifest is copied into the job, so erasing the offer later cannot affect the download in
  // progress.
  jobs_.run([updater = updater_, manifest = it->second.manifest, events, state = state_,
             post = host_.post, rid = *rid, respond](std::stop_token stop) {
    auto result = updater->download_and_install(manifest, events, stop);
    post([state, rid, respond, result = std::move(result)] {
      if (result) {
        // A successful install removes the offer, so the same rid cannot be installed twice.
        state->offers.erase(rid);
        return respond(ordered_json(nullptr));
      }
      // On failure the offer stays and its flag is cleared, so the caller may retry with the same
      // rid. The offer is looked up again by rid rather than through the earlier iterator.
      if (auto it = state->offers.find(rid); it != state->offers.end())
        it->second.installing = false;
      respond(unexpected(result.error()));
    });
  });
}
}  // namespace orvi::shell::services
