#pragma once
// Status bar with panels numbered from 1: text panels, and panels that show the time or the date
// and keep them current.
#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "platform/commctl/ControlError.h"
#include "platform/ui/Control.h"

class QLabel;
class QTimer;

namespace platform::commctl {

class StatusBar;

enum PanelStyleConstants : int { sbrText = 0, sbrTime = 5, sbrDate = 6 };
enum PanelAutoSizeConstants : int { sbrNoAutoSize = 0, sbrSpring = 1, sbrContents = 2 };
enum PanelAlignmentConstants : int { sbrLeft = 0, sbrCenter = 1, sbrRight = 2 };

class Panel {
 public:
  ~Panel();
  const std::string& Key() const { return key_; }
  // The panel's own text (a time or date panel shows the clock instead).
  std::string Text() const { return text_; }
  void SetText(const std::string& text);
  int Style() const { return style_; }
  void SetStyle(int style);
  int AutoSize() const { return autoSize_; }
  void SetAutoSize(int autoSize);
  int Alignment() const { return alignment_; }
  void SetAlignment(int alignment);
  double Width() const { return width_; }  // twips
  void SetWidth(double twips);
  std::string ToolTipText() const { return toolTip_; }
  void SetToolTipText(const std::string& text);
  bool Visible() const { return visible_; }
  void SetVisible(bool on);
  int Index() const;
  std::string Tag;
  // What the panel shows now.
  std::string ShownText() const;

 private:
  friend class StatusBar;
  friend class PanelCollection;
  Panel(StatusBar* owner, std::string key, std::string text, int style)
      : owner_(owner), key_(std::move(key)), text_(std::move(text)), style_(style) {}
  void Apply();
  StatusBar* owner_;
  std::string key_, text_, toolTip_;
  int style_;
  int autoSize_ = sbrNoAutoSize;
  int alignment_ = sbrLeft;
  double width_ = 1440;
  bool visible_ = true;
  QPointer<QLabel> label_;
};

class PanelCollection {
 public:
  // index 0 appends. Throws ControlError for a key that is not unique or an index out of range.
  Panel& Add(int index = 0, const std::string& key = "", const std::string& text = "", int style = sbrText);
  int Count() const;
  Panel& Item(int index);
  Panel& Item(const std::string& key);
  Panel& operator()(int index) { return Item(index); }
  Panel& operator()(const std::string& key) { return Item(key); }
  Panel* Find(const std::string& key);
  void Remove(int index);
  void Clear();

 private:
  friend class StatusBar;
  explicit PanelCollection(StatusBar& owner) : owner_(owner) {}
  StatusBar& owner_;
};

class StatusBar : public platform::ui::Control {
 public:
  explicit StatusBar(platform::ui::Container& container);
  ~StatusBar() override;
  PanelCollection& Panels() { return panels_; }
  // Shows the clock panels anew (the control does this every second by itself).
  void RefreshClock();

  // A font that needs more room makes the bar taller and its clock panels wider.
  void SetFontName(const std::string& name) override;
  void SetFontSize(double points) override;
  void SetFontBold(bool on) override;
  void SetFontItalic(bool on) override;
  void SetFontUnderline(bool on) override;

 private:
  friend class Panel;
  friend class PanelCollection;
  void Relayout();
  void FitHeight();
  // The height the program gave the bar, while the bar is taller for its font.
  int heightBeforeGrowth_ = -1;
  int grownHeight_ = -1;
  std::vector<std::unique_ptr<Panel>> list_;
  PanelCollection panels_{*this};
  QTimer* clock_;
};

}  // namespace platform::commctl
