#pragma once
// Toolbar: buttons by key and by 1-based position, in the styles default, check, button group,
// separator, placeholder and drop-down; drop-down entries (ButtonMenus); pictures by key from
// an image list; ButtonClick and ButtonMenuClick.
#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "platform/commctl/ControlError.h"
#include "platform/ui/Control.h"

class QAction;
class QMenu;
class QToolBar;
class QToolButton;

namespace platform::commctl {

class ImageList;
class Toolbar;
class ToolbarButton;

enum ButtonStyleConstants : int {
  tbrDefault = 0,
  tbrCheck = 1,
  tbrButtonGroup = 2,
  tbrSeparator = 3,
  tbrPlaceholder = 4,
  tbrDropdown = 5,
};
enum ValueConstants : int { tbrUnpressed = 0, tbrPressed = 1 };

// One entry of a drop-down button's list.
class ButtonMenu {
 public:
  const std::string& Key() const { return key_; }
  std::string Text() const { return text_; }
  void SetText(const std::string& text);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);
  bool Visible() const { return visible_; }
  void SetVisible(bool on);
  int Index() const;  // 1-based
  ToolbarButton& Parent() const { return *parent_; }
  std::string Tag;

 private:
  friend class ButtonMenuCollection;
  friend class ToolbarButton;
  ButtonMenu(ToolbarButton* parent, std::string key, std::string text)
      : parent_(parent), key_(std::move(key)), text_(std::move(text)) {}
  ToolbarButton* parent_;
  std::string key_, text_;
  bool enabled_ = true, visible_ = true;
  QPointer<QAction> action_;
};

class ButtonMenuCollection {
 public:
  // index 0 appends. Throws ControlError for a key that is not unique or an index out of range.
  ButtonMenu& Add(int index = 0, const std::string& key = "", const std::string& text = "");
  int Count() const { return int(entries_.size()); }
  ButtonMenu& Item(int index);
  ButtonMenu& Item(const std::string& key);
  ButtonMenu& operator()(int index) { return Item(index); }
  ButtonMenu& operator()(const std::string& key) { return Item(key); }
  ButtonMenu* Find(const std::string& key);
  void Remove(int index);
  void Remove(const std::string& key);
  void Clear();

 private:
  friend class ToolbarButton;
  friend class ButtonMenu;
  explicit ButtonMenuCollection(ToolbarButton& owner) : owner_(owner) {}
  void Rebuild();
  ToolbarButton& owner_;
  std::vector<std::unique_ptr<ButtonMenu>> entries_;
};

class ToolbarButton {
 public:
  ~ToolbarButton();
  const std::string& Key() const { return key_; }
  void SetKey(const std::string& key);
  std::string Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  int Style() const { return style_; }
  void SetStyle(int style);
  // tbrPressed (1) while a check or group button is down.
  int Value() const { return value_; }
  void SetValue(int value);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);
  bool Visible() const { return visible_; }
  void SetVisible(bool on);
  std::string ToolTipText() const { return toolTip_; }
  void SetToolTipText(const std::string& text);
  // The picture: a key (or a 1-based index as text) in the toolbar's image list.
  const std::string& Image() const { return image_; }
  void SetImage(const std::string& keyOrIndex);
  void SetImage(int index) { SetImage(std::to_string(index)); }
  int Index() const;  // 1-based position
  ButtonMenuCollection& ButtonMenus() { return menus_; }
  std::string Tag;
  std::string Description;

  // The Qt button (nullptr for a separator); tests click it.
  QToolButton* Button() const;

 private:
  friend class Toolbar;
  friend class ButtonCollection;
  friend class ButtonMenuCollection;
  friend class ButtonMenu;
  ToolbarButton(Toolbar* owner, std::string key, std::string caption, int style);
  void Apply();
  void Clicked();
  Toolbar* owner_;
  std::string key_, caption_, toolTip_, image_;
  int style_;
  int value_ = tbrUnpressed;
  bool enabled_ = true, visible_ = true;
  QPointer<QAction> action_;
  QPointer<QMenu> menu_;
  ButtonMenuCollection menus_{*this};
};

class ButtonCollection {
 public:
  // index 0 appends. Throws ControlError for a key that is not unique or an index out of range.
  ToolbarButton& Add(int index = 0, const std::string& key = "", const std::string& caption = "",
                     int style = tbrDefault, const std::string& image = "");
  int Count() const;
  ToolbarButton& Item(int index);                // 1-based position
  ToolbarButton& Item(const std::string& key);
  ToolbarButton& operator()(int index) { return Item(index); }
  ToolbarButton& operator()(const std::string& key) { return Item(key); }
  ToolbarButton* Find(const std::string& key);
  void Remove(int index);
  void Remove(const std::string& key);
  void Clear();

 private:
  friend class Toolbar;
  explicit ButtonCollection(Toolbar& owner) : owner_(owner) {}
  Toolbar& owner_;
};

class Toolbar : public platform::ui::Control {
 public:
  explicit Toolbar(platform::ui::Container& container);
  ~Toolbar() override;

  ButtonCollection& Buttons() { return buttons_; }
  ImageList* GetImageList() const { return images_; }
  void SetImageList(ImageList* list);

  platform::ui::Event<ToolbarButton&> ButtonClick;
  platform::ui::Event<ButtonMenu&> ButtonMenuClick;

  QToolBar* ToolBarWidget() const;

 protected:
  bool ClickOnMouseUp() const override { return false; }

 private:
  friend class ToolbarButton;
  friend class ButtonCollection;
  friend class ButtonMenuCollection;
  friend class ButtonMenu;
  void GroupPressed(ToolbarButton& pressed);
  QToolBar* bar_;
  std::vector<std::unique_ptr<ToolbarButton>> buttons_list_;
  ButtonCollection buttons_{*this};
  ImageList* images_ = nullptr;
};

}  // namespace platform::commctl
