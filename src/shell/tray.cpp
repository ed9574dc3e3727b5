/*
 * Publishes the program's tray icon as a StatusNotifierItem on the session bus, with its menu
 * served over dbusmenu. Tray::create first checks that a session bus exists; start then parses the
 * interface XML and connects asynchronously. on_bus stores the connection, and export_item
 * registers the object, claims a well-known name and watches the watcher. Registration with the
 * watcher waits for three flags (name owned, watcher present, host question answered), and
 * whichever callback sets the last one triggers it. All bus calls share cancel_, so the destructor
 * can stop replies that arrive late, and the host's method calls and property reads are answered
 * from setup_.
 */
#include "shell/tray.hpp"

#include <fmt/format.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libdbusmenu-glib/client.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "shell/app.hpp"
#include "shell/icons.hpp"

namespace orvi::shell {
namespace {
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
// Upper bound in pixels for the extra pixmap sizes that pixmap() offers besides the default icon.
constexpr int kLargestTrayIcon = 64;

// The session bus where systemd and dbus-daemon's user units put it: $XDG_RUNTIME_DIR/bus.
bool standard_bus_present() {
  const std::string path = std::string(g_get_user_runtime_dir()) + "/bus";
  struct stat st {};
  // Only a socket owned by the current user counts; a plain file, or another user's socket at that
  // path, is treated as no bus.
  return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == getuid();
}

// Printed at most once from set_host, which guards it with told_, and from create when there is no
// bus at all.
void say_no_host() {
  std::fprintf(stderr, "No tray host on the session bus: closing the window minimises it.\n");
}

// export_item registers only interfaces[0], so this interface must stay the first one in the node.
constexpr const char* kXml = R"XML(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)XML";

class StatusNotifierTray : public Tray {
 public:
  StatusNotifierTray(App& app, TrayIconSetup setup, std::string title)
      : app_(app), setup_(std::move(setup)), title_(std::move(title)) {
    // The process id makes the name unique per process, so two running copies never contend for
    // one name.
    name_ = fmt::format("org.kde.StatusNotifierItem-{}-1", static_cast<long>(getpid()));
  }
  ~StatusNotifierTray() override {
    // Cancelling first keeps a bus answer still on its way from reaching this object.
    g_cancellable_cancel(cancel_);
    g_object_unref(cancel_);
    // Every id below is obtained only after bus_ is set, so without a connection there is nothing
    // to undo.
    if (bus_) {
      if (host_signals_) g_dbus_connection_signal_unsubscribe(bus_, host_signals_);
      if (watch_) g_bus_unwatch_name(watch_);
      if (own_) g_bus_unown_name(own_);
      if (object_) g_dbus_connection_unregister_object(bus_, object_);
      g_object_unref(bus_);
    }
    if (server_) g_object_unref(server_);
    if (node_) g_dbus_node_info_unref(node_);
  }

  void flush() override {
    if (bus_) g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
  }
  // Stays false until the watcher has answered, or if the bus or the watcher is missing.
  bool host_present() const override { return host_; }

  // The connect to the bus runs off the window's thread; the item starts once it is there.
  expected<void, std::string> start() {
    GError* error = nullptr;
    node_ = g_dbus_node_info_new_for_xml(kXml, &error);
    // Parsing fails only on malformed XML; fail frees the error and returns its text to create.
    if (!node_) return fail(error);
    // `this` travels as raw data; on_bus checks for cancellation before it touches the object.
    g_bus_get(G_BUS_TYPE_SESSION, cancel_, on_bus, this);
    return {};
  }

 private:
  static void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    // The cancellation check comes before the cast because, after the destructor, data points at
    // freed memory.
    if (!bus && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      g_error_free(error);
      return;  // the tray is gone
    }
    auto* self = static_cast<StatusNotifierTray*>(data);
    if (!bus) {
      g_error_free(error);
      // Bus unreachable: set_host prints the no-host notice, once.
      self->set_host(false);
      return;
    }
    self->bus_ = bus;
    // An export failure is only reported; the tray object stays, and host_present stays false.
    if (auto ok = self->export_item(); !ok)
      std::fprintf(stderr, "The tray icon could not start: %s\n", ok.error().c_str());
  }

