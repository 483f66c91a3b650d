// The "menu" service: menus and their items live in the resource table as a small model; GTK
// menus are built from it for a popup or a window's menu bar. Activating an item sends its id
// through the channel the page passed when it made the item.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <vector>

#include "host/framework/native.h"
#include "host/framework/services/framework_service_factories.h"
#include "host/framework/services/menu_accelerator.h"
#include "host/framework/services/operation_service.h"
#include "host/system/gobject_ref.h"

namespace korvane::services {
namespace {

// The model's node kinds; menu and submenu hold children, the rest are leaves built as menu items.
enum class MenuKind { menu, submenu, item, check, icon, predefined };

// Accepts only these exact page spellings; any other text gives nullopt, which make_new rejects as
// an unknown kind.
std::optional<MenuKind> kind_from_text(std::string_view text) {
  if (text == "Menu") return MenuKind::menu;
  if (text == "Submenu") return MenuKind::submenu;
  if (text == "MenuItem") return MenuKind::item;
  if (text == "Check") return MenuKind::check;
  if (text == "Icon") return MenuKind::icon;
  if (text == "Predefined") return MenuKind::predefined;
  return std::nullopt;
}

std::string_view kind_text(MenuKind kind) {
  switch (kind) {
    case MenuKind::menu:
      return "Menu";
    case MenuKind::submenu:
      return "Submenu";
    case MenuKind::item:
      return "MenuItem";
    case MenuKind::check:
      return "Check";
    case MenuKind::icon:
      return "Icon";
    case MenuKind::predefined:
      return "Predefined";
  }
  // Only reached for a value outside the enumerators.
  return "MenuItem";
}

// The predefined items this desktop can carry out; the others show as plain labels or nothing.
std::string predefined_label(std::string_view item) {
  // Page names of predefined items mapped to the labels shown when the page gives no text.
  static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
      {"Copy", "Copy"},
      {"Cut", "Cut"},
      {"Paste", "Paste"},
      {"SelectAll", "Select All"},
      {"Undo", "Undo"},
      {"Redo", "Redo"},
      {"Minimize", "Minimize"},
      {"Maximize", "Maximize"},
      {"Fullscreen", "Toggle Full Screen"},
      {"CloseWindow", "Close Window"},
      {"Quit", "Quit"},
      {"About", "About"},
  };
  for (const auto& [name, label] : kLabels) {
    if (name == item) return std::string(label);
  }
  // Unlisted names, "Separator" among them, are shown as their own name.
  return std::string(item);
}

// A node of the menu model, held by the resource table under `rid` and shared by every parent that
// lists it, so one item can sit in several menus.
struct MenuNode : framework::Resource {
  MenuKind kind = MenuKind::item;
  std::string id;
  std::string text;
  bool enabled = true;
  bool checked = false;
  // Already converted by gtk_accelerator_from_text; empty means none.
  std::string accelerator;  // GTK form
  std::string predefined;   // for predefined items: "Copy", "Separator", ...
  std::vector<std::shared_ptr<MenuNode>> children;
  // Receives the item's id when it is activated; children made inline take their parent's channel.
  std::optional<framework::Channel> handler;
  // Set when make_node registers the node; the page refers to the node by this number.
  framework::ResourceId rid = 0;

