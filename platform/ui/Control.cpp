#include "platform/ui/Control.h"

#include <QPalette>

#include "platform/text/Text.h"
#include "platform/ui/Units.h"

namespace platform::ui {

Control::Control(QWidget* widget) : widget_(widget) {}

Control::~Control() {
  // The widget belongs to this control; a parent that went first has deleted it already.
  if (widget_) delete widget_.data();
}

void Control::SetWidget(QWidget* widget) { widget_ = widget; }

Control::TwipsGeometry Control::CurrentGeometry() const {
  QRect px = widget_ ? widget_->geometry() : QRect();
  if (geometry_.valid && geometry_.pixels == px) return geometry_;
  TwipsGeometry g;
  g.left = TwipsFromPixelsX(px.x());
  g.top = TwipsFromPixelsY(px.y());
  g.width = TwipsFromPixelsX(px.width());
  g.height = TwipsFromPixelsY(px.height());
  g.pixels = px;
  g.valid = true;
  geometry_ = g;
  return g;
}

void Control::ApplyGeometry(const TwipsGeometry& wanted) {
  TwipsGeometry g = wanted;
  if (g.width < 0) g.width = 0;
  if (g.height < 0) g.height = 0;
  QRect px(PixelsFromTwipsX(g.left), PixelsFromTwipsY(g.top), PixelsFromTwipsX(g.width), PixelsFromTwipsY(g.height));
  if (widget_) {
    widget_->setGeometry(px);
    px = widget_->geometry();  // the widget may refuse a size (minimums)
  }
  g.pixels = px;
  g.valid = true;
  geometry_ = g;
}

int Control::Left() const { return CurrentGeometry().left; }
int Control::Top() const { return CurrentGeometry().top; }
int Control::Width() const { return CurrentGeometry().width; }
int Control::Height() const { return CurrentGeometry().height; }

void Control::SetLeft(int twips) { auto g = CurrentGeometry(); g.left = twips; ApplyGeometry(g); }
void Control::SetTop(int twips) { auto g = CurrentGeometry(); g.top = twips; ApplyGeometry(g); }
void Control::SetWidth(int twips) { auto g = CurrentGeometry(); g.width = twips; ApplyGeometry(g); }
void Control::SetHeight(int twips) { auto g = CurrentGeometry(); g.height = twips; ApplyGeometry(g); }
void Control::Move(int left, int top, int width, int height) {
  TwipsGeometry g;
  g.left = left;
  g.top = top;
  g.width = width;
  g.height = height;
  ApplyGeometry(g);
}

bool Control::Enabled() const { return widget_ && widget_->isEnabled(); }
void Control::SetEnabled(bool enabled) { if (widget_) widget_->setEnabled(enabled); }
bool Control::Visible() const { return widget_ && !widget_->isHidden(); }
void Control::SetVisible(bool visible) { if (widget_) widget_->setVisible(visible); }

std::string Control::ToolTipText() const { return widget_ ? text::FromQString(widget_->toolTip()) : std::string(); }
void Control::SetToolTipText(const std::string& t) { if (widget_) widget_->setToolTip(text::ToQString(t)); }

long Control::ForeColor() const {
  if (foreColor_ >= 0 || !widget_) return foreColor_ < 0 ? 0 : foreColor_;
  return ValueFromQColor(widget_->palette().color(widget_->foregroundRole()));
}
void Control::SetForeColor(long colour) {
  foreColor_ = colour;
  if (!widget_) return;
  QPalette p = widget_->palette();
  QColor c = QColorFromValue(colour);
  p.setColor(QPalette::WindowText, c);
  p.setColor(QPalette::Text, c);
  p.setColor(QPalette::ButtonText, c);
  widget_->setPalette(p);
}
long Control::BackColor() const {
  if (backColor_ >= 0 || !widget_) return backColor_ < 0 ? 0xFFFFFF : backColor_;
  return ValueFromQColor(widget_->palette().color(widget_->backgroundRole()));
}
void Control::SetBackColor(long colour) {
  backColor_ = colour;
  if (!widget_) return;
  QPalette p = widget_->palette();
  QColor c = QColorFromValue(colour);
  p.setColor(QPalette::Window, c);
  p.setColor(QPalette::Base, c);
  p.setColor(QPalette::Button, c);
  widget_->setPalette(p);
  widget_->setAutoFillBackground(true);
}

std::string Control::FontName() const { return widget_ ? text::FromQString(widget_->font().family()) : std::string(); }
void Control::SetFontName(const std::string& name) {
  if (!widget_) return;
  QFont f = widget_->font();
  f.setFamily(text::ToQString(name));
  widget_->setFont(f);
}
double Control::FontSize() const { return widget_ ? widget_->font().pointSizeF() : 0.0; }
void Control::SetFontSize(double points) {
  if (!widget_ || points <= 0) return;
  QFont f = widget_->font();
  f.setPointSizeF(points);
  widget_->setFont(f);
}
bool Control::FontBold() const { return widget_ && widget_->font().bold(); }
void Control::SetFontBold(bool on) { if (widget_) { QFont f = widget_->font(); f.setBold(on); widget_->setFont(f); } }
bool Control::FontItalic() const { return widget_ && widget_->font().italic(); }
void Control::SetFontItalic(bool on) { if (widget_) { QFont f = widget_->font(); f.setItalic(on); widget_->setFont(f); } }
bool Control::FontUnderline() const { return widget_ && widget_->font().underline(); }
void Control::SetFontUnderline(bool on) { if (widget_) { QFont f = widget_->font(); f.setUnderline(on); widget_->setFont(f); } }

void Control::SetFocus() { if (widget_) widget_->setFocus(Qt::OtherFocusReason); }
bool Control::HasFocus() const { return widget_ && widget_->hasFocus(); }

}  // namespace platform::ui
