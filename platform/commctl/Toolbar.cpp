/*
 * Holds the toolbar's buttons and their drop-down entries as plain objects and mirrors them into
 * QActions on a QToolBar and its menus. Setters store the value first and then update the action
 * if there is one, so the stored fields are the source from which Apply and Rebuild restore the Qt
 * side. A click travels from the action's triggered signal to Clicked, which settles the pressed
 * state and then raises ButtonClick; menu entries raise ButtonMenuClick directly. The order of
 * buttons_list_ must match the order of actions on the bar, because insertion points and button
 * groups are worked out from it.
 */
#include "platform/commctl/Toolbar.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include "platform/commctl/ImageList.h"
#include "platform/text/Text.h"

namespace platform::commctl {

using platform::ui::Raise;

using text::ToQString;

// ---------------------------------------------------------------- ButtonMenu

void ButtonMenu::SetText(const std::string& text) {
  // The text is kept even while no action exists, and Rebuild reads it when it makes one.
  text_ = text;
  if (action_) action_->setText(ToQString(text));
}

void ButtonMenu::SetEnabled(bool on) {
  enabled_ = on;
  if (action_) action_->setEnabled(on);
}

void ButtonMenu::SetVisible(bool on) {
  visible_ = on;
  if (action_) action_->setVisible(on);
}

int ButtonMenu::Index() const {
  // The position is searched for on demand, so inserting or removing other entries needs no
  // renumbering; 0 means the entry is not in the list.
  const auto& list = parent_->menus_.entries_;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == this) return int(i) + 1;
  return 0;
}

// ---------------------------------------------------------------- ButtonMenuCollection

ButtonMenu& ButtonMenuCollection::Add(int index, const std::string& key, const std::string& text) {
  if (index < 0 || index > Count() + 1) throw ControlError(kIndexOutOfBounds, "Index out of bounds");
  if (!key.empty() && Find(key)) throw ControlError(kKeyNotUnique, "Key is not unique in collection");
  std::unique_ptr<ButtonMenu> entry(new ButtonMenu(&owner_, key, text));
  ButtonMenu* raw = entry.get();
  // Index 1 inserts before the first entry, and Count() + 1 inserts at the end just as 0 does.
  entries_.insert(index == 0 ? entries_.end() : entries_.begin() + (index - 1), std::move(entry));
  Rebuild();
  return *raw;
}

ButtonMenu& ButtonMenuCollection::Item(int index) {
  if (index < 1 || index > Count()) throw ControlError(kIndexOutOfBounds, "Index out of bounds");
  return *entries_[std::size_t(index - 1)];
}

ButtonMenu* ButtonMenuCollection::Find(const std::string& key) {
  if (key.empty()) return nullptr;
  for (auto& e : entries_)
    if (SameKey(e->key_, key)) return e.get();
  return nullptr;
}

ButtonMenu& ButtonMenuCollection::Item(const std::string& key) {
  if (ButtonMenu* e = Find(key)) return *e;
  throw ControlError(kElementNotFound, "Element not found: " + key);
}

void ButtonMenuCollection::Remove(int index) {
  if (index < 1 || index > Count()) throw ControlError(kIndexOutOfBounds, "Index out of bounds");
  entries_.erase(entries_.begin() + (index - 1));
  // The old action still refers to the erased entry until this call replaces it, so nothing may
  // run the menu in between.
  Rebuild();
}

void ButtonMenuCollection::Remove(const std::string& key) { Remove(Item(key).Index()); }

void ButtonMenuCollection::Clear() {
  entries_.clear();
  Rebuild();
}

// The Qt menu mirrors the entries, in their order.
void ButtonMenuCollection::Rebuild() {
  QMenu* menu = owner_.menu_;
  if (!menu) return;
  // Clearing deletes the actions the menu owns, which also ends their connections and empties the
  // QPointers in the entries. That is why the loop makes every action afresh from the stored
  // fields.
  menu->clear();
  Toolbar* toolbar = owner_.owner_;
  for (auto& e : entries_) {
    ButtonMenu* entry = e.get();
    QAction* a = menu->addAction(ToQString(entry->text_));
    a->setEnabled(entry->enabled_);
    a->setVisible(entry->visible_);
    entry->action_ = a;
    // Capturing the raw pointer works because the vector holds the entries through unique_ptr, so
    // an entry keeps its address when others are inserted or removed.
    QObject::connect(a, &QAction::triggered, menu, [toolbar, entry] { Raise(toolbar->ButtonMenuClick, *entry); });
  }
}

// ---------------------------------------------------------------- ToolbarButton

ToolbarButton::ToolbarButton(Toolbar* owner, std::string key, std::string caption, int style)
    : owner_(owner), key_(std::move(key)), caption_(std::move(caption)), style_(style) {
  // Both objects are children of the bar, but this button deletes them itself. The QPointers turn
  // null if Qt destroys them first, and deleting null does nothing.
  action_ = new QAction(owner_->bar_);
  menu_ = new QMenu(owner_->bar_);
  QObject::connect(action_.data(), &QAction::triggered, action_.data(), [this] { Clicked(); });
}

