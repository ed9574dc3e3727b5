// A stand-in tray host for the end-to-end tests, over the real session bus:
//   sni_host watcher [--no-host]  owns org.kde.StatusNotifierWatcher; prints "ready", then
//                                 "registered <bus name>" for every item that registers. With
//                                 --no-host no tray host is registered until a line "host"
//                                 arrives on standard input ("no-host" takes it away again)
//   sni_host describe NAME        prints the item's properties and its dbusmenu as JSON
//   sni_host call NAME METHOD     calls Activate, ContextMenu or SecondaryActivate at (0, 0)
//   sni_host click NAME LABEL     sends the dbusmenu "clicked" event to the item with LABEL
#include <gio/gio.h>

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

namespace {
using nlohmann::json;
// Introspection data for the watcher object. The methods and properties are answered by
// watcher_method and watcher_property, and the three signals are emitted by hand.
constexpr const char* kWatcherXml = R"(<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
  <signal name="StatusNotifierHostUnregistered"/>
</interface></node>)";

// Without a session bus the tool exits with 2, so a test can tell a missing bus from other
// failures.
GDBusConnection* bus() {
  GError* error = nullptr;
  GDBusConnection* c = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!c) {
    std::cerr << "no session bus: " << error->message << "\n";
    std::exit(2);
  }
  return c;
}

