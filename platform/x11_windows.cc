/*
 * Finds, inspects and raises top-level X windows through one short-lived Xlib connection per
 * public call. DisplayScope opens that connection and installs an error handler that ignores
 * errors, so requests on vanished windows cannot end the program. Lookups gather candidates with
 * TopLevelWindows, then read titles through TitleOf and owners through ProcessIdOf, both built on
 * ReadProperty.
 */
#include "platform/x11_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <optional>
#include <vector>

namespace platform {
namespace {

// Windows come and go while they are looked at; a request on one that is gone
// must not end the program (Xlib's default handler exits).
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// One display connection with a forgiving error handler, for one call: to
// the display named by $DISPLAY, or to `name` when given (Xlib would read an
// empty name as $DISPLAY too, so that opens nothing).
class DisplayScope {
 public:
  explicit DisplayScope(const std::string* name = nullptr)
      : display_(name && name->empty() ? nullptr : XOpenDisplay(name ? name->c_str() : nullptr)) {
    // The previous handler is saved only when a connection opened, and the destructor restores it
    // only in that case too.
    if (display_) previous_ = XSetErrorHandler(&IgnoreXError);
  }
  ~DisplayScope() {
    if (!display_) return;
    // Syncing first delivers errors for still-buffered requests while IgnoreXError is installed;
    // restoring the old handler earlier would hand those errors to it.
    XSync(display_, False);
    XSetErrorHandler(previous_);
    XCloseDisplay(display_);
  }
  DisplayScope(const DisplayScope&) = delete;
  DisplayScope& operator=(const DisplayScope&) = delete;

  Display* get() const { return display_; }