  bool is_container() const { return kind == MenuKind::menu || kind == MenuKind::submenu; }
};

// Whether `inner` is `outer` or lies anywhere below it.
bool holds(const MenuNode& outer, const MenuNode* inner) {
  if (&outer == inner) return true;
  return std::ranges::any_of(outer.children,
                             [inner](const auto& child) { return holds(*child, inner); });
}

// The [rid, kind, id] triple the page receives for a child item.
nlohmann::json item_reference(const MenuNode& node) {
  return nlohmann::json::array({node.rid, kind_text(node.kind), node.id});
}

class MenuService final : public OperationService {
 public:
  // Every operation goes through with_node except new, create_default and popup's own lookup; each
  // setter ends in changed, which rebuilds window menu bars before resolving.
  MenuService() : OperationService("menu") {
    add_operation("new", [this](framework::Invocation& call) { make_new(call); });
    add_operation("create_default", [this](framework::Invocation& call) { create_default(call); });
    add_operation("append", [this](framework::Invocation& call) { add_items(call, "append"); });
    add_operation("prepend", [this](framework::Invocation& call) { add_items(call, "prepend"); });
    add_operation("insert", [this](framework::Invocation& call) { add_items(call, "insert"); });
    add_operation("remove", [this](framework::Invocation& call) { remove(call); });
    add_operation("remove_at", [this](framework::Invocation& call) { remove_at(call); });
    add_operation("items", [this](framework::Invocation& call) { items(call); });
    add_operation("get", [this](framework::Invocation& call) { get(call); });
    add_operation("popup", [this](framework::Invocation& call) { popup(call); });
    add_operation("text", [this](framework::Invocation& call) {
      with_node(call, "text",
                [](MenuNode& node, framework::Invocation& c) { c.responder.resolve(node.text); });
    });
    add_operation("set_text", [this](framework::Invocation& call) {
      with_node(call, "set_text", [this](MenuNode& node, framework::Invocation& c) {
        auto text = arguments("set_text", c).text("text");
        if (!text) return c.responder.reject(text.error());
        node.text = *text;
        changed(c);
      });
    });
    add_operation("is_enabled", [this](framework::Invocation& call) {
      with_node(call, "is_enabled", [](MenuNode& node, framework::Invocation& c) {
        c.responder.resolve(node.enabled);
      });
    });
    add_operation("set_enabled", [this](framework::Invocation& call) {
      with_node(call, "set_enabled", [this](MenuNode& node, framework::Invocation& c) {
        auto enabled = arguments("set_enabled", c).boolean("enabled");
        if (!enabled) return c.responder.reject(enabled.error());
        node.enabled = *enabled;
        changed(c);
      });
    });
    add_operation("is_checked", [this](framework::Invocation& call) {
      with_node(call, "is_checked", [](MenuNode& node, framework::Invocation& c) {
        c.responder.resolve(node.checked);
      });
    });
    add_operation("set_checked", [this](framework::Invocation& call) {
      with_node(call, "set_checked", [this](MenuNode& node, framework::Invocation& c) {
        auto checked = arguments("set_checked", c).boolean("checked");
        if (!checked) return c.responder.reject(checked.error());
        node.checked = *checked;
        changed(c);
      });
    });
    add_operation("set_accelerator", [this](framework::Invocation& call) {
      with_node(call, "set_accelerator", [this](MenuNode& node, framework::Invocation& c) {
        auto text = arguments("set_accelerator", c).optional_text("accelerator");
        if (!text) return c.responder.reject(text.error());
        // A null or absent accelerator clears it instead of being an error.
        if (!*text) {
          node.accelerator.clear();
        } else {
          auto accelerator = gtk_accelerator_from_text(**text);
          if (!accelerator) return c.responder.reject(accelerator.error());
          node.accelerator = *accelerator;
        }
        changed(c);
      });
    });
    // Images reach the host only through the image service, which the page may not use; an
    // icon item shows its text.
    add_operation("set_icon", [this](framework::Invocation& call) {
      // Accepts the call and rebuilds the bars, leaving the node unchanged.
      with_node(call, "set_icon", [this](MenuNode&, framework::Invocation& c) { changed(c); });
    });
    add_operation("set_as_window_menu",
                  [this](framework::Invocation& call) { set_as_window_menu(call); });
    // Application-wide menus exist only on other desktops; here they change nothing.
    for (std::string name :
         {"set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_windows_menu_for_nsapp"}) {
      // `name` is captured by value so each lambda keeps its own operation name after the loop's
      // string goes.
      add_operation(name, [this, name](framework::Invocation& call) {
        with_node(call, name,
                  [](MenuNode&, framework::Invocation& c) { c.responder.resolve(nullptr); });
      });
    }
  }

 private:
  using NodeBody = std::function<void(MenuNode&, framework::Invocation&)>;

  // Looks a page rid up in the resource table; a number that is not a menu node is "menu item not
  // found".
  std::expected<std::shared_ptr<MenuNode>, std::string> node_from(const nlohmann::json& rid) const {
    if (!rid.is_number_unsigned() && !rid.is_number_integer())
      return std::unexpected("invalid rid");
    auto node = app().resources().get<MenuNode>(rid.get<framework::ResourceId>());
    if (!node) return std::unexpected("menu item not found");
    return node;
  }