ToolbarButton::~ToolbarButton() {
  delete action_.data();
  delete menu_.data();
}

void ToolbarButton::SetKey(const std::string& key) {
  // The button's own key is compared first, because Find would otherwise report this very button
  // as a duplicate. Empty keys may occur more than once.
  if (!SameKey(key, key_) && !key.empty() && owner_->buttons_.Find(key))
    throw ControlError(kKeyNotUnique, "Key is not unique in collection");
  key_ = key;
}

void ToolbarButton::SetCaption(const std::string& caption) {
  caption_ = caption;
  Apply();
}

void ToolbarButton::SetStyle(int style) {
  bool wasSeparator = style_ == tbrSeparator || style_ == tbrPlaceholder;
  bool isSeparator = style == tbrSeparator || style == tbrPlaceholder;
  style_ = style;
  // Only check and group buttons can be down, so a change to another style drops the pressed
  // state.
  if (style_ != tbrCheck && style_ != tbrButtonGroup) value_ = tbrUnpressed;
  if (wasSeparator != isSeparator && action_) {
    // The toolbar makes a button or a separator line when an action is inserted.
    int position = Index() - 1;
    QToolBar* bar = owner_->bar_;
    bar->removeAction(action_);
    action_->setSeparator(isSeparator);
    auto& list = owner_->buttons_list_;
    // The button goes back in front of its successor, or to the end when there is none. With three
    // buttons, the one at position 1 is inserted before the action of list[2]; the one at position
    // 2 gets nullptr, which appends.
    QAction* before = std::size_t(position + 1) < list.size() ? list[std::size_t(position + 1)]->action_.data() : nullptr;
    bar->insertAction(before, action_);
  }
  Apply();
}

void ToolbarButton::SetValue(int value) {
  if (style_ != tbrCheck && style_ != tbrButtonGroup) {
    value_ = tbrUnpressed;
    return;
  }
  // Anything other than tbrPressed counts as unpressed.
  value_ = value == tbrPressed ? tbrPressed : tbrUnpressed;
  // setChecked does not emit triggered, so setting the value in code raises no ButtonClick.
  if (action_) action_->setChecked(value_ == tbrPressed);
  if (style_ == tbrButtonGroup && value_ == tbrPressed) owner_->GroupPressed(*this);
}

void ToolbarButton::SetEnabled(bool on) {
  enabled_ = on;
  if (action_) action_->setEnabled(on);
}

void ToolbarButton::SetVisible(bool on) {
  visible_ = on;
  if (action_) action_->setVisible(on);
}

void ToolbarButton::SetToolTipText(const std::string& text) {
  toolTip_ = text;
  Apply();
}

void ToolbarButton::SetImage(const std::string& keyOrIndex) {
  image_ = keyOrIndex;
  Apply();
}

int ToolbarButton::Index() const {
  const auto& list = owner_->buttons_list_;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == this) return int(i) + 1;
  return 0;
}

QToolButton* ToolbarButton::Button() const {
  // For a separator the bar's widget is not a QToolButton, so the cast gives nullptr.
  return action_ ? qobject_cast<QToolButton*>(owner_->bar_->widgetForAction(action_)) : nullptr;
}

void ToolbarButton::Apply() {
  if (!action_) return;
  const bool separator = style_ == tbrSeparator || style_ == tbrPlaceholder;
  action_->setSeparator(separator);
  action_->setText(ToQString(caption_));
  // Without a tooltip of its own the button shows its caption.
  action_->setToolTip(ToQString(toolTip_.empty() ? caption_ : toolTip_));
  action_->setIcon(owner_->images_ ? owner_->images_->PictureFor(image_) : QIcon());
  // The action has to be checkable before it can show the checked state set next.
  action_->setCheckable(style_ == tbrCheck || style_ == tbrButtonGroup);
  action_->setChecked(value_ == tbrPressed);
  action_->setEnabled(enabled_);
  action_->setVisible(visible_);
  if (QToolButton* b = Button()) {
    // No caption shows the icon alone, a caption without a picture shows text alone, and both
    // together put the text under the icon. The icon must therefore be set before this step.
    b->setToolButtonStyle(caption_.empty() ? Qt::ToolButtonIconOnly
                                           : (action_->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextUnderIcon));
    if (style_ == tbrDropdown) {
      b->setMenu(menu_);
      b->setPopupMode(QToolButton::MenuButtonPopup);
    } else {
      // The menu is only detached here; menu_ keeps its entries and is attached again if the style
      // returns to tbrDropdown.
      b->setMenu(nullptr);
      b->setPopupMode(QToolButton::DelayedPopup);
    }
  }
}

