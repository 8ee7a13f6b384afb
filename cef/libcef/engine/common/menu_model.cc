/*
 * Keeps a menu as a flat vector of items, each a type, command id and label. Indices are positions
 * in that vector, and reads by index fall back to -1, an empty label or MENUITEMTYPE_NONE.
 */
#include "include/cef_menu_model.h"

bool CefMenuModel::Clear() {
  items_.clear();
  return true;
}

int CefMenuModel::GetCount() const { return static_cast<int>(items_.size()); }

bool CefMenuModel::AddSeparator() {
  // Separators carry command id -1 and are skipped by GetIndexOf.
  items_.push_back({MENUITEMTYPE_SEPARATOR, -1, CefString()});
  return true;
}

bool CefMenuModel::AddItem(int command_id, const CefString& label) {
  items_.push_back({MENUITEMTYPE_COMMAND, command_id, label});
  return true;
}

bool CefMenuModel::InsertItemAt(int index, int command_id, const CefString& label) {
  // index may equal the count, which appends.
  if (index < 0 || index > GetCount()) return false;
  items_.insert(items_.begin() + index, {MENUITEMTYPE_COMMAND, command_id, label});
  return true;
}

bool CefMenuModel::Remove(int command_id) { return RemoveAt(GetIndexOf(command_id)); }

bool CefMenuModel::RemoveAt(int index) {
  if (!ValidIndex(index)) return false;
  items_.erase(items_.begin() + index);
  return true;
}

int CefMenuModel::GetIndexOf(int command_id) const {
  for (int i = 0; i < GetCount(); ++i) {
    // Answers the first match, so a duplicate id later in the menu is never found or removed by
    // id.
    if (items_[i].type != MENUITEMTYPE_SEPARATOR && items_[i].command_id == command_id) return i;
  }
  return -1;
}

int CefMenuModel::GetCommandIdAt(int index) const {
  return ValidIndex(index) ? items_[index].command_id : -1;
}

CefString CefMenuModel::GetLabelAt(int index) const {
  return ValidIndex(index) ? items_[index].label : CefString();
}

CefMenuModel::MenuItemType CefMenuModel::GetTypeAt(int index) const {
  return ValidIndex(index) ? items_[index].type : MENUITEMTYPE_NONE;
}