  // Rejects the call when "rid" is absent or unknown; otherwise `body` is responsible for
  // resolving or rejecting it.
  void with_node(framework::Invocation& call, std::string_view operation, const NodeBody& body) {
    auto rid = arguments(operation, call).value("rid");
    if (!rid) return call.responder.reject(rid.error());
    auto node = node_from(*rid);
    if (!node) return call.responder.reject(node.error());
    body(**node, call);
  }

  // Reads one item of an `items` list: a reference [rid, kind] or the options of a new item.
  std::expected<std::shared_ptr<MenuNode>, std::string> item_from(const nlohmann::json& value,
                                                                  framework::Invocation& call) {
    // An array is taken as a reference to an existing node, by its first element.
    if (value.is_array() && !value.empty()) return node_from(value[0]);
    if (value.is_object()) {
      // Later checks override earlier ones, so "item" wins over "checked", which wins over
      // "items".
      std::string_view kind = "MenuItem";
      if (value.contains("items")) kind = "Submenu";
      if (value.contains("checked")) kind = "Check";
      if (value.contains("item")) kind = "Predefined";
      // New items take the handler channel passed with this call.
      return make_node(*kind_from_text(kind), value, call.channel("handler"));
    }
    return std::unexpected("invalid menu item");
  }

  // Builds a node, and recursively its inline children, from page options, then registers it; a
  // bad accelerator or child makes the whole call fail.
  std::expected<std::shared_ptr<MenuNode>, std::string> make_node(
      MenuKind kind, const nlohmann::json& options, std::optional<framework::Channel> handler) {
    auto node = std::make_shared<MenuNode>();
    node->kind = kind;
    node->handler = std::move(handler);
    if (options.is_object()) {
      if (auto id = options.find("id"); id != options.end() && id->is_string()) node->id = *id;
      if (auto text = options.find("text"); text != options.end() && text->is_string()) {
        node->text = *text;
      }
      if (auto enabled = options.find("enabled");
          enabled != options.end() && enabled->is_boolean()) {
        node->enabled = *enabled;
      }
      if (auto checked = options.find("checked");
          checked != options.end() && checked->is_boolean()) {
        node->checked = *checked;
      }
      if (auto accel = options.find("accelerator"); accel != options.end() && accel->is_string()) {
        auto gtk = gtk_accelerator_from_text(accel->get<std::string>());
        if (!gtk) return std::unexpected(gtk.error());
        node->accelerator = *gtk;
      }
      if (auto item = options.find("item"); item != options.end()) {
        if (item->is_string()) {
          node->predefined = *item;
        } else if (item->is_object() && !item->empty()) {
          // An object item is named by its first key, as in {"About": ...}.
          node->predefined = item->begin().key();
        }
        // Explicit text wins; otherwise the predefined name supplies the label, so {"item":
        // "SelectAll"} shows "Select All".
        if (node->text.empty()) node->text = predefined_label(node->predefined);
      }
      if (auto children = options.find("items");
          children != options.end() && children->is_array()) {
        for (const auto& child : *children) {
          std::shared_ptr<MenuNode> made;
          if (child.is_array() && !child.empty()) {
            auto found = node_from(child[0]);
            if (!found) return std::unexpected(found.error());
            made = *found;
          } else if (child.is_object()) {
            // Inline children choose their kind in this order: "items" first, then "item", then
            // "checked".
            std::string_view child_kind = child.contains("items")     ? "Submenu"
                                          : child.contains("item")    ? "Predefined"
                                          : child.contains("checked") ? "Check"
                                                                      : "MenuItem";
            // Passing the parent's handler lets a whole tree made in one call report through one
            // channel.
            auto inner = make_node(*kind_from_text(child_kind), child, node->handler);
            if (!inner) return std::unexpected(inner.error());
            made = *inner;
          } else {
            return std::unexpected("invalid menu item");
          }
          node->children.push_back(made);
        }
      }
    }
    // Nodes without an id get a counter-based one, so "korvane-menu-1", "korvane-menu-2" and so
    // on.
    if (node->id.empty()) node->id = "korvane-menu-" + std::to_string(next_id_++);
    // Registration happens after the children are built, so children hold lower rids than their
    // parent.
    node->rid = app().resources().add(node);
    return node;
  }