void ToolbarButton::Clicked() {
  if (style_ == tbrCheck) {
    // Qt has already toggled a checkable action by the time triggered arrives, so this reads the
    // new state.
    value_ = action_->isChecked() ? tbrPressed : tbrUnpressed;
  } else if (style_ == tbrButtonGroup) {
    // A group button stays down when clicked again; the others of its group come up.
    value_ = tbrPressed;
    action_->setChecked(true);
    owner_->GroupPressed(*this);
  }
  // Raised last, so that handlers see the final values of this button and its group.
  Raise(owner_->ButtonClick, *this);
}

// ---------------------------------------------------------------- ButtonCollection

ToolbarButton& ButtonCollection::Add(int index, const std::string& key, const std::string& caption, int style,
                                     const std::string& image) {
  auto& list = owner_.buttons_list_;
  if (index < 0 || index > int(list.size()) + 1) throw ControlError(kIndexOutOfBounds, "Index out of bounds");
  if (!key.empty() && Find(key)) throw ControlError(kKeyNotUnique, "Key is not unique in collection");
  std::unique_ptr<ToolbarButton> button(new ToolbarButton(&owner_, key, caption, style));
  ToolbarButton* raw = button.get();
  raw->image_ = image;
  std::size_t position = index == 0 ? list.size() : std::size_t(index - 1);
  // Looked up before the list insertion below, while list[position] is still the button that will
  // follow the new one.
  QAction* before = position < list.size() ? list[position]->action_.data() : nullptr;
  // The bar decides between a button and a separator line at the moment of insertion, so this must
  // be set beforehand.
  raw->action_->setSeparator(style == tbrSeparator || style == tbrPlaceholder);
  owner_.bar_->insertAction(before, raw->action_);
  list.insert(list.begin() + std::ptrdiff_t(position), std::move(button));
  raw->Apply();
  owner_.bar_->adjustSize();
  return *raw;
}

int ButtonCollection::Count() const { return int(owner_.buttons_list_.size()); }

ToolbarButton& ButtonCollection::Item(int index) {
  if (index < 1 || index > Count()) throw ControlError(kIndexOutOfBounds, "Index out of bounds");
  return *owner_.buttons_list_[std::size_t(index - 1)];
}

ToolbarButton* ButtonCollection::Find(const std::string& key) {
  if (key.empty()) return nullptr;
  for (auto& b : owner_.buttons_list_)
    if (SameKey(b->key_, key)) return b.get();
  return nullptr;
}

ToolbarButton& ButtonCollection::Item(const std::string& key) {
  if (ToolbarButton* b = Find(key)) return *b;
  throw ControlError(kElementNotFound, "Element not found: " + key);
}

void ButtonCollection::Remove(int index) {
  if (index < 1 || index > Count()) throw ControlError(kIndexOutOfBounds, "Index out of bounds");
  // Erasing destroys the button, and its destructor deletes the action, which takes it off the
  // bar.
  owner_.buttons_list_.erase(owner_.buttons_list_.begin() + (index - 1));
}

void ButtonCollection::Remove(const std::string& key) { Remove(Item(key).Index()); }

void ButtonCollection::Clear() { owner_.buttons_list_.clear(); }

// ---------------------------------------------------------------- Toolbar

Toolbar::Toolbar(platform::ui::Container& container)
    : Control(container, new QToolBar), bar_(static_cast<QToolBar*>(Widget())) {
  bar_->setMovable(false);
  bar_->setFloatable(false);
  bar_->setIconSize(QSize(16, 16));
  bar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  bar_->resize(bar_->sizeHint());
  SetAlign(platform::ui::vbAlignTop);
}

Toolbar::~Toolbar() { buttons_list_.clear(); }

QToolBar* Toolbar::ToolBarWidget() const { return bar_; }

void Toolbar::SetImageList(ImageList* list) {
  images_ = list;
  // Without a list the bar keeps the icon size it had.
  if (list) bar_->setIconSize(QSize(list->ImageWidth(), list->ImageHeight()));
  for (auto& b : buttons_list_) b->Apply();
}

void Toolbar::GroupPressed(ToolbarButton& pressed) {
  // A group is an unbroken run of tbrButtonGroup buttons around the pressed one. With the styles
  // group, group, separator, group and the second pressed, i is 1: the walk left releases the
  // first, and the walk right stops at once on the separator, so the fourth stays as it is. The
  // pressed button itself is not touched.
  int i = pressed.Index() - 1;
  auto release = [this](int from, int step) {
    for (int j = from; j >= 0 && j < int(buttons_list_.size()); j += step) {
      ToolbarButton& b = *buttons_list_[std::size_t(j)];
      if (b.style_ != tbrButtonGroup) break;
      b.value_ = tbrUnpressed;
      if (b.action_) b.action_->setChecked(false);
    }
  };
  release(i - 1, -1);
  release(i + 1, +1);
}

}  // namespace platform::commctl
