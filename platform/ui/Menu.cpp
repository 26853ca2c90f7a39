/*
 * Keeps a tree of menu items over Qt: each Menu owns one QAction, placed in its parent's QMenu or
 * the form's menu bar, and makes a QMenu of its own on first need. The order of children_ and of
 * the QMenu's actions must match, so an insertion changes both. A triggered leaf or an opening
 * QMenu raises Click, and a MenuArray passes its elements' Clicks on with their index.
 */
#include "platform/ui/Menu.h"

#include <algorithm>

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "platform/text/Text.h"
#include "platform/ui/Form.h"

namespace platform::ui {
namespace {

PopupExecutor& Executor() {
  static PopupExecutor executor;
  return executor;
}

// The checked state a menu keeps: Qt toggles a checkable action when it is triggered, the
// platform's menus never do.
const char* kCheckedProperty = "orvaneChecked";

}  // namespace

Menu::Menu(Form& form, const std::string& caption) : form_(&form) {
  Init(caption, "");
  form.MenuBar()->addAction(action_);
  form.AddMenuTitle(this);
}

Menu::Menu(Menu& parent, const std::string& caption, const std::string& shortcut) {
  Init(caption, shortcut);
  parent.InsertChild(this, parent.children_.empty() ? nullptr : parent.children_.back());
}

Menu::Menu(const std::string& caption) { Init(caption, ""); }

void Menu::Init(const std::string& caption, const std::string& shortcut) {
  action_ = new QAction();
  action_->setProperty(kCheckedProperty, false);
  QObject::connect(action_, &QAction::triggered, [this] {
    // Qt has already toggled the action here, so the kept state is put back before Click: a
    // clicked unchecked item reads true, the property false, and it is unchecked again. Only
    // SetChecked changes the kept state.
    bool checked = action_->property(kCheckedProperty).toBool();
    if (action_->isCheckable() && action_->isChecked() != checked) action_->setChecked(checked);
    // An item with children raises Click from aboutToShow instead.
    if (children_.empty()) Raise(Click);
  });
  caption_ = caption;
  ApplyCaption();
  SetShortcut(shortcut);
}

Menu::~Menu() {
  // Children are not owned. Clearing their parent_ keeps their own destructors from reaching into
  // this dead menu.
  for (Menu* c : children_) c->parent_ = nullptr;
  if (parent_) parent_->RemoveChild(this);
  if (form_) {
    form_->RemoveMenuTitle(this);
    if (form_->Window() && action_) form_->MenuBar()->removeAction(action_);
  }
  delete menu_.data();
  delete action_.data();
}

void Menu::ApplyCaption() {
  if (!action_) return;
  action_->setSeparator(caption_ == "-");
  action_->setText(caption_ == "-" ? QString() : text::ToQString(caption_));
}

void Menu::SetCaption(const std::string& caption) {
  caption_ = caption;
  ApplyCaption();
}

bool Menu::Checked() const { return action_ && action_->property(kCheckedProperty).toBool(); }
void Menu::SetChecked(bool checked) {
  if (!action_) return;
  action_->setProperty(kCheckedProperty, checked);
  // Only a checkable action shows a check. It stays checkable afterwards, so from then on Qt
  // toggles it at each click.
  if (checked) action_->setCheckable(true);
  action_->setChecked(checked);
}

bool Menu::Enabled() const { return action_ && action_->isEnabled(); }
void Menu::SetEnabled(bool enabled) { if (action_) action_->setEnabled(enabled); }
bool Menu::Visible() const { return action_ && action_->isVisible(); }
void Menu::SetVisible(bool visible) { if (action_) action_->setVisible(visible); }

void Menu::SetShortcut(const std::string& shortcut) {
  shortcut_ = shortcut;
  if (!action_) return;
  action_->setShortcut(shortcut.empty() ? QKeySequence() : QKeySequence(text::ToQString(shortcut), QKeySequence::PortableText));
  action_->setShortcutContext(Qt::WindowShortcut);
}

std::vector<Menu*> Menu::Items() const { return children_; }

QMenu* Menu::QtMenu() {
  if (!menu_) {
    QWidget* owner = nullptr;
    if (form_) owner = form_->Window();
    else if (parent_ && parent_->menu_) owner = parent_->menu_;
    menu_ = new QMenu(owner);
    QObject::connect(menu_, &QMenu::aboutToShow, [this] { Raise(Click); });
    if (action_) action_->setMenu(menu_.data());
  }
  return menu_;
}

// With items A, B, C and `after` A, pos is B, and the child goes before B in both lists. An
// `after` that is not found means the end.
void Menu::InsertChild(Menu* child, Menu* after) {
  child->parent_ = this;
  auto pos = children_.end();
  if (after) {
    auto it = std::find(children_.begin(), children_.end(), after);
    if (it != children_.end()) pos = it + 1;
  }
  bool atEnd = pos == children_.end();
  // Read before the insertion, which invalidates pos.
  QAction* before = atEnd ? nullptr : (*pos)->action_.data();
  children_.insert(pos, child);
  QMenu* m = QtMenu();
  if (before) m->insertAction(before, child->action_);
  else m->addAction(child->action_);
}

// Runs from the child's destructor while its action still exists; taking the action out of the
// QMenu does not delete it.
void Menu::RemoveChild(Menu* child) {
  children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
  if (menu_ && child->action_) menu_->removeAction(child->action_);
}

void Menu::PopupAtScreenPixels(int x, int y) { ShowPopupMenu(*this, x, y); }

void SetPopupExecutor(PopupExecutor executor) { Executor() = std::move(executor); }

void ShowPopupMenu(Menu& menu, int x, int y) {
  if (Executor()) {
    // The title opens as a popup does: its Click first.
    Raise(menu.Click);
    Executor()(menu, x, y);
    return;
  }
  QMenu* m = menu.QtMenu();
  // A hidden or disabled title still pops up its items.
  bool wasEnabled = m->isEnabled();
  m->setEnabled(true);
  // exec runs a nested event loop in which a handler may destroy the menu, so only the QPointer is
  // used afterwards.
  QPointer<QMenu> alive = m;
  m->exec(QPoint(x, y));
  if (alive) alive->setEnabled(wasEnabled);
}

void TrackPopupMenu(Menu& menu, int x, int y) { ShowPopupMenu(menu, x, y); }

void ChooseMenuItem(Menu& item) {
  if (!item.Action() || !item.Enabled() || item.IsSeparator()) return;
  item.Action()->trigger();
}

MenuArray::MenuArray(Menu& parent, const std::string& caption, const std::string& shortcut, int firstIndex)
    : parent_(parent), first_(firstIndex) {
  auto m = std::make_unique<Menu>(parent, caption, shortcut);
  Wire(*m, firstIndex);
  items_[firstIndex] = std::move(m);
}

MenuArray::~MenuArray() {
  // Later elements first, so each leaves its parent's list in order.
  while (!items_.empty()) items_.erase(std::prev(items_.end()));
}

void MenuArray::Wire(Menu& m, int index) {
  m.Index = index;
  // Copied at this moment: a later change of the array's Name reaches only elements loaded after
  // it.
  m.Name = Name;
  m.Click = [this, index] { Raise(Click, index); };
}

Menu& MenuArray::operator[](int index) {
  // items_ is never empty, since Unload refuses the constructor's element, so begin() is valid
  // here and in Load, LBound and UBound.
  auto it = items_.find(index);
  if (it == items_.end()) return *items_.begin()->second;  // callers test Exists first
  return *it->second;
}

Menu& MenuArray::Load(int index) {
  auto it = items_.find(index);
  if (it != items_.end()) return *it->second;
  Menu* after = nullptr;
  // The map runs in ascending order, so the last match is the nearest lower index: with 0, 3 and 7
  // loaded, Load(5) lands after 3.
  for (auto& [i, m] : items_)
    if (i < index) after = m.get();
  if (!after) {
    // Before the lowest element: after whatever precedes it in the parent.
    Menu* lowest = items_.begin()->second.get();
    auto& kids = parent_.children_;
    auto pos = std::find(kids.begin(), kids.end(), lowest);
    // With parent items Open, element 5, Quit, Load(2) takes Open, which puts 2 before 5.
    after = (pos != kids.end() && pos != kids.begin()) ? *(pos - 1) : nullptr;
  }
  // Made without a parent, since the constructor that takes one would append it at the end.
  auto m = std::make_unique<Menu>(items_.begin()->second->Caption());
  Menu* raw = m.get();
  if (after) {
    parent_.InsertChild(raw, after);
  } else {
    // At the very start of the parent's items.
    raw->parent_ = &parent_;
    // InsertChild reads a null `after` as the end, so insertion at the front updates both lists
    // here.
    QMenu* qm = parent_.QtMenu();
    QAction* first = qm->actions().isEmpty() ? nullptr : qm->actions().first();
    parent_.children_.insert(parent_.children_.begin(), raw);
    if (first) qm->insertAction(first, raw->action_);
    else qm->addAction(raw->action_);
  }
  Wire(*raw, index);
  items_[index] = std::move(m);
  return *raw;
}

void MenuArray::Unload(int index) {
  if (index == first_) return;
  items_.erase(index);
}

int MenuArray::LBound() const { return items_.begin()->first; }
int MenuArray::UBound() const { return items_.rbegin()->first; }

std::vector<int> MenuArray::Indexes() const {
  std::vector<int> out;
  for (auto& [i, m] : items_) out.push_back(i);
  return out;
}

}  // namespace platform::ui
