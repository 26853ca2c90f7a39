#pragma once
// Base of every control: a thin object over one Qt widget that speaks the platform's names and
// units. Properties read as P() and are set with SetP(value); events are public Event<...>
// members that the owning form assigns (cmdOK.Click = [this] { cmdOK_Click(); }).
#include <functional>
#include <string>

#include <QPointer>
#include <QWidget>

namespace platform::ui {

template <class... Args>
using Event = std::function<void(Args...)>;

// Raise an event if a handler is assigned.
template <class... Params, class... Args>
void Raise(const Event<Params...>& event, Args&&... args) {
  if (event) event(std::forward<Args>(args)...);
}

class Control {
 public:
  explicit Control(QWidget* widget = nullptr);
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  QWidget* Widget() const { return widget_; }

  std::string Name;  // the control's name, as the form declares it
  int Index = -1;    // position in a control array, -1 when not in one
  std::string Tag;

  // Geometry in twips relative to the container. What was set reads back exactly as long as
  // the widget has not been moved or resized by other means since.
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void SetLeft(int twips);
  void SetTop(int twips);
  void SetWidth(int twips);
  void SetHeight(int twips);
  void Move(int left, int top, int width, int height);

  bool Enabled() const;
  virtual void SetEnabled(bool enabled);
  // The control's own flag (true for a control on a hidden form unless hidden itself).
  bool Visible() const;
  virtual void SetVisible(bool visible);
  std::string ToolTipText() const;
  void SetToolTipText(const std::string& text);

  long ForeColor() const;
  virtual void SetForeColor(long colour);
  long BackColor() const;
  virtual void SetBackColor(long colour);

  std::string FontName() const;
  virtual void SetFontName(const std::string& name);
  double FontSize() const;
  virtual void SetFontSize(double points);
  bool FontBold() const;
  virtual void SetFontBold(bool on);
  bool FontItalic() const;
  virtual void SetFontItalic(bool on);
  bool FontUnderline() const;
  virtual void SetFontUnderline(bool on);

  void SetFocus();
  bool HasFocus() const;

 protected:
  // Controls whose widget is made after the base is constructed install it here.
  void SetWidget(QWidget* widget);

 private:
  struct TwipsGeometry {
    int left = 0, top = 0, width = 0, height = 0;
    QRect pixels;  // the widget geometry these twips were set for
    bool valid = false;
  };
  TwipsGeometry CurrentGeometry() const;
  void ApplyGeometry(const TwipsGeometry& g);

  QPointer<QWidget> widget_;
  mutable TwipsGeometry geometry_;
  long foreColor_ = -1;
  long backColor_ = -1;
};

}  // namespace platform::ui
