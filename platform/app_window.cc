/*
 * Creates GTK top-level windows whose only child is a fixed-position layout serving as the client
 * area, and hands them out as numeric handles. Each window carries a WindowState attached under a
 * data key. GObject frees that state with the window, and every signal handler looks it up again
 * on each call before forwarding the toolkit event to the caller's AppWindowEvents. The other
 * functions turn a handle back into its widget and pass the request on to GTK; each does nothing,
 * or returns an empty value, for a zero handle.
 */
#include "platform/app_window.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <cstdio>
#include <memory>

#include "platform/thread_checker.h"

namespace platform {
namespace {

// Key under which each window's WindowState is attached; StateOf reads it and CreateAppWindow sets
// it with a destroy-notify that deletes the state.
constexpr char kStateKey[] = "zumova-app-window";

// What one window keeps beside its widgets.
struct WindowState {
  AppWindowEvents events;
  // The layout made with the window; the window holds it as its container child, so nothing here
  // frees it.
  GtkWidget* client_area = nullptr;
  // Last client size reported, -1 until the first allocation, so the first size-allocate never
  // equals it and always reaches client_resized.
  int client_width = -1;
  int client_height = -1;
};

// Handles are widget addresses cast to an integer, so 0 maps to nullptr and back.
GtkWidget* Widget(WidgetHandle handle) { return reinterpret_cast<GtkWidget*>(handle); }
WidgetHandle Handle(GtkWidget* widget) { return reinterpret_cast<WidgetHandle>(widget); }

// Null for a null widget or for any widget CreateAppWindow did not make, since only those have
// data under the key.
WindowState* StateOf(GtkWidget* window) {
  return window ? static_cast<WindowState*>(g_object_get_data(G_OBJECT(window), kStateKey))
                : nullptr;
}

// The provider is added to this widget's own style context, which keeps it, so the local reference
// can be dropped at once; the mask keeps six hex digits, e.g. 0x12345678 gives #345678.
void PaintBackground(GtkWidget* widget, uint32_t rgb) {
  char css[96];
  std::snprintf(css, sizeof(css), "* { background-color: #%06x; background-image: none; }",
                rgb & 0xFFFFFFu);
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

// TRUE stops GTK's default handling, so the window stays; FALSE, also when no handler is set, lets
// GTK destroy it.
gboolean OnDeleteEvent(GtkWidget* window, GdkEvent*, gpointer) {
  WindowState* state = StateOf(window);
  if (!state || !state->events.close_requested) return FALSE;
  // Copied: the handler may destroy the window and with it the state.
  auto handler = state->events.close_requested;
  return handler() ? TRUE : FALSE;
}

// The handler is moved out and every event cleared before it runs, so nothing reaches the caller
// after destroyed, and destroyed runs at most once even if it re-enters.
void OnDestroy(GtkWidget* window, gpointer) {
  WindowState* state = StateOf(window);
  if (!state || !state->events.destroyed) return;
  auto handler = std::move(state->events.destroyed);
  state->events = AppWindowEvents();
  handler();
}

// Another X client may destroy the window (some desktop tools do); GTK then
// destroys the widget and "destroy" ends the program as a close does. Until
// the toolkit has read that news, it and the engine still send requests for
// the vanished window and its subwindows, and the toolkit's default answer
// to the errors that follow is to end the process at once. The errors are
// asynchronous and may surface inside any of the toolkit's own error traps,
// so no later handler can sort them out: a trap held for the life of the
// process lets every X error of the display pass without ending it.
void OnRealize(GtkWidget* window, gpointer) {
#ifdef GDK_WINDOWING_X11
  // One trap for the whole process: pushed at the first realize of any window on an X11 display
  // and never popped.
  static bool trapped = false;
  GdkDisplay* display = gtk_widget_get_display(window);
  if (!trapped && GDK_IS_X11_DISPLAY(display)) {
    gdk_x11_display_error_trap_push(display);
    trapped = true;
  }
#endif
}

// Only changes of the iconified bit are reported, so maximise or fullscreen changes stay silent;
// FALSE lets other handlers see the event.
gboolean OnWindowState(GtkWidget* window, GdkEventWindowState* event, gpointer) {
  WindowState* state = StateOf(window);
  if (state && state->events.minimised_changed &&
      (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED)) {
    state->events.minimised_changed((event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0);
  }
  return FALSE;
}

// Connected on the layout with the window as user data, because the state lives on the window;
// allocations of an unchanged size are dropped, so client_resized fires only on a real change.
void OnClientAllocated(GtkWidget*, GdkRectangle* allocation, gpointer window) {
  WindowState* state = StateOf(GTK_WIDGET(window));
  if (!state) return;
  if (allocation->width == state->client_width && allocation->height == state->client_height) {
    return;
  }
  state->client_width = allocation->width;
  state->client_height = allocation->height;
  if (state->events.client_resized) {
    state->events.client_resized(allocation->width, allocation->height);
  }
}

// FALSE, so GTK's own focus handling still runs after the callback.
gboolean OnFocusIn(GtkWidget* window, GdkEvent*, gpointer) {
  WindowState* state = StateOf(window);
  if (state && state->events.focused) state->events.focused();
  return FALSE;
}

}  // namespace

WidgetHandle CreateAppWindow(const std::string& title, const WindowRect& bounds, uint32_t rgb,
                             AppWindowEvents events) {
  DCHECK_ON_MAIN_THREAD();
  // Without a default display the toolkit is not running; 0 tells the caller no window exists.
  if (!gdk_display_get_default()) return 0;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!window) return 0;
  gtk_window_set_title(GTK_WINDOW(window), title.c_str());
  // Both sides must be positive for the bounds to apply; otherwise x and y are ignored as well and
  // the toolkit picks place and size.
  if (bounds.width > 0 && bounds.height > 0) {
    gtk_window_set_default_size(GTK_WINDOW(window), bounds.width, bounds.height);
    gtk_window_move(GTK_WINDOW(window), bounds.x, bounds.y);
  }
  // A layout does not grow with its children, so the window can always be
  // made smaller than the view inside it.
  GtkWidget* client = gtk_layout_new(nullptr, nullptr);
  // Painted on both window and layout, so the colour shows wherever either is uncovered.
  PaintBackground(window, rgb);
  PaintBackground(client, rgb);
  gtk_container_add(GTK_CONTAINER(window), client);
  gtk_widget_show(client);

  // Deleted by the destroy-notify given to g_object_set_data_full when the window drops its data,
  // so no code here deletes it.
  auto* state = new WindowState;
  state->events = std::move(events);
  state->client_area = client;
  g_object_set_data_full(G_OBJECT(window), kStateKey, state,
                         [](gpointer p) { delete static_cast<WindowState*>(p); });
  g_signal_connect(window, "delete-event", G_CALLBACK(OnDeleteEvent), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(OnDestroy), nullptr);
  g_signal_connect(window, "realize", G_CALLBACK(OnRealize), nullptr);
  g_signal_connect(window, "window-state-event", G_CALLBACK(OnWindowState), nullptr);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(OnFocusIn), nullptr);
  // The layout's allocation, not the window's, is what client_resized reports, so sizes are those
  // of the client area.
  g_signal_connect(client, "size-allocate", G_CALLBACK(OnClientAllocated), window);
  return Handle(window);
}

void ShowAppWindow(WidgetHandle window, ShowMode mode) {
  DCHECK_ON_MAIN_THREAD();
  GtkWidget* w = Widget(window);
  if (!w) return;
  // kNormal clears minimise and maximise before showing; the other two modes show first and then
  // change the state.
  switch (mode) {
    case ShowMode::kNormal:
      gtk_window_deiconify(GTK_WINDOW(w));
      gtk_window_unmaximize(GTK_WINDOW(w));
      gtk_widget_show(w);
      break;
    case ShowMode::kMinimised:
      gtk_widget_show(w);
      gtk_window_iconify(GTK_WINDOW(w));
      break;
    case ShowMode::kMaximised:
      gtk_widget_show(w);
      gtk_window_maximize(GTK_WINDOW(w));
      break;
  }
}

void HideWidget(WidgetHandle widget) {
  DCHECK_ON_MAIN_THREAD();
  if (widget) gtk_widget_hide(Widget(widget));
}

void DestroyWidget(WidgetHandle widget) {
  DCHECK_ON_MAIN_THREAD();
  if (widget) gtk_widget_destroy(Widget(widget));
}

void PostCloseRequest(WidgetHandle window) {
  DCHECK_ON_MAIN_THREAD();
  if (window) gtk_window_close(GTK_WINDOW(Widget(window)));
}

void SetAppWindowBounds(WidgetHandle window, const WindowRect& bounds) {
  DCHECK_ON_MAIN_THREAD();
  GtkWidget* w = Widget(window);
  if (!w) return;
  gtk_window_move(GTK_WINDOW(w), bounds.x, bounds.y);
  // Sizes of zero or less are raised to 1, because gtk_window_resize takes only positive sizes.
  gtk_window_resize(GTK_WINDOW(w), bounds.width > 0 ? bounds.width : 1,
                    bounds.height > 0 ? bounds.height : 1);
}

WindowRect GetAppWindowBounds(WidgetHandle window) {
  DCHECK_ON_MAIN_THREAD();
  WindowRect r;
  GtkWidget* w = Widget(window);
  if (!w) return r;
  gtk_window_get_position(GTK_WINDOW(w), &r.x, &r.y);
  gtk_window_get_size(GTK_WINDOW(w), &r.width, &r.height);
  return r;
}

WindowRect GetClientRect(WidgetHandle window) {
  DCHECK_ON_MAIN_THREAD();
  WindowRect r;
  WindowState* state = StateOf(Widget(window));
  if (!state) return r;
  // Once realized, the layout's allocation is the client size.
  if (gtk_widget_get_realized(state->client_area)) {
    r.width = gtk_widget_get_allocated_width(state->client_area);
    r.height = gtk_widget_get_allocated_height(state->client_area);
  } else {
    // Not laid out yet: the size the window will get.
    gtk_window_get_size(GTK_WINDOW(Widget(window)), &r.width, &r.height);
  }
  return r;
}

void SetAppWindowMinSize(WidgetHandle window, int width, int height) {
  DCHECK_ON_MAIN_THREAD();
  GtkWidget* w = Widget(window);
  if (!w) return;
  // Zero-initialised, and only GDK_HINT_MIN_SIZE is passed, so the other geometry fields are
  // ignored.
  GdkGeometry geometry{};
  geometry.min_width = width;
  geometry.min_height = height;
  gtk_window_set_geometry_hints(GTK_WINDOW(w), nullptr, &geometry, GDK_HINT_MIN_SIZE);
}

bool IsDecorated(WidgetHandle window) {
  DCHECK_ON_MAIN_THREAD();
  return window && gtk_window_get_decorated(GTK_WINDOW(Widget(window)));
}

void SetDecorated(WidgetHandle window, bool decorated) {
  DCHECK_ON_MAIN_THREAD();
  if (window) gtk_window_set_decorated(GTK_WINDOW(Widget(window)), decorated);
}

WindowRect ScreenRectOf(WidgetHandle window) {
  DCHECK_ON_MAIN_THREAD();
  WindowRect r;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return r;
  // Fallback order: the monitor under the window, else the primary monitor, else the first; empty
  // rect when the display has none.
  GdkWindow* gdk_window = window ? gtk_widget_get_window(Widget(window)) : nullptr;
  GdkMonitor* monitor = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window)
                                   : gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  if (!monitor) return r;
  GdkRectangle g{};
  gdk_monitor_get_geometry(monitor, &g);
  return WindowRect{g.x, g.y, g.width, g.height};
}