  void make_new(framework::Invocation& call) {
    const auto args = arguments("new", call);
    auto kind_name = args.text("kind");
    if (!kind_name) return call.responder.reject(kind_name.error());
    const auto kind = kind_from_text(*kind_name);
    if (!kind) return call.responder.reject("unknown menu kind " + *kind_name);
    auto options = args.optional_value("options");
    if (!options) return call.responder.reject(options.error());
    auto node = make_node(*kind, *options, call.channel("handler"));
    if (!node) return call.responder.reject(node.error());
    // The page gets back [rid, id], the id possibly generated.
    call.responder.resolve(nlohmann::json::array({(*node)->rid, (*node)->id}));
  }

  // A menu bar with File, Edit and Window submenus of predefined items only.
  void create_default(framework::Invocation& call) {
    const nlohmann::json options = {
        {"items",
         nlohmann::json::array(
             {{{"text", "File"},
               {"items", nlohmann::json::array({{{"item", "CloseWindow"}}, {{"item", "Quit"}}})}},
              {{"text", "Edit"},
               {"items", nlohmann::json::array({{{"item", "Undo"}},
                                                {{"item", "Redo"}},
                                                {{"item", "Separator"}},
                                                {{"item", "Cut"}},
                                                {{"item", "Copy"}},
                                                {{"item", "Paste"}},
                                                {{"item", "SelectAll"}}})}},
              {{"text", "Window"},
               {"items",
                nlohmann::json::array({{{"item", "Minimize"}}, {{"item", "Maximize"}}})}}})}};
    // No handler is given: every item here is predefined and carried out by run_predefined.
    auto node = make_node(MenuKind::menu, options, std::nullopt);
    if (!node) return call.responder.reject(node.error());
    call.responder.resolve(nlohmann::json::array({(*node)->rid, (*node)->id}));
  }

  void add_items(framework::Invocation& call, std::string_view operation) {
    with_node(call, operation, [this, operation](MenuNode& node, framework::Invocation& c) {
      // Items can only go into a menu or submenu.
      if (!node.is_container()) return c.responder.reject("not a menu");
      const auto args = arguments(operation, c);
      auto list = args.value("items");
      if (!list) return c.responder.reject(list.error());
      std::vector<std::shared_ptr<MenuNode>> added;
      // A single value is taken as a list of one.
      for (const auto& value : list->is_array() ? *list : nlohmann::json::array({*list})) {
        auto item = item_from(value, c);
        if (!item) return c.responder.reject(item.error());
        // Refuses adding a node that contains the target menu, which would make the tree loop;
        // build_item and holds both recurse and would never end.
        if (holds(**item, &node)) return c.responder.reject("a menu cannot hold itself");
        added.push_back(*item);
      }
      // Append goes after the last child and prepend before the first; every item is read before
      // this point, so a failing item leaves the children unchanged.
      std::size_t position = operation == "append" ? node.children.size() : 0;
      if (operation == "insert") {
        auto at = args.integer("position");
        if (!at) return c.responder.reject(at.error());
        if (*at < 0) return c.responder.reject("invalid position");
        // Positions past the end are clamped: with 3 children, position 10 inserts at 3.
        position = std::min<std::size_t>(static_cast<std::size_t>(*at), node.children.size());
      }
      node.children.insert(node.children.begin() + static_cast<std::ptrdiff_t>(position),
                           added.begin(), added.end());
      changed(c);
    });
  }

  void remove(framework::Invocation& call) {
    with_node(call, "remove", [this](MenuNode& node, framework::Invocation& c) {
      auto item = arguments("remove", c).value("item");
      if (!item) return c.responder.reject(item.error());
      auto found = item_from(*item, c);
      if (!found) return c.responder.reject(found.error());
      // Compares node identity, so only the first place this node appears is removed.
      const auto it = std::ranges::find(node.children, *found);
      if (it == node.children.end()) return c.responder.reject("item not found in the menu");
      node.children.erase(it);
      changed(c);
    });
  }

