#ifndef CEF_INCLUDE_CEF_CONTEXT_MENU_HANDLER_H_
#define CEF_INCLUDE_CEF_CONTEXT_MENU_HANDLER_H_

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "include/cef_menu_model.h"
#include "include/internal/cef_types_browser.h"

// What the context menu was opened on.
class CefContextMenuParams : public virtual CefBaseRefCounted {
 public:
  typedef cef_context_menu_type_flags_t TypeFlags;

  // Position in the browser view's coordinates.
  virtual int GetXCoord() = 0;
  virtual int GetYCoord() = 0;
  virtual TypeFlags GetTypeFlags() = 0;
  virtual CefString GetLinkUrl() = 0;
  // The image or media source under the pointer.
  virtual CefString GetSourceUrl() = 0;
  virtual CefString GetPageUrl() = 0;
  virtual bool IsEditable() = 0;
};

// Context menus of a browser. UI thread.
class CefContextMenuHandler : public virtual CefBaseRefCounted {
 public:
  typedef cef_event_flags_t EventFlags;

  // `model` holds the engine's entries; an empty model shows no menu.
  virtual void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefContextMenuParams> params,
                                   CefRefPtr<CefMenuModel> model) {
    (void)browser;
    (void)frame;
    (void)params;
    (void)model;
  }
  // An entry was chosen. Answer true when the program handled it; entries of
  // the engine's own ids then do nothing further.
  virtual bool OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    CefRefPtr<CefContextMenuParams> params, int command_id,
                                    EventFlags event_flags) {
    (void)browser;
    (void)frame;
    (void)params;
    (void)command_id;
    (void)event_flags;
    return false;
  }
};

#endif  // CEF_INCLUDE_CEF_CONTEXT_MENU_HANDLER_H_
