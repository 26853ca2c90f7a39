/*
 * Builds a status bar from a row of labels, one per panel, and keeps text, widths and bar height
 * in step with each panel's settings. Changes that can move panels go through Relayout, which
 * rebuilds the layout in the order of list_, creates missing labels and then settles the height
 * and the timer. Changes to one label's content go through Apply alone. While a panel shows the
 * time or date, a one-second timer runs RefreshClock, which rewrites just those labels.
 */
#include "platform/commctl/StatusBar.h"

#include <algorithm>
#include <cmath>

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QTimer>

#include "platform/text/Text.h"
#include "platform/ui/Units.h"

namespace platform::commctl {

using platform::ui::Raise;

using text::FromQString;
using text::ToQString;

// The label is also a child of the bar's widget, so Qt may have deleted it already; the QPointer
// is then null and the delete does nothing.
Panel::~Panel() { delete label_.data(); }

void Panel::SetText(const std::string& text) {
  text_ = text;
  Apply();
}
void Panel::SetStyle(int style) {
  style_ = style;
  Apply();
}
void Panel::SetAutoSize(int autoSize) {
  autoSize_ = autoSize;
  owner_->Relayout();
}
void Panel::SetAlignment(int alignment) {
  alignment_ = alignment;
  Apply();
}
void Panel::SetWidth(double twips) {
  width_ = twips < 0 ? 0 : twips;
  owner_->Relayout();
}
void Panel::SetToolTipText(const std::string& text) {
  toolTip_ = text;
  Apply();
}
void Panel::SetVisible(bool on) {
  visible_ = on;
  Apply();
}

// Positions are searched for, not stored, so inserting or removing a panel needs no renumbering.
// The result is 0 for a panel that is not in the list.
int Panel::Index() const {
  for (std::size_t i = 0; i < owner_->list_.size(); ++i)
    if (owner_->list_[i].get() == this) return int(i) + 1;
  return 0;
}

std::string Panel::ShownText() const {
  QLocale locale;
  switch (style_) {
    case sbrTime: return FromQString(locale.toString(QTime::currentTime(), QLocale::ShortFormat));
    case sbrDate: return FromQString(locale.toString(QDate::currentDate(), QLocale::ShortFormat));
    default: return text_;
  }
}

void Panel::Apply() {
  // There is no label before the first Relayout, nor after the widget has gone; the fields keep
  // the settings for when a label is made.
  if (!label_) return;
  label_->setText(ToQString(ShownText()));
  label_->setToolTip(ToQString(toolTip_));
  label_->setVisible(visible_);
  Qt::Alignment a = alignment_ == sbrCenter ? Qt::AlignHCenter : alignment_ == sbrRight ? Qt::AlignRight : Qt::AlignLeft;
  label_->setAlignment(a | Qt::AlignVCenter);
}

Panel& PanelCollection::Add(int index, const std::string& key, const std::string& text, int style) {
  auto& list = owner_.list_;
  if (index < 0 || index > int(list.size()) + 1) throw ControlError(kIndexOutOfBounds, "Index out of bounds");
  if (!key.empty() && Find(key)) throw ControlError(kKeyNotUnique, "Key is not unique in collection");
  std::unique_ptr<Panel> panel(new Panel(&owner_, key, text, style));
  Panel* raw = panel.get();
  // With three panels, index 2 inserts before the second, while 0 and 4 both append. The list
  // holds pointers, so the returned reference survives later insertions and ends when the panel is
  // removed.
  list.insert(index == 0 ? list.end() : list.begin() + (index - 1), std::move(panel));
  owner_.Relayout();
  return *raw;
}

int PanelCollection::Count() const { return int(owner_.list_.size()); }

Panel& PanelCollection::Item(int index) {
  if (index < 1 || index > Count()) throw ControlError(kIndexOutOfBounds, "Index out of bounds");
  return *owner_.list_[std::size_t(index - 1)];
}

Panel* PanelCollection::Find(const std::string& key) {
  // Several panels may have an empty key, so it never matches one.
  if (key.empty()) return nullptr;
  for (auto& p : owner_.list_)
    if (SameKey(p->key_, key)) return p.get();
  return nullptr;
}

Panel& PanelCollection::Item(const std::string& key) {
  if (Panel* p = Find(key)) return *p;
  throw ControlError(kElementNotFound, "Element not found: " + key);
}

void PanelCollection::Remove(int index) {
  if (index < 1 || index > Count()) throw ControlError(kIndexOutOfBounds, "Index out of bounds");
  // Erasing destroys the panel and with it the label, so Relayout sees only the panels that
  // remain.
  owner_.list_.erase(owner_.list_.begin() + (index - 1));
  owner_.Relayout();
}

void PanelCollection::Clear() {
  owner_.list_.clear();
  owner_.Relayout();
}

StatusBar::StatusBar(platform::ui::Container& container) : Control(container, new QWidget), clock_(new QTimer(Widget())) {
  auto* layout = new QHBoxLayout(Widget());
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(2);
  Widget()->resize(Widget()->width(), platform::ui::PixelsFromTwipsY(255));
  clock_->setInterval(1000);
  // The widget is the connection's context, so the handler is not called once the widget is
  // destroyed. Relayout starts the timer when a clock panel needs it.
  QObject::connect(clock_, &QTimer::timeout, Widget(), [this] { RefreshClock(); });
  SetAlign(platform::ui::vbAlignBottom);
}

StatusBar::~StatusBar() { list_.clear(); }

void StatusBar::RefreshClock() {
  for (auto& p : list_)
    if (p->style_ == sbrTime || p->style_ == sbrDate) p->Apply();
}

void StatusBar::SetFontName(const std::string& name) {
  // The base class sets the font first because Relayout measures text with the label's current
  // font.
  Control::SetFontName(name);
  Relayout();
}
void StatusBar::SetFontSize(double points) {
  Control::SetFontSize(points);
  Relayout();
}
void StatusBar::SetFontBold(bool on) {
  Control::SetFontBold(on);
  Relayout();
}
void StatusBar::SetFontItalic(bool on) {
  Control::SetFontItalic(on);
  Relayout();
}
void StatusBar::SetFontUnderline(bool on) {
  Control::SetFontUnderline(on);
  Relayout();
}

namespace {

// The width (pixels) a sunken panel needs to show `text` whole.
int PanelNeed(const QLabel* label, const QString& text) {
  QFontMetrics fm = label->fontMetrics();
  // A framed QLabel with no indent set insets its text by half the width of an "x". With 50 pixels
  // of text, a frame of 1 and an "x" of 7, the result is 50 + 2 + 3 + 1 = 56.
  int indent = label->frameWidth() ? fm.horizontalAdvance(QLatin1Char('x')) / 2 : 0;
  return fm.horizontalAdvance(text) + 2 * label->frameWidth() + indent + 1;
}

// The clock's text with every digit as wide as the widest: the panel keeps its width as the
// time goes on.
QString WidestClockText(QString text, const QFontMetrics& fm) {
  QChar widest = '0';
  for (char d = '1'; d <= '9'; ++d)
    if (fm.horizontalAdvance(QLatin1Char(d)) > fm.horizontalAdvance(widest)) widest = QLatin1Char(d);
  for (QChar& c : text)
    if (c.isDigit()) c = widest;
  return text;
}

}  // namespace

// Growth for a large font is undone when the font shrinks. If the height is 255 and 330 is needed,
// 255 is remembered and the bar becomes 330; when the need drops to 240, the height still equals
// grownHeight_, so 255 returns. A height set to 400 meanwhile no longer matches and becomes the
// new base.
void StatusBar::FitHeight() {
  QWidget* w = Widget();
  if (!w) return;
  auto* layout = w->layout();
  QMargins m = layout ? layout->contentsMargins() : QMargins();
  int frame = 0;
  for (auto& p : list_)
    if (p->label_) frame = std::max(frame, p->label_->frameWidth());
  int need = platform::ui::TwipsFromPixelsY(w->fontMetrics().height() + 2 * frame + m.top() + m.bottom());
  int now = Height();
  // The program's own height, unless the bar is still as tall as it was made for its font.
  int base = heightBeforeGrowth_ >= 0 && now == grownHeight_ ? heightBeforeGrowth_ : now;
  int want = std::max(base, need);
  heightBeforeGrowth_ = want != base ? base : -1;
  grownHeight_ = want != base ? want : -1;
  if (want != now) SetHeight(want);
}

// Panels are sunken labels in order; spring panels share what the fixed ones leave.
void StatusBar::Relayout() {
  QWidget* w = Widget();
  if (!w) return;
  // Deleting a layout item leaves its label alive, so labels are reused and only their order is
  // built anew.
  auto* layout = static_cast<QHBoxLayout*>(w->layout());
  while (QLayoutItem* item = layout->takeAt(0)) delete item;
  bool clock = false, spring = false;
  for (auto& p : list_) {
    if (!p->label_) {
      auto* label = new QLabel(w);
      label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
      label->setTextFormat(Qt::PlainText);
      p->label_ = label;
    }
    QLabel* label = p->label_;
    // Limits from an earlier pass are lifted first; otherwise a panel once given a fixed width
    // could not stretch as a spring.
    label->setMinimumWidth(0);
    label->setMaximumWidth(QWIDGETSIZE_MAX);
    int px = platform::ui::PixelsFromTwipsX(int(std::lround(p->width_)));
    // The clock shows its whole time or date in any font.
    if ((p->style_ == sbrTime || p->style_ == sbrDate) && px > 0)
      px = std::max(px, PanelNeed(label, WidestClockText(ToQString(p->ShownText()), label->fontMetrics())));
    if (p->autoSize_ == sbrSpring) {
      spring = true;
      label->setMinimumWidth(px);
      layout->addWidget(label, 1);
    } else if (p->autoSize_ == sbrContents) {
      label->setMinimumWidth(px);
      layout->addWidget(label, 0);
    } else {
      label->setFixedWidth(px);
      layout->addWidget(label, 0);
    }
    clock = clock || p->style_ == sbrTime || p->style_ == sbrDate;
    p->Apply();
  }
  // Without a spring panel, an empty stretch takes the spare width and the panels stay packed at
  // the start.
  if (!spring) layout->addStretch(1);
  FitHeight();
  // A running timer is left alone, since starting it again would restart its interval and delay
  // the next tick.
  if (clock && !clock_->isActive()) clock_->start();
  if (!clock) clock_->stop();
}

}  // namespace platform::commctl