  void remove_at(framework::Invocation& call) {
    with_node(call, "remove_at", [this](MenuNode& node, framework::Invocation& c) {
      auto position = arguments("remove_at", c).integer("position");
      if (!position) return c.responder.reject(position.error());
      // An out-of-range position resolves null and changes nothing.
      if (*position < 0 || static_cast<std::size_t>(*position) >= node.children.size()) {
        return c.responder.resolve(nullptr);
      }
      const auto it = node.children.begin() + static_cast<std::ptrdiff_t>(*position);
      const nlohmann::json removed = item_reference(**it);
      node.children.erase(it);
      // Rebuilds without changed, because the answer is the removed item's reference, not null.
      rebuild_menu_bars();
      c.responder.resolve(removed);
    });
  }

  void items(framework::Invocation& call) {
    with_node(call, "items", [](MenuNode& node, framework::Invocation& c) {
      nlohmann::json list = nlohmann::json::array();
      // Only direct children are listed, not the items of submenus.
      for (const auto& child : node.children) list.push_back(item_reference(*child));
      c.responder.resolve(list);
    });
  }

  void get(framework::Invocation& call) {
    with_node(call, "get", [](MenuNode& node, framework::Invocation& c) {
      auto id = arguments("get", c).text("id");
      if (!id) return c.responder.reject(id.error());
      // Searches direct children only and returns the first with that id, or null.
      for (const auto& child : node.children) {
        if (child->id == *id) return c.responder.resolve(item_reference(*child));
      }
      c.responder.resolve(nullptr);
    });
  }