// Synchronous call with a 5 second timeout. Any D-Bus error is printed and ends the process with
// 3, so callers never see a null reply.
GVariant* call(GDBusConnection* c, const char* name, const char* path, const char* iface,
               const char* method, GVariant* args) {
  GError* error = nullptr;
  GVariant* r = g_dbus_connection_call_sync(c, name, path, iface, method, args, nullptr,
                                            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (!r) {
    std::cerr << method << ": " << error->message << "\n";
    std::exit(3);
  }
  return r;
}

// Bus names of registered items in registration order, as the RegisteredStatusNotifierItems
// property reports them; a repeated registration is listed again.
std::vector<std::string> items;
// Value of IsStatusNotifierHostRegistered, set from the command line and flipped by host and
// no-host lines.
bool host_registered = true;

// Handles both registration methods. Only RegisterStatusNotifierItem is recorded;
// RegisterStatusNotifierHost gets an empty reply and changes nothing.
void watcher_method(GDBusConnection* c, const gchar* sender, const gchar*, const gchar*,
                    const gchar* method, GVariant* params, GDBusMethodInvocation* inv, gpointer) {
  const gchar* service = nullptr;
  g_variant_get(params, "(&s)", &service);
  if (std::string(method) == "RegisterStatusNotifierItem") {
    // An item that passes an object path, such as /StatusNotifierItem, is listed under the
    // caller's unique bus name. One that passes a bus name is listed under that name.
    std::string name = service[0] == '/' ? sender : service;
    items.push_back(name);
    g_dbus_connection_emit_signal(c, nullptr, "/StatusNotifierWatcher",
                                  "org.kde.StatusNotifierWatcher", "StatusNotifierItemRegistered",
                                  g_variant_new("(s)", name.c_str()), nullptr);
    // Flushed at once so a test reading the output line by line sees each registration as it
    // happens.
    std::printf("registered %s\n", name.c_str());
    std::fflush(stdout);
  }
  g_dbus_method_invocation_return_value(inv, nullptr);
}

// Any property other than the two named here gets the item list, which covers
// RegisteredStatusNotifierItems.
GVariant* watcher_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar* p, GError**, gpointer) {
  std::string prop(p);
  if (prop == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(host_registered);
  if (prop == "ProtocolVersion") return g_variant_new_int32(0);
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
  for (const auto& i : items) g_variant_builder_add(&b, "s", i.c_str());
  return g_variant_builder_end(&b);
}

// Reads one line of standard input per call. At end of input or on a read error it returns FALSE,
// which removes the watch, so no later line is read.
gboolean host_line(GIOChannel* in, GIOCondition, gpointer data) {
  auto* c = static_cast<GDBusConnection*>(data);
  gchar* line = nullptr;
  if (g_io_channel_read_line(in, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL)
    return FALSE;
  std::string text = g_strstrip(line);
  g_free(line);
  // Other lines are ignored. The signal is emitted even when the state does not change.
  if (text == "host" || text == "no-host") {
    host_registered = text == "host";
    g_dbus_connection_emit_signal(
        c, nullptr, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
        host_registered ? "StatusNotifierHostRegistered" : "StatusNotifierHostUnregistered",
        nullptr, nullptr);
    // Flushed before the echo, so the signal is already on the bus when the test sees the
    // acknowledging line.
    g_dbus_connection_flush_sync(c, nullptr, nullptr);
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
  }
  return TRUE;
}

int watcher(bool with_host) {
  GDBusConnection* c = bus();
  host_registered = with_host;
  // Standard input is watched only in --no-host mode; otherwise the host stays registered for the
  // whole run.
  if (!with_host) g_io_add_watch(g_io_channel_unix_new(0), G_IO_IN, host_line, c);
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
  // Static because the registration keeps the pointer; there is no setter since every property is
  // read-only.
  static const GDBusInterfaceVTable vtable{watcher_method, watcher_property, nullptr, {}};
  g_dbus_connection_register_object(c, "/StatusNotifierWatcher", node->interfaces[0], &vtable,
                                    nullptr, nullptr, nullptr);
  // The object is registered before the name is claimed, so an item that sees the name can call it
  // at once. Losing or failing to get the name exits with 4.
  g_bus_own_name_on_connection(
      c, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, gpointer) {
        std::printf("ready\n");
        std::fflush(stdout);
      },
      [](GDBusConnection*, const gchar*, gpointer) { std::exit(4); }, nullptr, nullptr);
  // Nothing quits this loop, so the tool runs until it is killed or a callback exits.
  g_main_loop_run(g_main_loop_new(nullptr, FALSE));
  return 0;
}

// Turns only the top level of a dbusmenu layout (id, properties, children) into JSON entries;
// submenus are not followed. Each entry starts as a standard, enabled item with an empty label,
// and the item's properties override that. A shortcut is recorded only as present.
json menu_entries(GVariant* layout) {
  json out = json::array();
  GVariant* children = g_variant_get_child_value(layout, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    // Each child arrives boxed in a variant.
    GVariant* child = g_variant_get_variant(boxed);
    gint32 id = 0;
    g_variant_get_child(child, 0, "i", &id);
    GVariant* props = g_variant_get_child_value(child, 1);
    json entry{{"id", id}, {"type", "standard"}, {"label", ""}, {"enabled", true}};
    GVariantIter iter;
    g_variant_iter_init(&iter, props);
    const gchar* key;
    GVariant* value;
    while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
      std::string k(key);
      if (k == "type" || k == "label") entry[k] = g_variant_get_string(value, nullptr);
      if (k == "enabled") entry[k] = static_cast<bool>(g_variant_get_boolean(value));
      if (k == "shortcut") entry[k] = true;
      g_variant_unref(value);
    }
    out.push_back(entry);
    g_variant_unref(props);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  return out;
}

// Asks for the whole tree from root id 0, with depth -1 and no property filter. It returns the
// layout half of the (revision, layout) reply.
GVariant* layout_of(GDBusConnection* c, const char* name, const std::string& menu_path) {
  GVariant* r = call(c, name, menu_path.c_str(), "com.canonical.dbusmenu", "GetLayout",
                     g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  return g_variant_get_child_value(r, 1);
}

// Reads one property of the item at the fixed path /StatusNotifierItem through the Properties
// interface and unwraps the variant.
GVariant* prop(GDBusConnection* c, const char* name, const char* property) {
  GVariant* r = call(c, name, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                     g_variant_new("(ss)", "org.kde.StatusNotifierItem", property));
  GVariant* v = nullptr;
  g_variant_get(r, "(v)", &v);
  return v;
}

int describe(const char* name) {
  GDBusConnection* c = bus();
  json out;
  for (const char* p : {"Id", "Title", "Status", "Category", "IconName"})
    out[p] = g_variant_get_string(prop(c, name, p), nullptr);
  out["ItemIsMenu"] = static_cast<bool>(g_variant_get_boolean(prop(c, name, "ItemIsMenu")));
  std::string menu = g_variant_get_string(prop(c, name, "Menu"), nullptr);
  out["Menu"] = menu;
  GVariant* tip = prop(c, name, "ToolTip");
  const gchar* title = nullptr;
  // The tooltip is (icon name, pixmaps, title, description), so the title is field 2.
  g_variant_get_child(tip, 2, "&s", &title);
  out["ToolTip"] = title;
  GVariant* pixmaps = prop(c, name, "IconPixmap");
  json icons = json::array();
  for (gsize i = 0; i < g_variant_n_children(pixmaps); ++i) {
    GVariant* px = g_variant_get_child_value(pixmaps, i);
    gint32 w = 0, h = 0;
    g_variant_get_child(px, 0, "i", &w);
    g_variant_get_child(px, 1, "i", &h);
    GVariant* bytes = g_variant_get_child_value(px, 2);
    gsize n = 0;
    const guint8* data = static_cast<const guint8*>(g_variant_get_fixed_array(bytes, &n, 1));
    // alpha of the centre pixel (ARGB: alpha first)
    int centre_alpha = n >= static_cast<gsize>(w * h * 4) ? data[((h / 2) * w + w / 2) * 4] : -1;
    icons.push_back({{"width", w}, {"height", h}, {"bytes", n}, {"centreAlpha", centre_alpha}});
  }
  out["IconPixmap"] = icons;
  out["menu"] = menu_entries(layout_of(c, name, menu));
  std::cout << out.dump() << "\n";
  return 0;
}

int call_method(const char* name, const char* method) {
  call(bus(), name, "/StatusNotifierItem", "org.kde.StatusNotifierItem", method,
       g_variant_new("(ii)", 0, 0));
  return 0;
}

// Sends a clicked Event, with an int 0 payload and timestamp 0, to the first top-level entry whose
// label equals LABEL exactly. Exits with 5 when no entry matches.
int click(const char* name, const char* label) {
  GDBusConnection* c = bus();
  std::string menu = g_variant_get_string(prop(c, name, "Menu"), nullptr);
  for (const auto& entry : menu_entries(layout_of(c, name, menu))) {
    if (entry["label"] != label) continue;
    call(c, name, menu.c_str(), "com.canonical.dbusmenu", "Event",
         g_variant_new("(isvu)", entry["id"].get<int>(), "clicked", g_variant_new_int32(0), 0u));
    return 0;
  }
  std::cerr << "no menu item " << label << "\n";
  return 5;
}
}  // namespace

// Exit codes are 1 for bad usage, 2 for no bus, 3 for a failed call, 4 for a lost watcher name and
// 5 for an unknown menu label.
int main(int argc, char** argv) {
  std::string cmd = argc > 1 ? argv[1] : "";
  // After watcher, any second argument other than --no-host is ignored.
  if (cmd == "watcher") return watcher(!(argc > 2 && std::string(argv[2]) == "--no-host"));
  if (cmd == "describe" && argc == 3) return describe(argv[2]);
  if (cmd == "call" && argc == 4) return call_method(argv[2], argv[3]);
  if (cmd == "click" && argc == 4) return click(argv[2], argv[3]);
  std::cerr << "usage: sni_host watcher [--no-host] | describe NAME | call NAME METHOD | click "
               "NAME LABEL\n";
  return 1;
}
