#pragma once
// Tab strip: tabs numbered from 1 above a framed client area that the form covers with its own
// pages. Selecting a tab, by the user or in code, raises Click.
#include <memory>
#include <string>
#include <vector>

#include "platform/commctl/ControlError.h"
#include "platform/ui/Control.h"

class QTabBar;

namespace platform::commctl {

class ImageList;
class TabStrip;

class Tab {
 public:
  const std::string& Key() const { return key_; }
  std::string Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  std::string ToolTipText() const { return toolTip_; }
  void SetToolTipText(const std::string& text);
  const std::string& Image() const { return image_; }
  void SetImage(const std::string& keyOrIndex);
  int Index() const;
  bool Selected() const;
  void SetSelected(bool selected);
  std::string Tag;

 private:
  friend class TabStrip;
  friend class TabCollection;
  Tab(TabStrip* owner, std::string key, std::string caption)
      : owner_(owner), key_(std::move(key)), caption_(std::move(caption)) {}
  TabStrip* owner_;
  std::string key_, caption_, toolTip_, image_;
};

class TabCollection {
 public:
  // index 0 appends. Throws ControlError for a key that is not unique or an index out of range.
  Tab& Add(int index = 0, const std::string& key = "", const std::string& caption = "", const std::string& image = "");
  int Count() const;
  Tab& Item(int index);
  Tab& Item(const std::string& key);
  Tab& operator()(int index) { return Item(index); }
  Tab& operator()(const std::string& key) { return Item(key); }
  Tab* Find(const std::string& key);
  void Remove(int index);
  void Clear();

 private:
  friend class TabStrip;
  explicit TabCollection(TabStrip& owner) : owner_(owner) {}
  TabStrip& owner_;
};

class TabStrip : public platform::ui::Control {
 public:
  explicit TabStrip(platform::ui::Container& container);
  ~TabStrip() override;
  TabCollection& Tabs() { return tabs_; }
  // The selected tab (nullptr without tabs).
  Tab* SelectedItem();
  void SetSelectedItem(Tab& tab);
  ImageList* GetImageList() const { return images_; }
  void SetImageList(ImageList* list);

  QTabBar* TabBar() const { return bar_; }

 protected:
  bool ClickOnMouseUp() const override { return false; }

 private:
  friend class Tab;
  friend class TabCollection;
  void Refresh(Tab& tab);
  std::vector<std::unique_ptr<Tab>> list_;
  TabCollection tabs_{*this};
  QTabBar* bar_;
  ImageList* images_ = nullptr;
  bool building_ = false;  // no Click while tabs are added or removed
};

}  // namespace platform::commctl
