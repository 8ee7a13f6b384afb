/*
 * Lets the program's context-menu handler edit the engine's menu. ShowContextMenu turns each
 * engine item into a model entry: stock actions get their program ids, and other items get ids
 * from 30000 up. It keeps a reference to each engine item by id, calls OnBeforeContextMenu, and
 * then rebuilds the engine menu from the model. An id that matches a kept engine item reuses that
 * item. Any other id gets a new GAction-backed item, and choosing it calls OnContextMenuCommand
 * through a CommandTarget that holds the browser, the params and the id.
 */
#include "libcef/engine/browser/context_menu.h"

#include <map>
#include <string>

#include "include/cef_context_menu_handler.h"
#include "libcef/engine/browser/engine_signal.h"

namespace cef_engine {
namespace {

struct ActionId {
  WebKitContextMenuAction action;
  int id;
};

// Stock engine actions that have a program menu id. MenuIdForAction answers -1 for any action not
// listed here.
constexpr ActionId kActionIds[] = {
    {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, MENU_ID_BACK},
    {WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, MENU_ID_FORWARD},
    {WEBKIT_CONTEXT_MENU_ACTION_RELOAD, MENU_ID_RELOAD},
    {WEBKIT_CONTEXT_MENU_ACTION_STOP, MENU_ID_STOPLOAD},
    {WEBKIT_CONTEXT_MENU_ACTION_CUT, MENU_ID_CUT},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY, MENU_ID_COPY},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE, MENU_ID_PASTE},
    {WEBKIT_CONTEXT_MENU_ACTION_DELETE, MENU_ID_DELETE},
    {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, MENU_ID_SELECT_ALL},
};

// Engine entries without a program id get one from here, so that the
// handler can still count, move or remove them.
constexpr int kEngineOnlyIdBase = 30000;

class ContextMenuParams : public CefContextMenuParams {
 public:
  // PAGE is always set. Each hit-test context bit adds its flag, and images and media both map to
  // MEDIA. For example, a link inside an editable field gives PAGE|LINK|EDITABLE. Null URIs become
  // empty strings.
  ContextMenuParams(WebKitHitTestResult* hit, int x, int y, const gchar* page_url)
      : x_(x), y_(y), page_url_(page_url ? page_url : "") {
    const guint context = webkit_hit_test_result_get_context(hit);
    int flags = CM_TYPEFLAG_PAGE;
    if (context & WEBKIT_HIT_TEST_RESULT_CONTEXT_LINK) flags |= CM_TYPEFLAG_LINK;
    if (context & (WEBKIT_HIT_TEST_RESULT_CONTEXT_IMAGE | WEBKIT_HIT_TEST_RESULT_CONTEXT_MEDIA)) {
      flags |= CM_TYPEFLAG_MEDIA;
    }
    if (context & WEBKIT_HIT_TEST_RESULT_CONTEXT_SELECTION) flags |= CM_TYPEFLAG_SELECTION;
    if (context & WEBKIT_HIT_TEST_RESULT_CONTEXT_EDITABLE) flags |= CM_TYPEFLAG_EDITABLE;
    flags_ = static_cast<TypeFlags>(flags);
    const gchar* link = webkit_hit_test_result_get_link_uri(hit);
    link_url_ = link ? link : "";
    const gchar* source = webkit_hit_test_result_get_image_uri(hit);
    // An image URI wins over a media URI when the hit has both.
    if (!source) source = webkit_hit_test_result_get_media_uri(hit);
    source_url_ = source ? source : "";
  }

  int GetXCoord() override { return x_; }
  int GetYCoord() override { return y_; }
  TypeFlags GetTypeFlags() override { return flags_; }
  CefString GetLinkUrl() override { return link_url_; }
  CefString GetSourceUrl() override { return source_url_; }
  CefString GetPageUrl() override { return page_url_; }
  bool IsEditable() override { return (flags_ & CM_TYPEFLAG_EDITABLE) != 0; }

 private:
  int x_;
  int y_;
  TypeFlags flags_ = CM_TYPEFLAG_NONE;
  std::string page_url_;
  std::string link_url_;
  std::string source_url_;

  IMPLEMENT_REFCOUNTING(ContextMenuParams);
};

struct CommandTarget {
  CefRefPtr<BrowserImpl> browser;
  CefRefPtr<CefContextMenuParams> params;
  int command_id;
};