 private:
  Display* display_;
  XErrorHandler previous_ = nullptr;
};

// The raw bytes of a property of `type` (Xlib hands 32-bit items over as
// longs).
bool ReadProperty(Display* d, Window w, Atom property, Atom type, int* format,
                  std::vector<unsigned char>* bytes, unsigned long* items) {
  Atom actual_type = None;
  int actual_format = 0;
  unsigned long n = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // Reads from offset 0 up to 65536 32-bit units without deleting the property; a longer value
  // comes back cut short, since `after` is ignored.
  if (XGetWindowProperty(d, w, property, 0, 1 << 16, False, type, &actual_type, &actual_format, &n,
                         &after, &data) != Success) {
    return false;
  }
  const bool ok = data && actual_type == type;
  if (ok) {
    // Xlib stores format-32 items in longs, so 3 items on a 64-bit build fill 24 bytes, not 12.
    // Format 16 uses shorts and format 8 uses single bytes.
    const size_t unit = actual_format == 32   ? sizeof(long)
                        : actual_format == 16 ? sizeof(short)
                                              : 1;
    bytes->assign(data, data + n * unit);
    *format = actual_format;
    *items = n;
  }
  if (data) XFree(data);
  return ok;
}

std::string TitleOf(Display* d, Window w) {
  const Atom net_wm_name = XInternAtom(d, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  int format = 0;
  unsigned long items = 0;
  std::vector<unsigned char> bytes;
  if (ReadProperty(d, w, net_wm_name, utf8, &format, &bytes, &items) && format == 8) {
    return std::string(bytes.begin(), bytes.end());
  }
  XTextProperty text{};
  if (!XGetWMName(d, w, &text) || !text.value) return std::string();
  std::string title;
  char** list = nullptr;
  int count = 0;
  // A non-negative result counts as converted, since a positive one only reports unconvertible
  // characters. On failure, 8-bit raw bytes are copied as they are.
  if (Xutf8TextPropertyToTextList(d, &text, &list, &count) >= Success && list && count > 0) {
    title = list[0];
  } else if (text.format == 8) {
    title.assign(reinterpret_cast<char*>(text.value), text.nitems);
  }
  if (list) XFreeStringList(list);
  XFree(text.value);
  return title;
}

std::vector<Window> ClientList(Display* d, Window root) {
  // With only_if_exists True, the answer is None when no client ever interned the atom, so a
  // display without such a manager skips the property read.
  const Atom client_list = XInternAtom(d, "_NET_CLIENT_LIST", True);
  std::vector<Window> windows;
  if (client_list == None) return windows;
  int format = 0;
  unsigned long items = 0;
  std::vector<unsigned char> bytes;
  if (ReadProperty(d, root, client_list, XA_WINDOW, &format, &bytes, &items) && format == 32) {
    // The bytes were stored as longs by ReadProperty's unit rule, so they are read back as longs
    // and narrowed to Window.
    const auto* ids = reinterpret_cast<const long*>(bytes.data());
    for (unsigned long i = 0; i < items; ++i) windows.push_back(static_cast<Window>(ids[i]));
  }
  return windows;
}

std::vector<Window> Children(Display* d, Window parent) {
  Window root_return = 0;
  Window parent_return = 0;
  Window* children = nullptr;
  unsigned int n = 0;
  std::vector<Window> result;
  if (XQueryTree(d, parent, &root_return, &parent_return, &children, &n) && children) {
    result.assign(children, children + n);
  }
  if (children) XFree(children);
  return result;
}

void SendRootMessage(Display* d, Window root, Window w, const char* type, long a0, long a1,
                     long a2) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, type, False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = a0;
  e.xclient.data.l[1] = a1;
  e.xclient.data.l[2] = a2;
  // Requests for the manager go to the root window with both substructure masks; `w` only names
  // the target inside the event.
  XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

// The top-level windows: the manager's client list when one is published,
// otherwise the root's children and their children.
std::vector<Window> TopLevelWindows(Display* d) {
  const Window root = DefaultRootWindow(d);
  std::vector<Window> candidates = ClientList(d, root);
  if (candidates.empty()) {
    // Grandchildren are added too, because a reparenting manager puts each client inside a frame.
    // A root with 2 frames holding one client each yields 4 candidates.
    for (Window top : Children(d, root)) {
      candidates.push_back(top);
      for (Window inner : Children(d, top)) candidates.push_back(inner);
    }
  }
  return candidates;
}

pid_t ProcessIdOf(Display* d, Window window) {
  const Atom pid_atom = XInternAtom(d, "_NET_WM_PID", True);
  if (pid_atom == None) return 0;
  int format = 0;
  unsigned long items = 0;
  std::vector<unsigned char> bytes;
  if (!ReadProperty(d, window, pid_atom, XA_CARDINAL, &format, &bytes, &items) || format != 32 ||
      items < 1) {
    return 0;
  }
  return static_cast<pid_t>(*reinterpret_cast<const long*>(bytes.data()));
}

bool RaiseAndActivate(Display* d, Window window) {
  XWindowAttributes attributes{};
  // A null id, or a window the server no longer knows, fails here before any request is sent.
  if (!window || !XGetWindowAttributes(d, window, &attributes)) return false;
  const Window root = DefaultRootWindow(d);
  XMapRaised(d, window);
  // Managers act on these requests; with no manager they are simply unread.
  constexpr long kRemove = 0;
  constexpr long kAdd = 1;
  constexpr long kFromApplication = 1;
  const long above = static_cast<long>(XInternAtom(d, "_NET_WM_STATE_ABOVE", False));
  const long hidden = static_cast<long>(XInternAtom(d, "_NET_WM_STATE_HIDDEN", False));
  // Unhides the window, then turns ABOVE on and back off so it ends without that state, and only
  // then asks for activation.
  SendRootMessage(d, root, window, "_NET_WM_STATE", kRemove, hidden, 0);
  SendRootMessage(d, root, window, "_NET_WM_STATE", kAdd, above, 0);
  SendRootMessage(d, root, window, "_NET_WM_STATE", kRemove, above, 0);
  SendRootMessage(d, root, window, "_NET_ACTIVE_WINDOW", kFromApplication, CurrentTime, 0);
  // The map above may not have happened yet; wait for it before focusing.
  XSync(d, False);
  // The attributes are read again after the sync, and focus is given only when the window is
  // viewable, since X refuses focus to an unviewable window.
  XGetWindowAttributes(d, window, &attributes);
  if (attributes.map_state == IsViewable) {
    XSetInputFocus(d, window, RevertToParent, CurrentTime);
  }
  return true;
}

}  // namespace

X11WindowId FindTopLevelWindowByTitle(const std::string& title) {
  DisplayScope display;
  Display* d = display.get();
  if (!d) return 0;
  for (Window w : TopLevelWindows(d)) {
    if (TitleOf(d, w) == title) return w;
  }
  return 0;
}

std::optional<X11WindowId> FindTopLevelWindowOf(const std::string& display,
                                                const std::string& title, pid_t owner) {
  DisplayScope scope(&display);
  Display* d = scope.get();
  if (!d) return std::nullopt;
  for (Window w : TopLevelWindows(d)) {
    if (TitleOf(d, w) != title) continue;
    const pid_t pid = ProcessIdOf(d, w);
    // A title match with no _NET_WM_PID also passes; the first passing candidate in list order is
    // returned.
    if (pid == owner || pid == 0) return w;
  }
  // A display that opened but has no match gives 0, kept apart from nullopt, which means the
  // display could not be opened.
  return X11WindowId{0};
}

pid_t WindowProcessId(X11WindowId window) {
  DisplayScope display;
  return display.get() && window ? ProcessIdOf(display.get(), window) : 0;
}

std::string WindowTitle(X11WindowId window) {
  DisplayScope display;
  return display.get() && window ? TitleOf(display.get(), window) : std::string();
}

bool IsWindow(X11WindowId window) {
  DisplayScope display;
  XWindowAttributes attributes{};
  // Existence rests on XGetWindowAttributes succeeding; the error for a gone window goes to
  // IgnoreXError.
  return display.get() && window && XGetWindowAttributes(display.get(), window, &attributes);
}

bool RaiseAndActivateWindow(X11WindowId window) {
  DisplayScope display;
  return display.get() && RaiseAndActivate(display.get(), window);
}

bool RaiseAndActivateWindow(X11WindowId window, const std::string& display) {
  DisplayScope scope(&display);
  // An empty `display` opens nothing, so this returns false instead of falling back to $DISPLAY.
  return scope.get() && RaiseAndActivate(scope.get(), window);
}

}  // namespace platform