WindowRect WidgetScreenRect(WidgetHandle widget) {
  DCHECK_ON_MAIN_THREAD();
  WindowRect r;
  GtkWidget* w = Widget(widget);
  // An unrealized widget has no GdkWindow to measure, so the result is the empty rect.
  if (!w || !gtk_widget_get_realized(w)) return r;
  GdkWindow* window = gtk_widget_get_window(w);
  if (!window) return r;
  // A widget without a window of its own draws into its parent's: its
  // allocation is relative to that window.
  int origin_x = 0;
  int origin_y = 0;
  gdk_window_get_origin(window, &origin_x, &origin_y);
  GtkAllocation a{};
  gtk_widget_get_allocation(w, &a);
  // E.g. window origin (100, 50) and allocation at (10, 20) give a rect starting at (110, 70).
  if (!gtk_widget_get_has_window(w)) {
    origin_x += a.x;
    origin_y += a.y;
  }
  return WindowRect{origin_x, origin_y, a.width, a.height};
}

std::string AppWindowTitle(WidgetHandle window) {
  DCHECK_ON_MAIN_THREAD();
  // A null title, for a zero handle or a window never titled, becomes the empty string.
  const char* title = window ? gtk_window_get_title(GTK_WINDOW(Widget(window))) : nullptr;
  return title ? title : "";
}

