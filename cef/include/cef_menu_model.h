#ifndef CEF_INCLUDE_CEF_MENU_MODEL_H_
#define CEF_INCLUDE_CEF_MENU_MODEL_H_

#include <vector>

#include "include/cef_base.h"
#include "include/internal/cef_types_browser.h"

// An editable list of menu entries. The context-menu handler receives the
// engine's menu in this form and may change it before it is shown.
class CefMenuModel : public CefBaseRefCounted {
 public:
  typedef cef_menu_item_type_t MenuItemType;

  static CefRefPtr<CefMenuModel> Create() { return new CefMenuModel(); }

  bool Clear();
  int GetCount() const;
  bool AddSeparator();
  bool AddItem(int command_id, const CefString& label);
  bool InsertItemAt(int index, int command_id, const CefString& label);
  bool Remove(int command_id);
  bool RemoveAt(int index);
  // -1 when no entry has that id.
  int GetIndexOf(int command_id) const;
  // -1 for an index out of range or a separator.
  int GetCommandIdAt(int index) const;
  CefString GetLabelAt(int index) const;
  MenuItemType GetTypeAt(int index) const;

 private:
  struct Item {
    MenuItemType type;
    int command_id;
    CefString label;
  };
  CefMenuModel() = default;
  bool ValidIndex(int index) const { return index >= 0 && index < static_cast<int>(items_.size()); }

  std::vector<Item> items_;

  IMPLEMENT_REFCOUNTING(CefMenuModel);
};

#endif  // CEF_INCLUDE_CEF_MENU_MODEL_H_