  // GTK widgets from the model; `window` is where edit and window actions go.
  GtkWidget* build_item(const std::shared_ptr<MenuNode>& node, const framework::Window& window) {
    // Builds the widget for one node and, recursively, its submenu; `window` is where predefined
    // actions take effect.
    GtkWidget* widget = nullptr;
    // Separators get no label, state or activation handler.
    if (node->kind == MenuKind::predefined && node->predefined == "Separator") {
      return gtk_separator_menu_item_new();
    }
    if (node->kind == MenuKind::check) {
      widget = gtk_check_menu_item_new_with_label(node->text.c_str());
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), node->checked);
    } else {
      widget = gtk_menu_item_new_with_label(node->text.c_str());
    }
    gtk_widget_set_sensitive(widget, node->enabled);
    // The accelerator is only shown on the item's label; no accelerator group is attached here,
    // and text GTK cannot parse leaves key 0 and shows nothing.
    if (!node->accelerator.empty()) {
      guint key = 0;
      GdkModifierType modifiers{};
      gtk_accelerator_parse(node->accelerator.c_str(), &key, &modifiers);
      GtkWidget* label = gtk_bin_get_child(GTK_BIN(widget));
      if (GTK_IS_ACCEL_LABEL(label) && key != 0) {
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, modifiers);
      }
    }
    // Containers open their submenu and get no activate handler.
    if (node->is_container()) {
      GtkWidget* submenu = gtk_menu_new();
      for (const auto& child : node->children) {
        gtk_menu_shell_append(GTK_MENU_SHELL(submenu), build_item(child, window));
      }
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), submenu);
      return widget;
    }
    // Per-widget data for the activate handler, freed by the destroy notify when the handler is
    // disconnected.
    struct Activation {
      MenuService* service;
      // Weak, so a widget does not keep a node alive; a node that is gone makes activation do
      // nothing.
      std::weak_ptr<MenuNode> node;
      framework::Window window;
    };
    auto* activation = new Activation{this, node, window};
    g_signal_connect_data(
        widget, "activate", G_CALLBACK(+[](GtkMenuItem* item, gpointer data) {
          auto* a = static_cast<Activation*>(data);
          if (auto live = a->node.lock()) {
            if (live->kind == MenuKind::check) {
              // Copies the widget's check state back into the model, so is_checked reports what
              // the user sees.
              live->checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)) != FALSE;
            }
            a->service->activate(*live, a->window);
          }
        }),
        activation, +[](gpointer data, GClosure*) { delete static_cast<Activation*>(data); },
        GConnectFlags{});
    return widget;
  }

  void activate(const MenuNode& node, const framework::Window& window) {
    // Predefined items act on the host side; other items only notify the page, and only if they
    // have a handler.
    if (node.kind == MenuKind::predefined) return run_predefined(node.predefined, window);
    if (node.handler) node.handler->send(node.id);
  }

  void run_predefined(const std::string& item, const framework::Window& window) {
    // Without a native window nothing is done.
    GtkWindow* native = framework::native_window(window);
    if (native == nullptr) return;
    static constexpr std::pair<std::string_view, const char*> kEditing[] = {
        {"Copy", WEBKIT_EDITING_COMMAND_COPY},   {"Cut", WEBKIT_EDITING_COMMAND_CUT},
        {"Paste", WEBKIT_EDITING_COMMAND_PASTE}, {"SelectAll", WEBKIT_EDITING_COMMAND_SELECT_ALL},
        {"Undo", WEBKIT_EDITING_COMMAND_UNDO},   {"Redo", WEBKIT_EDITING_COMMAND_REDO},
    };
    for (const auto& [name, command] : kEditing) {
      if (name != item) continue;
      // Editing commands go to the web view labelled like the window.
      if (auto webview = app().webview(window.label())) {
        if (WebKitWebView* view = framework::native_webview(*webview)) {
          webkit_web_view_execute_editing_command(view, command);
        }
      }
      return;
    }
    if (item == "Minimize") {
      (void)window.minimize();
    } else if (item == "Maximize") {
      (void)window.toggle_maximize();
    } else if (item == "Fullscreen") {
      GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(native));
      const bool fullscreen =
          gdk_window != nullptr && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_FULLSCREEN);
      // Toggles fullscreen from the window's current state.
      fullscreen ? gtk_window_unfullscreen(native) : gtk_window_fullscreen(native);
    } else if (item == "CloseWindow") {
      (void)window.close();
    } else if (item == "Quit") {
      // Quit exits the application with status 0; names with no branch here, such as "About", do
      // nothing.
      app().exit(0);
    }
  }

  // Uses the "window" argument if given, else the calling window; the window must have a native
  // GTK window.
  std::expected<framework::Window, std::string> window_for(framework::Invocation& call,
                                                           std::string_view operation) const {
    auto label = arguments(operation, call).optional_text("window");
    if (!label) return std::unexpected(label.error());
    auto window = app().window(label->value_or(call.window_label));
    if (!window || framework::native_window(*window) == nullptr) {
      return std::unexpected("window not found");
    }
    return *window;
  }

  void popup(framework::Invocation& call) {
    with_node(call, "popup", [this](MenuNode& node, framework::Invocation& c) {
      if (!node.is_container()) return c.responder.reject("not a menu");
      auto window = window_for(c, "popup");
      if (!window) return c.responder.reject(window.error());
      auto at = arguments("popup", c).optional_value("at");
      if (!at) return c.responder.reject(at.error());
      GtkWindow* native = framework::native_window(*window);
      // A fresh GTK menu is built from the model for each popup, so it always shows the current
      // state.
      GtkWidget* menu = gtk_menu_new();
      // Takes the table's shared pointer for the node.
      auto self = app().resources().get<MenuNode>(node.rid);
      for (const auto& child : self->children) {
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), build_item(child, *window));
      }
      gtk_widget_show_all(menu);
      gtk_menu_attach_to_widget(GTK_MENU(menu), GTK_WIDGET(native), nullptr);
      // Dropped once closed; an item's activation comes before the idle run.
      g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell* shell, gpointer) {
                         g_idle_add(
                             +[](gpointer widget) -> gboolean {
                               gtk_widget_destroy(GTK_WIDGET(widget));
                               return G_SOURCE_REMOVE;
                             },
                             shell);
                       }),
                       nullptr);
      GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(native));
      // A 1×1 rectangle at the window's origin unless a position or the pointer replaces it.
      GdkRectangle rect{0, 0, 1, 1};
      if (at->is_object() && at->contains("x") && at->contains("y") && (*at)["x"].is_number() &&
          (*at)["y"].is_number()) {
        // GTK places menus in logical pixels; a physical position is divided by the scale.
        const bool physical = at->value("type", "") == "Physical";
        // Example: a physical x of 300 at scale factor 2 places the menu at logical x 150.
        const double scale = physical ? gtk_widget_get_scale_factor(GTK_WIDGET(native)) : 1.0;
        rect.x = static_cast<int>((*at)["x"].get<double>() / scale);
        rect.y = static_cast<int>((*at)["y"].get<double>() / scale);
      } else if (GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(native));
                 gdk_window != nullptr && display != nullptr) {
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
        // With no usable "at", the menu opens at the pointer's position within the window.
        gdk_window_get_device_position(gdk_window, pointer, &rect.x, &rect.y, nullptr);
      }
      // A window that has no GdkWindow yet cannot host the popup.
      if (gdk_window == nullptr) return c.responder.reject("window not shown");
      gtk_menu_popup_at_rect(GTK_MENU(menu), gdk_window, &rect, GDK_GRAVITY_NORTH_WEST,
                             GDK_GRAVITY_NORTH_WEST, nullptr);
      c.responder.resolve(nullptr);
    });
  }

  void set_as_window_menu(framework::Invocation& call) {
    with_node(call, "set_as_window_menu", [this](MenuNode& node, framework::Invocation& c) {
      // Only a top-level menu can be a menu bar, not a submenu or item.
      if (node.kind != MenuKind::menu) return c.responder.reject("not a menu");
      auto window = window_for(c, "set_as_window_menu");
      if (!window) return c.responder.reject(window.error());
      // A window holds one menu; setting another replaces it, and later edits rebuild it from this
      // record.
      window_menus_.insert_or_assign(window->label(), node.rid);
      place_menu_bar(*window, app().resources().get<MenuNode>(node.rid));
      c.responder.resolve(nullptr);
    });
  }

  // Puts the menu bar above the window's content, in a box made the first time.
  void place_menu_bar(const framework::Window& window, const std::shared_ptr<MenuNode>& menu) {
    GtkWindow* native = framework::native_window(window);
    if (native == nullptr || !menu) return;
    static constexpr const char* kBoxKey = "korvane-menu-box";
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(native));
    GtkWidget* box = child != nullptr && g_object_get_data(G_OBJECT(child), kBoxKey) != nullptr
                         ? child
                         : nullptr;
    if (box == nullptr) {
      box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
      g_object_set_data(G_OBJECT(box), kBoxKey, box);
      if (child != nullptr) {
        // Held while it moves: removing it from its container drops that container's reference.
        auto held = system::GObjectRef<GtkWidget>::retain(child);
        gtk_container_remove(GTK_CONTAINER(native), child);
        // The content goes at the end with expand and fill, so the bar packed at the start keeps
        // its natural height.
        gtk_box_pack_end(GTK_BOX(box), child, TRUE, TRUE, 0);
      }
      gtk_container_add(GTK_CONTAINER(native), box);
    }
    if (auto* old_bar = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(box), "bar"))) {
      gtk_widget_destroy(old_bar);
    }
    GtkWidget* bar = gtk_menu_bar_new();
    for (const auto& child_node : menu->children) {
      gtk_menu_shell_append(GTK_MENU_SHELL(bar), build_item(child_node, window));
    }
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
    // The "bar" data lets the next rebuild find and destroy this bar.
    g_object_set_data(G_OBJECT(box), "bar", bar);
    gtk_widget_show_all(box);
  }

  // Windows that no longer exist are skipped but keep their entry; a rid no longer in the table
  // gives null, and place_menu_bar then does nothing.
  void rebuild_menu_bars() {
    for (const auto& [label, rid] : window_menus_) {
      if (auto window = app().window(label)) {
        place_menu_bar(*window, app().resources().get<MenuNode>(rid));
      }
    }
  }

  // Every change rebuilds all recorded menu bars, whether or not the changed node is in one.
  void changed(framework::Invocation& call) {
    rebuild_menu_bars();
    call.responder.resolve(nullptr);
  }

  // Window label to the rid of its menu bar.
  std::map<std::string, framework::ResourceId> window_menus_;
  // Feeds the generated item ids; it never resets while the service lives.
  std::uint64_t next_id_ = 1;
};

}  // namespace

std::unique_ptr<framework::Service> make_menu_service() { return std::make_unique<MenuService>(); }

}  // namespace korvane::services