WidgetHandle ClientArea(WidgetHandle window) {
  DCHECK_ON_MAIN_THREAD();
  WindowState* state = StateOf(Widget(window));
  return state ? Handle(state->client_area) : 0;
}

void PlaceChild(WidgetHandle child, const WindowRect& rect) {
  DCHECK_ON_MAIN_THREAD();
  GtkWidget* c = Widget(child);
  if (!c) return;
  GtkWidget* parent = gtk_widget_get_parent(c);
  // Only a layout parent can move a child; under any other parent just the size request changes.
  if (parent && GTK_IS_LAYOUT(parent)) gtk_layout_move(GTK_LAYOUT(parent), c, rect.x, rect.y);
  gtk_widget_set_size_request(c, rect.width, rect.height);
}

void ResizeChild(WidgetHandle child, int width, int height) {
  DCHECK_ON_MAIN_THREAD();
  if (child) gtk_widget_set_size_request(Widget(child), width, height);
}

void ShowChild(WidgetHandle child) {
  DCHECK_ON_MAIN_THREAD();
  if (child) gtk_widget_show(Widget(child));
}

bool IsChildVisible(WidgetHandle child) {
  DCHECK_ON_MAIN_THREAD();
  return child && gtk_widget_get_visible(Widget(child));
}

void DetachChild(WidgetHandle child) {
  DCHECK_ON_MAIN_THREAD();
  GtkWidget* c = Widget(child);
  GtkWidget* parent = c ? gtk_widget_get_parent(c) : nullptr;
  // A child without a parent is left as it is.
  if (parent) gtk_container_remove(GTK_CONTAINER(parent), c);
}

void FocusChild(WidgetHandle child) {
  DCHECK_ON_MAIN_THREAD();
  if (child) gtk_widget_grab_focus(Widget(child));
}

}  // namespace platform
