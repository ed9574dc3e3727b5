// Notifications against a stand-in org.freedesktop.Notifications on a private bus: a
// dbus-daemon of our own, and the stand-in served from a thread of this test.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <thread>

#include "orvi/build_settings.hpp"
#include "shell/services/notification_service.hpp"
#include "support.hpp"

namespace orvi::shell::services {
namespace {
using test::call;

// Introspection data for the one interface the server thread registers (it takes
// node->interfaces[0]); the Notify argument list here must match the format string that on_call
// reads: app, replaces id, icon, summary, body, actions, hints, timeout.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
  </interface>
</node>)";

// One Notify call as on_call records it: the strings are copied out of the message, so they
// outlive the call.
struct Shown {
  std::string app, summary, body;
};

// The daemon and the stand-in notification server.
class PrivateBus {
 public:
  // Starts a dbus-daemon on a socket in the temporary folder; --print-address=1 makes it write its
  // address on standard output, and spawn_and_read_line returns that first line, so address stays
  // empty if the daemon printed nothing.
  PrivateBus() {
    std::vector<std::string> args{"dbus-daemon", "--session", "--nofork", "--print-address=1",
                                  "--address=unix:path=" + dir.file("bus")};
    address = test::spawn_and_read_line(std::move(args), pid_);
  }
  // loop_ is quitted and the thread joined before the daemon is killed, so the thread can leave
  // g_main_loop_run and close its connection while the bus still exists; if serve_notifications
  // never ran, loop_ is null and server_ is not joinable, and only the daemon is stopped.
  ~PrivateBus() {
    if (loop_) g_main_loop_quit(loop_);
    if (server_.joinable()) server_.join();
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }

  // Owns the name on a connection of its own, served by its own thread and main context.
  void serve_notifications() {
    // These live on this stack frame and the lambda captures them by reference; this function does
    // not return until the thread has set ready.
    std::mutex m;
    std::condition_variable cv;
    bool ready = false;
    // The new context is pushed as the thread default before the connection is made, so the
    // connection's method calls dispatch to this thread's loop and not to the test thread's
    // default context.
    server_ = std::thread([&] {
      GMainContext* context = g_main_context_new();
      g_main_context_push_thread_default(context);
      loop_ = g_main_loop_new(context, false);
      // MESSAGE_BUS_CONNECTION makes the synchronous constructor register with the bus (the Hello
      // call), which the RequestName call below needs.
      auto flags = GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
      GDBusConnection* bus =
          g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr);
      GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
      // The vtable is static so it stays valid for as long as the object is registered; only
      // method_call is set, and `this` arrives in on_call as `self`.
      static const GDBusInterfaceVTable vtable{&PrivateBus::on_call, nullptr, nullptr, {}};
      g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", node->interfaces[0],
                                        &vtable, this, nullptr, nullptr);
      // Asks the bus for the well-known name with flags 0; the reply is only freed, never checked.
      GVariant* owned = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 0u), nullptr,
          G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      if (owned) g_variant_unref(owned);
      {
        // ready is set only after RequestName has returned, so when serve_notifications returns
        // the name has already been requested.
        std::lock_guard lock(m);
        ready = true;
      }
      cv.notify_all();
      // Runs until the destructor quits the loop; the teardown below then frees node, connection,
      // loop and context on this same thread.
      g_main_loop_run(loop_);
      g_dbus_node_info_unref(node);
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
      g_main_loop_unref(loop_);
      g_main_context_pop_thread_default(context);
      g_main_context_unref(context);
    });
    // The predicate covers a notify that happens before the wait starts, as well as spurious
    // wakeups.
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return ready; });
  }

  // Returns a copy taken under the lock, because on_call appends from the server thread.
  std::vector<Shown> shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

  test::TempDir dir;
  std::string address;

 private:
  // Runs on the server thread for every call on the registered object. For Notify, the &s strings
  // point into params and are copied into Shown before this returns; the three nullptr slots skip
  // the actions, hints and timeout. Every Notify is answered with id 1. Any method not matched
  // here, CloseNotification among them, gets an empty reply.
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant* params, GDBusMethodInvocation* invocation,
                      gpointer self) {
    auto* bus = static_cast<PrivateBus*>(self);
    std::string name = method;
    if (name == "Notify") {
      const gchar *app, *icon, *summary, *body;
      guint32 replaces;
      g_variant_get(params, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body,
                    nullptr, nullptr, nullptr);
      {
        std::lock_guard lock(bus->mutex_);
        bus->shown_.push_back({app, summary, body});
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
    } else if (name == "GetCapabilities") {
      // The capability list is null-terminated, as the ^as format requires.
      const gchar* caps[] = {"body", nullptr};
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    } else if (name == "GetServerInformation") {
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(ssss)", "stand-in", "orvi", "1", "1.2"));
    } else {
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  // The daemon's process id, set by spawn_and_read_line in the constructor.
  pid_t pid_ = -1;
  std::thread server_;
  // Set by the server thread before it signals ready; the destructor reads it to stop the loop.
  GMainLoop* loop_ = nullptr;
  // Guards shown_, which on_call writes from the server thread and shown() reads from the test
  // thread.
  std::mutex mutex_;
  std::vector<Shown> shown_;
};

// NotificationService is created after DBUS_SESSION_BUS_ADDRESS points at the private daemon, so
// it reaches this bus. The first notify runs while no one owns the notifications name and must
// come back as an error. The two later calls must each be recorded once, in order.
TEST(notification_service, shows_title_and_body_through_the_session_bus) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address.empty());
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address.c_str(), 1);
  test::FakeHost host;
  NotificationService s(host.host());

  // Nobody serves notifications yet: the failure is an answer, not a hang or a success.
  auto refused = call(s, host, "notify", {{"title", "t"}, {"body", "b"}}).error();
  EXPECT_TRUE(refused.starts_with("could not show the notification: ")) << refused;

  // From here on the notifications name has been requested on the private bus.
  bus.serve_notifications();
  const std::string body = "Version 1.2.0 is ready to install \u2014 open Settings.";
  EXPECT_EQ(call(s, host, "notify", {{"title", "Orvi Zovezoda update available"}, {"body", body}})
                .value(),
            nullptr);
  EXPECT_EQ(call(s, host, "notify", {{"title", "Only a title"}}).value(), nullptr);
  // Both calls have already answered, so both Notify calls have been recorded by now.
  auto shown = bus.shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].app, build::kProductName);
  EXPECT_EQ(shown[0].summary, "Orvi Zovezoda update available");
  EXPECT_EQ(shown[0].body, body);
  EXPECT_EQ(shown[1].summary, "Only a title");
  // A notify with only a title sends an empty body.
  EXPECT_EQ(shown[1].body, "");
}

// No bus is needed here: the permission calls answer directly, and argument checking rejects a
// missing title before any notification is attempted.
TEST(notification_service, permission_is_granted_and_a_title_is_required) {
  test::FakeHost host;
  NotificationService s(host.host());
  EXPECT_EQ(call(s, host, "is_permission_granted").value(), true);
  EXPECT_EQ(call(s, host, "request_permission").value(), "granted");
  EXPECT_EQ(call(s, host, "notify", {{"body", "b"}}).error(),
            "invalid args `title` for command `plugin:notification|notify`: missing field `title`");
}
}  // namespace
}  // namespace orvi::shell::services
