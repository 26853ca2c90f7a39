#pragma once
// Menus: a menu bar's titles, their items and submenus, separators, and menu arrays whose items
// are loaded and unloaded at run time. A Menu is one item; an item that has items of its own is
// a submenu, and its Click is raised when it opens (so a handler can rebuild it first). A Menu
// made without a form belongs to no menu bar: a toolbar's drop-down or a popup can use it.
//
//   Menu mnuFile{*this, "&File"};                      // a title of the form's menu bar
//   Menu mnuQuit{mnuFile, "&Quit", "Ctrl+F4"};         // an item with a shortcut
//   Menu mnuSep{mnuFile, "-"};                          // a separator
//   MenuArray mnuPSep{mnuPlug, "-"};                   // element 0 of an array
//   mnuPSep.Load(3).SetCaption("Plug-in 2");           // gaps in the indexes are allowed
//
// Captions use "&" for the access key ("&&" is a literal "&"). Shortcuts are written as the
// menu shows them: "Ctrl+A", "F6", "Del", "Ctrl+Ins", "Shift+F3".
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "platform/ui/Control.h"

class QAction;
class QMenu;
class QMenuBar;

namespace platform::ui {

class Form;

class Menu {
 public:
  // A title of the form's menu bar.
  Menu(Form& form, const std::string& caption);
  // An item (or submenu) of another menu.
  Menu(Menu& parent, const std::string& caption, const std::string& shortcut = "");
  // A menu of its own (no menu bar): popups and toolbar drop-downs.
  explicit Menu(const std::string& caption = "");
  virtual ~Menu();
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  std::string Name;
  int Index = -1;  // position in a menu array, -1 when not in one
  std::string Tag;

  std::string Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  bool Checked() const;
  void SetChecked(bool checked);
  bool Enabled() const;
  void SetEnabled(bool enabled);
  bool Visible() const;
  void SetVisible(bool visible);
  std::string Shortcut() const { return shortcut_; }
  void SetShortcut(const std::string& shortcut);
  bool IsSeparator() const { return caption_ == "-"; }

  // A leaf item is chosen, or a submenu (or title) opens.
  Event<> Click;

  Menu* Parent() const { return parent_; }
  // The items of this menu, in menu order.
  std::vector<Menu*> Items() const;

  // The Qt objects: the item's action, and the menu of its items (made on first use).
  QAction* Action() const { return action_; }
  QMenu* QtMenu();

  // Shows the items of this menu as a popup at a screen position in pixels and returns after
  // the chosen item's Click has run (TrackPopupMenu). Works for a hidden or disabled title.
  void PopupAtScreenPixels(int x, int y);

 protected:
  // Inserts the item `child` right after `after` (or at the end when `after` is null).
  void InsertChild(Menu* child, Menu* after);

 private:
  friend class MenuArray;
  void Init(const std::string& caption, const std::string& shortcut);
  void RemoveChild(Menu* child);
  void ApplyCaption();

  Menu* parent_ = nullptr;
  Form* form_ = nullptr;  // set for a title of a form's menu bar
  std::vector<Menu*> children_;
  QPointer<QAction> action_;
  QPointer<QMenu> menu_;
  std::string caption_;
  std::string shortcut_;
};

// A menu array: element 0 is made with the array; others are loaded and unloaded at run time,
// shown in index order after element 0. Click of any element raises the array's Click with the
// element's index.
class MenuArray {
 public:
  MenuArray(Menu& parent, const std::string& caption, const std::string& shortcut = "", int firstIndex = 0);
  ~MenuArray();

  Menu& operator[](int index);
  Menu& operator()(int index) { return (*this)[index]; }
  bool Exists(int index) const { return items_.count(index) != 0; }
  // Loads element `index` (a copy of the lowest element's caption, visible); loading one that
  // exists returns it unchanged.
  Menu& Load(int index);
  // Unloads an element; the lowest (design-time) element cannot be unloaded.
  void Unload(int index);
  int LBound() const;
  int UBound() const;
  int Count() const { return int(items_.size()); }
  std::vector<int> Indexes() const;

  Event<int /*index*/> Click;
  std::string Name;

 private:
  void Wire(Menu& m, int index);
  Menu& parent_;
  int first_;
  std::map<int, std::unique_ptr<Menu>> items_;
};

// Runs a popup: the real one runs QMenu::exec; tests install their own that records the
// position and triggers an item (nullptr restores the real one). Positions are screen pixels.
using PopupExecutor = std::function<void(Menu& menu, int x, int y)>;
void SetPopupExecutor(PopupExecutor executor);
void ShowPopupMenu(Menu& menu, int x, int y);

// TrackPopupMenu: the items of `menu` as a popup at screen pixels x, y; returns after the
// chosen item's Click has run.
void TrackPopupMenu(Menu& menu, int x, int y);

// Chooses an item as the user would (raises its Click). Used by popup executors in tests.
void ChooseMenuItem(Menu& item);

}  // namespace platform::ui
