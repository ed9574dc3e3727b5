/*
 * Builds the page-side bridge as script text: a JavaScript template whose placeholders are filled
 * with JSON literals, and a one-line call that passes a native event to that script's dispatcher.
 * The bridge script has to run in the page before any event script, because the event call does
 * nothing while window.__ORVI__ is undefined.
 */
#include "shell/bridge_script.hpp"

namespace orvi::shell {
namespace {
#ifdef _WIN32
// The quotes are part of the value, so it lands in the script as a JavaScript string literal.
constexpr std::string_view kPlatform = "\"windows\"";
#else
constexpr std::string_view kPlatform = "\"linux\"";
#endif

// Answers come back as the JSON text of {ok, value} or {ok: false, error}: parsed here, the
// value keeps the key order the native side wrote, and a rejection carries the error text
// itself rather than an engine error object.
constexpr std::string_view kScript = R"JS((() => {
  if (window.__ORVI__) return;
  const key = @KEY@;
  const handler = window.webkit.messageHandlers.orvi;
  const post = handler.postMessage.bind(handler);
  const listeners = new Map();
  const invoke = (cmd, args) =>
    post({ cmd, args: args === undefined ? {} : args, key }).then((text) => {
      const r = typeof text === "string" ? JSON.parse(text) : null;
      if (r && r.ok) return r.value;
      // Thrown, not a rejected promise returned: that would settle two ticks later than a
      // success and let a later answer overtake it.
      throw r ? r.error : "invoke failed";
    });
  const listen = async (event, handler) => {
    const id = await invoke("plugin:event|listen", { event });
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, handler);
    return () => {
      const set = listeners.get(event);
      if (!set || !set.delete(id)) return;
      invoke("plugin:event|unlisten", { event, id }).catch(() => {});
    };
  };
  const dispatch = (event, payload) => {
    const set = listeners.get(event);
    if (!set) return;
    for (const handler of [...set.values()]) {
      try {
        handler({ event, payload });
      } catch (e) {
        console.error(e);
      }
    }
  };
  const bridge = {};
  Object.defineProperty(bridge, "invoke", { value: invoke, enumerable: true });
  Object.defineProperty(bridge, "listen", { value: listen, enumerable: true });
  Object.defineProperty(bridge, "render", { value: @RENDER@, enumerable: true });
  Object.defineProperty(bridge, "platform", { value: @PLATFORM@, enumerable: true });
  const storage = @STORAGE@;
  if (storage) Object.defineProperty(bridge, "storage", { value: Object.freeze(storage), enumerable: true });
  Object.defineProperty(bridge, "__dispatch", { value: dispatch });
  Object.defineProperty(window, "__ORVI__", { value: Object.freeze(bridge) });
})();
)JS";
}  // namespace

// Each replace length is its placeholder's length, so "@PLATFORM@" (10 characters) is cut away
// whole. The key and render texts go through a JSON dump, which quotes and escapes them into
// string literals.
std::string bridge_script(std::string_view invoke_key, std::string_view render,
                          const nlohmann::json& storage) {
  std::string s(kScript);
  s.replace(s.find("@PLATFORM@"), 10, kPlatform);
  s.replace(s.find("@KEY@"), 5, nlohmann::json(std::string(invoke_key)).dump());
  s.replace(s.find("@RENDER@"), 8, nlohmann::json(std::string(render)).dump());
  // A null storage (the header's default) dumps as null, so the script's if (storage) test leaves
  // the bridge without a storage property. The replace handler writes invalid UTF-8 as U+FFFD
  // rather than throwing.
  s.replace(s.find("@STORAGE@"), 9,
            storage.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  return s;
}

std::string event_script(std::string_view event, const nlohmann::json& payload) {
  auto text = [](const nlohmann::json& j) {
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  };
  // Both the name and the payload go in as JSON literals. The && guard makes the call a no-op in a
  // page that has no bridge.
  return "window.__ORVI__&&window.__ORVI__.__dispatch(" + text(std::string(event)) + "," +
         text(payload) + ");";
}
}  // namespace orvi::shell