  expected<void, std::string> export_item() {
    build_menu();
    GError* error = nullptr;
    // There is no set-property handler: every property in kXml is read-only.
    static const GDBusInterfaceVTable vtable{on_method, on_property, nullptr, {}};
    object_ = g_dbus_connection_register_object(bus_, kItemPath, node_->interfaces[0], &vtable,
                                                this, nullptr, &error);
    if (!object_) return fail(error);
    // on_name runs once the name is acquired; there is no handler for losing it.
    own_ = g_bus_own_name_on_connection(bus_, name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, on_name,
                                        nullptr, this, nullptr);
    // Matches every signal from the watcher's interface at its path; on_watcher_signal picks the
    // two host signals out by name.
    host_signals_ = g_dbus_connection_signal_subscribe(
        bus_, kWatcher, kWatcher, nullptr, kWatcherPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        on_watcher_signal, this, nullptr);
    // A tray host that starts after us (or restarts) gets the item again.
    watch_ = g_bus_watch_name_on_connection(bus_, kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                            on_watcher, on_watcher_gone, this, nullptr);
    return {};
  }

  // Takes ownership of error and frees it; a null error yields "unknown error".
  static expected<void, std::string> fail(GError* error) {
    std::string text = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return unexpected(text);
  }

  void build_menu() {
    server_ = dbusmenu_server_new(kMenuPath);
    DbusmenuMenuitem* root = dbusmenu_menuitem_new();
    for (const auto& entry : setup_.menu) {
      DbusmenuMenuitem* item = dbusmenu_menuitem_new();
      if (entry.kind == TrayMenuEntry::Kind::separator) {
        dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TYPE,
                                       DBUSMENU_CLIENT_TYPES_SEPARATOR);
      } else {
        dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, entry.text.c_str());
        dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED, entry.enabled);
        // The id lives on the item and is freed with it; on_item reads it back. Separators get
        // neither an id nor a handler.
        g_object_set_data_full(G_OBJECT(item), "orvi-id", g_strdup(entry.id.c_str()), g_free);
        g_signal_connect(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_item), this);
      }
      dbusmenu_menuitem_child_append(root, item);
      // Drops this function's reference; from here the menu tree holds the item.
      g_object_unref(item);
    }
    dbusmenu_server_set_root(server_, root);
    g_object_unref(root);
  }

  static void on_item(DbusmenuMenuitem* item, guint, gpointer data) {
    auto* self = static_cast<StatusNotifierTray*>(data);
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "orvi-id"));
    // An item without an id, or a setup without a menu callback, is ignored.
    if (id && self->setup_.on_menu_event) self->setup_.on_menu_event(self->app_, TrayMenuEvent{id});
  }

  // The host reports only activations, so every event is an up click; the other kinds in
  // TrayIconEvent are never produced here.
  void icon_event(TrayIconEvent::Button button, int x, int y) {
    if (!setup_.on_icon_event) return;
    TrayIconEvent event;
    event.kind = TrayIconEvent::Kind::click;
    event.button = button;
    event.state = TrayIconEvent::State::up;
    event.id = setup_.id;
    event.x = x;
    event.y = y;
    setup_.on_icon_event(app_, event);
  }

  static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* method, GVariant* params, GDBusMethodInvocation* invocation,
                        gpointer data) {
    auto* self = static_cast<StatusNotifierTray*>(data);
    gint x = 0, y = 0;
    std::string_view m(method);
    // Scroll carries (is), not (ii), so it is not read; it is answered and produces no event.
    if (m != "Scroll") g_variant_get(params, "(ii)", &x, &y);
    // Answer first: the handlers may run long (showing the window) and the host waits.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // Activate maps to the left button, SecondaryActivate to the middle and ContextMenu to the
    // right.
    if (m == "Activate")
      self->icon_event(TrayIconEvent::Button::left, x, y);
    else if (m == "SecondaryActivate")
      self->icon_event(TrayIconEvent::Button::middle, x, y);
    else if (m == "ContextMenu")
      self->icon_event(TrayIconEvent::Button::right, x, y);
  }

  // The default icon, then the embedded files' other sizes up to 64 px, so the host picks
  // the one its panel needs instead of scaling one.
  GVariant* pixmap() const {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
    const auto& icon = setup_.icon;
    const auto add = [&list](const std::uint8_t* rgba, int width, int height, int stride) {
      // The item wants ARGB32 in network byte order.
      std::vector<std::uint8_t> argb(static_cast<std::size_t>(width) * height * 4);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          // stride is bytes per row: width*4 for the default icon, but a pixbuf's rowstride may
          // include padding.
          const std::uint8_t* from = rgba + y * stride + x * 4;
          std::uint8_t* to = &argb[(static_cast<std::size_t>(y) * width + x) * 4];
          // RGBA to ARGB: opaque red (255,0,0,255) becomes (255,255,0,0).
          to[0] = from[3];
          to[1] = from[0];
          to[2] = from[1];
          to[3] = from[2];
        }
      // GLib copies argb here, which matters because the vector dies when the lambda returns.
      GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
      g_variant_builder_add(&list, "(ii@ay)", width, height, bytes);
    };
    // The default icon goes first when it has pixels.
    if (!icon.rgba.empty()) add(icon.rgba.data(), icon.width, icon.height, icon.width * 4);
    for (const auto& pixbuf : icon_pixbufs(app_.context(), kLargestTrayIcon)) {
      GdkPixbuf* p = pixbuf.get();
      const int size = gdk_pixbuf_get_width(p);
      // Skips the size the default icon already supplied, and pixbufs without an alpha channel,
      // since add reads four bytes per pixel.
      if (size == icon.width || gdk_pixbuf_get_n_channels(p) != 4) continue;
      add(gdk_pixbuf_read_pixels(p), size, gdk_pixbuf_get_height(p), gdk_pixbuf_get_rowstride(p));
    }
    return g_variant_builder_end(&list);
  }

  // The theme's name for the icon only where the theme has it (an installed copy): a host
  // that prefers names would otherwise show a missing icon instead of the pixmaps.
  std::string icon_name() const {
    const std::string& id = app_.context().identifier;
    // An empty name tells the host to use IconPixmap.
    return gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), id.c_str()) ? id : "";
  }

  static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar* property, GError**, gpointer data) {
    auto* self = static_cast<StatusNotifierTray*>(data);
    std::string_view p(property);
    // Category, Status and WindowId are fixed values: always an active application item, with no
    // window id.
    if (p == "Category") return g_variant_new_string("ApplicationStatus");
    if (p == "Id") return g_variant_new_string(self->setup_.id.c_str());
    if (p == "Title") return g_variant_new_string(self->title_.c_str());
    if (p == "Status") return g_variant_new_string("Active");
    if (p == "WindowId") return g_variant_new_int32(0);
    if (p == "IconPixmap") return self->pixmap();
    if (p == "IconName") return g_variant_new_string(self->icon_name().c_str());
    if (p == "OverlayIconPixmap" || p == "AttentionIconPixmap")
      return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
    if (p == "ToolTip") {
      // Icon name empty, no pixmaps, title from setup_.tooltip, description empty.
      return g_variant_new("(s@a(iiay)ss)", "",
                           g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                           self->setup_.tooltip.c_str(), "");
    }
    if (p == "ItemIsMenu") return g_variant_new_boolean(self->setup_.menu_on_left_click);
    if (p == "Menu") return g_variant_new_object_path(kMenuPath);
    // The properties left are OverlayIconName, AttentionIconName and IconThemePath, all of type s,
    // so an empty string fits each one.
    return g_variant_new_string("");  // no overlay or attention icon, no theme path of our own
  }

  // The item registers once the host question is answered, so that a close request that
  // follows the registration already knows where the window goes.
  void ask_for_host() {
    // Reads the watcher's IsStatusNotifierHostRegistered property through the Properties
    // interface, with a 5000 ms timeout and the shared cancel_.
    g_dbus_connection_call(bus_, kWatcher, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", kWatcher, "IsStatusNotifierHostRegistered"),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 5000, cancel_,
                           on_host_answer, this);
  }
  static void on_host_answer(GObject* bus, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
    if (!reply && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      g_error_free(error);
      return;  // the tray is gone
    }
    auto* self = static_cast<StatusNotifierTray*>(data);
    // A watcher that cannot say is taken to have its host.
    bool host = true;
    if (reply) {
      GVariant* value = nullptr;
      g_variant_get(reply, "(v)", &value);
      // A value that is not a boolean leaves host true.
      if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) host = g_variant_get_boolean(value);
      g_variant_unref(value);
      g_variant_unref(reply);
    }
    if (error) g_error_free(error);
    self->set_host(host);
    // on_watcher clears this flag, so each watcher that appears is asked again before the item
    // registers with it.
    self->host_answered_ = true;
    self->register_with_watcher();
  }
  void set_host(bool present) {
    host_ = present;
    // told_ is set by the first call whatever it says, so the notice prints only if the first
    // answer is "no host"; later losses stay quiet.
    if (!present && !told_) say_no_host();
    told_ = true;
  }
  static void on_watcher_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar* signal, GVariant*, gpointer data) {
    auto* self = static_cast<StatusNotifierTray*>(data);
    std::string_view name(signal);
    // Sets host_ directly, leaving told_ untouched.
    if (name == "StatusNotifierHostRegistered") self->host_ = true;
    // Another host may still be there.
    else if (name == "StatusNotifierHostUnregistered")
      self->ask_for_host();
  }

  void register_with_watcher() {
    // Called from on_name and on_host_answer; only the call that finds all three flags set gets
    // through.
    if (!named_ || !watcher_present_ || !host_answered_) return;
    // Fire and forget: no reply type, no cancellable, no callback, default timeout; a failure goes
    // unnoticed.
    g_dbus_connection_call(bus_, kWatcher, kWatcherPath, kWatcher, "RegisterStatusNotifierItem",
                           g_variant_new("(s)", name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                           nullptr, nullptr, nullptr);
  }
  static void on_name(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<StatusNotifierTray*>(data);
    self->named_ = true;
    self->register_with_watcher();
  }
  static void on_watcher(GDBusConnection*, const gchar*, const gchar*, gpointer data) {
    auto* self = static_cast<StatusNotifierTray*>(data);
    self->watcher_present_ = true;
    // The new watcher has not been asked yet, so registration waits for its answer.
    self->host_answered_ = false;
    self->ask_for_host();
  }
  static void on_watcher_gone(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<StatusNotifierTray*>(data);
    self->watcher_present_ = false;
    // The item stays registered nowhere until on_watcher runs again.
    self->set_host(false);
  }

  App& app_;
  TrayIconSetup setup_;
  std::string title_;
  std::string name_;
  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  DbusmenuServer* server_ = nullptr;
  // Created with the object, so the destructor always has one to cancel, even if start never ran.
  GCancellable* cancel_ = g_cancellable_new();
  // Zero means not registered; the destructor undoes only the non-zero ones.
  guint object_ = 0, own_ = 0, watch_ = 0, host_signals_ = 0;
  // The three conditions register_with_watcher waits for.
  bool named_ = false, watcher_present_ = false, host_answered_ = false;
  bool host_ = false, told_ = false;
};
}  // namespace

expected<std::unique_ptr<Tray>, std::string> Tray::create(App& app, TrayIconSetup setup,
                                                          const std::string& title) {
  // No session bus: the program runs on without a tray. GLib finds the bus from its address
  // variable or at its standard place; with neither it would start a bus of its own
  // (dbus-launch) that no tray host is on.
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  // A non-empty address variable, or the user's socket at the standard place, counts as a bus.
  if (!(address && *address) && !standard_bus_present()) {
    say_no_host();
    // An empty pointer is a success value: callers must allow for no tray.
    return std::unique_ptr<Tray>();
  }
  auto tray = std::make_unique<StatusNotifierTray>(app, std::move(setup), title);
  // start fails only on XML parsing; bus problems show up later through set_host or stderr.
  if (auto ok = tray->start(); !ok) return unexpected(ok.error());
  return std::unique_ptr<Tray>(std::move(tray));
}
}  // namespace orvi::shell
