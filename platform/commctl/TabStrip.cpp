/*
 * Keeps an ordered list of tab objects in step with the tabs of a QTabBar, so that a position in
 * one is the same position in the other. Setters on a tab store the new value and then have the
 * strip's Refresh push it to the bar. Adding and removing change both sides, with building_ set
 * around the bar calls so that Qt's own selection changes raise no Click. Callers count from 1,
 * the list and the bar from 0, and the methods convert between the two.
 */
#include "platform/commctl/TabStrip.h"

#include <QFrame>
#include <QTabBar>
#include <QVBoxLayout>

#include "platform/commctl/ImageList.h"
#include "platform/text/Text.h"

namespace platform::commctl {

using platform::ui::Raise;

using text::ToQString;

void Tab::SetCaption(const std::string& caption) {
  caption_ = caption;
  owner_->Refresh(*this);
}
void Tab::SetToolTipText(const std::string& text) {
  toolTip_ = text;
  owner_->Refresh(*this);
}
void Tab::SetImage(const std::string& keyOrIndex) {
  image_ = keyOrIndex;
  owner_->Refresh(*this);
}

int Tab::Index() const {
  for (std::size_t i = 0; i < owner_->list_.size(); ++i)
    if (owner_->list_[i].get() == this) return int(i) + 1;
  return 0;
}

bool Tab::Selected() const { return owner_->bar_->currentIndex() == Index() - 1; }

void Tab::SetSelected(bool selected) {
  if (selected) owner_->SetSelectedItem(*this);
}

Tab& TabCollection::Add(int index, const std::string& key, const std::string& caption, const std::string& image) {
  auto& list = owner_.list_;
  if (index < 0 || index > int(list.size()) + 1) throw ControlError(kIndexOutOfBounds, "Index out of bounds");
  if (!key.empty() && Find(key)) throw ControlError(kKeyNotUnique, "Key is not unique in collection");
  std::unique_ptr<Tab> tab(new Tab(&owner_, key, caption));
  Tab* raw = tab.get();
  raw->image_ = image;
  // With three tabs, index 2 gives position 1, before the old second tab, while index 4 and index
  // 0 both give position 3, the end.
  int position = index == 0 ? int(list.size()) : index - 1;
  list.insert(list.begin() + position, std::move(tab));
  // Inserting the first tab makes it current, and QTabBar then emits currentChanged; the flag
  // keeps that from raising Click.
  owner_.building_ = true;
  owner_.bar_->insertTab(position, ToQString(caption));
  owner_.building_ = false;
  // Has to wait until the tab is in both the list and the bar, since Refresh finds it by position.
  owner_.Refresh(*raw);
  return *raw;
}

int TabCollection::Count() const { return int(owner_.list_.size()); }

Tab& TabCollection::Item(int index) {
  if (index < 1 || index > Count()) throw ControlError(kIndexOutOfBounds, "Index out of bounds");
  return *owner_.list_[std::size_t(index - 1)];
}

Tab* TabCollection::Find(const std::string& key) {
  if (key.empty()) return nullptr;
  for (auto& t : owner_.list_)
    if (SameKey(t->key_, key)) return t.get();
  return nullptr;
}

Tab& TabCollection::Item(const std::string& key) {
  if (Tab* t = Find(key)) return *t;
  throw ControlError(kElementNotFound, "Element not found: " + key);
}

void TabCollection::Remove(int index) {
  if (index < 1 || index > Count()) throw ControlError(kIndexOutOfBounds, "Index out of bounds");
  // Removing the current tab makes the bar select another one, which must not count as a click.
  owner_.building_ = true;
  owner_.bar_->removeTab(index - 1);
  owner_.building_ = false;
  owner_.list_.erase(owner_.list_.begin() + (index - 1));
}

void TabCollection::Clear() {
  while (Count() > 0) Remove(Count());
}

TabStrip::TabStrip(platform::ui::Container& container) : Control(container, new QWidget), bar_(new QTabBar) {
  auto* layout = new QVBoxLayout(Widget());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  bar_->setDrawBase(false);
  bar_->setExpanding(false);
  auto* client = new QFrame;
  client->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
  layout->addWidget(bar_);
  layout->addWidget(client, 1);
  WatchChild(bar_);
  QObject::connect(bar_, &QTabBar::currentChanged, Widget(), [this](int index) {
    if (building_ || index < 0) return;
    Raise(Click);
  });
}

TabStrip::~TabStrip() {
  building_ = true;
  list_.clear();
}

Tab* TabStrip::SelectedItem() {
  int i = bar_->currentIndex();
  // The bar reports -1 when it has no tabs.
  return i >= 0 && i < int(list_.size()) ? list_[std::size_t(i)].get() : nullptr;
}

void TabStrip::SetSelectedItem(Tab& tab) {
  int i = tab.Index() - 1;
  // Index() is 0 for a tab the strip does not hold; such a tab leaves the selection as it is.
  if (i < 0) return;
  bar_->setCurrentIndex(i);  // raises Click when the selection changes
}

void TabStrip::SetImageList(ImageList* list) {
  images_ = list;
  for (auto& t : list_) Refresh(*t);
}

void TabStrip::Refresh(Tab& tab) {
  int i = tab.Index() - 1;
  if (i < 0 || i >= bar_->count()) return;
  bar_->setTabText(i, ToQString(tab.caption_));
  bar_->setTabToolTip(i, ToQString(tab.toolTip_));
  bar_->setTabIcon(i, images_ ? images_->PictureFor(tab.image_) : QIcon());
}

}  // namespace platform::commctl