void OnCommandActivated(GSimpleAction*, GVariant*, gpointer data) {
  auto* target = static_cast<CommandTarget*>(data);
  // Activations that come after the browser has closed or lost its client are ignored.
  if (target->browser->closed() || !target->browser->client()) return;
  CefRefPtr<CefContextMenuHandler> handler = target->browser->client()->GetContextMenuHandler();
  if (handler) {
    handler->OnContextMenuCommand(target->browser, target->browser->GetMainFrame(), target->params,
                                  target->command_id, EVENTFLAG_NONE);
  }
}

CefString LabelOf(WebKitContextMenuItem* item) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkAction* action = webkit_context_menu_item_get_action(item);
  const gchar* label = action ? gtk_action_get_label(action) : nullptr;
  G_GNUC_END_IGNORE_DEPRECATIONS
  return CefString(label ? label : "");
}

WebKitContextMenuItem* CommandItem(const CommandTarget& target, const CefString& label) {
  // The action name carries the command id, for example "cef-command-30002".
  const std::string name = "cef-command-" + std::to_string(target.command_id);
  GSimpleAction* action = g_simple_action_new(name.c_str(), nullptr);
  // Each item's signal owns its own copy of the target, which the notify passed here deletes when
  // the closure is released.
  ConnectEngineSignal<OnCommandActivated>(
      action, "activate", new CommandTarget(target),
      [](gpointer p, GClosure*) { delete static_cast<CommandTarget*>(p); });
  WebKitContextMenuItem* item = webkit_context_menu_item_new_from_gaction(
      G_ACTION(action), label.ToString().c_str(), nullptr);
  // Releases the reference that g_simple_action_new returned.
  g_object_unref(action);
  return item;
}

}  // namespace

int MenuIdForAction(WebKitContextMenuAction action) {
  for (const ActionId& a : kActionIds) {
    if (a.action == action) return a.id;
  }
  return -1;
}

bool ShowContextMenu(BrowserImpl* raw, WebKitContextMenu* menu, GdkEvent* event,
                     WebKitHitTestResult* hit) {
  // Holds a reference for the whole call, so the browser stays alive while the handler runs.
  CefRefPtr<BrowserImpl> browser(raw);
  CefRefPtr<CefContextMenuHandler> handler =
      browser->client() ? browser->client()->GetContextMenuHandler() : nullptr;
  // Without a handler, the engine's menu is shown unchanged.
  if (!handler) return true;

  CefRefPtr<CefMenuModel> model = CefMenuModel::Create();
  std::map<int, WebKitContextMenuItem*> engine_items;
  int next_engine_only = kEngineOnlyIdBase;
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    if (webkit_context_menu_item_is_separator(item)) {
      model->AddSeparator();
      continue;
    }
    int id = MenuIdForAction(webkit_context_menu_item_get_stock_action(item));
    // Items with no program id are numbered in menu order. For example, the third such item gets
    // 30002.
    if (id < 0) id = next_engine_only++;
    // Keeps each engine item alive across webkit_context_menu_remove_all, so it can be appended
    // again if the handler kept its id.
    engine_items[id] = WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(item));
    model->AddItem(id, LabelOf(item));
  }

  double x = 0, y = 0;
  // Without an event, the coordinates stay 0, 0.
  if (event) gdk_event_get_coords(event, &x, &y);
  CefRefPtr<CefContextMenuParams> params = new ContextMenuParams(
      hit, static_cast<int>(x), static_cast<int>(y), webkit_web_view_get_uri(browser->view()));
  handler->OnBeforeContextMenu(browser, browser->GetMainFrame(), params, model);

  webkit_context_menu_remove_all(menu);
  for (int i = 0; i < model->GetCount(); ++i) {
    if (model->GetTypeAt(i) == MENUITEMTYPE_SEPARATOR) {
      webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
      continue;
    }
    const int id = model->GetCommandIdAt(i);
    auto found = engine_items.find(id);
    // An id the handler kept reuses the engine's own item and its built-in behaviour. Any other
    // id, including one the handler added, becomes a program command.
    if (found != engine_items.end()) {
      webkit_context_menu_append(menu, found->second);
    } else {
      webkit_context_menu_append(menu, CommandItem({browser, params, id}, model->GetLabelAt(i)));
    }
  }
  // Releases the references taken in the first loop, whether or not the item was appended again.
  for (auto& entry : engine_items) g_object_unref(entry.second);
  // If the handler emptied the model, this answers false, so nothing is shown.
  return model->GetCount() > 0;
}

}  // namespace cef_engine
