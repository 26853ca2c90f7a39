#include "platform/ui/Layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QWidget>

#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/Units.h"

namespace platform::ui::detail {

// A caption as a button shows it: "&x" is x, "&&" is "&".
QString Shown(const QString& caption) {
  QString out;
  out.reserve(caption.size());
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      if (i + 1 < caption.size() && caption[i + 1] == '&') {
        out.append('&');
        ++i;
      }
      continue;
    }
    out.append(caption[i]);
  }
  return out;
}

namespace {

constexpr int kFar = std::numeric_limits<int>::max() / 4;
constexpr int kBigPixels = 1 << 20;
// Controls that overlap their neighbour by this much (twips) still count as lying before it.
constexpr int kOverlapTwips = 30;
// The space (twips) between a widened control and its neighbour.
constexpr int kKeptGapTwips = 60;
// The most margin (twips) kept at the right and bottom of what a window or frame holds; when the
// design gives none, the left or top margin is kept instead, up to this.
constexpr int kMarginTwips = 120;

Control* OwnControl(const QWidget* w) {
  Control* c = Control::FromWidget(w);
  return c && c->Widget() == w ? c : nullptr;
}

int Advance(const QFontMetricsF& fm, const QString& text) { return int(std::ceil(fm.horizontalAdvance(text))); }

// The room a label lays its text out in, as the label computes it.
QRect LabelTextRect(const QLabel* l) {
  QRect r = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
  int indent = l->indent();
  if (indent < 0 && l->frameWidth()) indent = l->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - l->margin();
  if (indent > 0) {
    Qt::Alignment a = l->alignment();
    if (a & Qt::AlignLeft) r.setLeft(r.left() + indent);
    if (a & Qt::AlignRight) r.setRight(r.right() - indent);
    if (a & Qt::AlignTop) r.setTop(r.top() + indent);
    if (a & Qt::AlignBottom) r.setBottom(r.bottom() - indent);
  }
  return r;
}

// Whether a label's design gives its text more than one line (it wraps) or a single line.
bool LabelWraps(const QLabel* l) { return LabelTextRect(l).height() >= 2 * l->fontMetrics().lineSpacing(); }

// Size (pixels) a label needs for `text`: the whole text on its lines, or, for a label that
// wraps, its longest word across and the wrapped text at `widthPx` down.
QSize LabelNeed(const QLabel* l, bool wraps, int widthPx, const QString& text) {
  QRect room = LabelTextRect(l);
  int extraW = l->width() - room.width();
  int extraH = l->height() - room.height();
  QFontMetrics fm = l->fontMetrics();
  QFontMetricsF fmf(l->font());
  int align = int(l->alignment());
  if (wraps) {
    int longest = 0;
    for (const QString& word : text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
      longest = std::max(longest, Advance(fmf, word));
    // Laid out, a word may take a pixel more than its advance.
    for (int more = 0; more < 4; ++more) {
      if (fm.boundingRect(QRect(0, 0, longest, kBigPixels), align | Qt::TextWordWrap, text).width() <= longest) break;
      ++longest;
    }
    int roomW = std::max(1, std::max(widthPx - extraW, longest));
    int h = fm.boundingRect(QRect(0, 0, roomW, kBigPixels), align | Qt::TextWordWrap, text).height();
    return QSize(longest + extraW, h + extraH);
  }
  int oneLine = fm.boundingRect(QRect(0, 0, kBigPixels, kBigPixels), align, text).height();
  int w = 0;
  for (const QString& line : text.split('\n')) w = std::max(w, Advance(fmf, line));
  // The label wraps at word ends: make sure the text stays on its lines at that width.
  for (int more = 0; more < 4; ++more) {
    QRect r = fm.boundingRect(QRect(0, 0, w, kBigPixels), align | Qt::TextWordWrap, text);
    if (r.height() <= oneLine && r.width() <= w) break;
    ++w;
  }
  return QSize(w + extraW, oneLine + extraH);
}

int PushButtonPadding(const QPushButton* b) {
  QStyleOptionButton opt;
  opt.initFrom(b);
  if (b->isDefault()) opt.features |= QStyleOptionButton::DefaultButton;
  if (b->autoDefault()) opt.features |= QStyleOptionButton::AutoDefaultButton;
  const int wide = 1000;
  QSize s = b->style()->sizeFromContents(QStyle::CT_PushButton, &opt, QSize(wide, b->fontMetrics().height()), b);
  return s.width() - wide;
}

// The height (pixels) a single-line text box or a combo box needs for a line of its font: the
// design gives the height of an older, smaller font. 0 for any other control. A line edit (also
// the one inside an editable combo box) keeps a pixel free above and below its text and clips
// the text there.
int BoxHeightNeed(const QWidget* w) {
  constexpr int kLineEditMargin = 1;
  int room = 0;
  if (auto* e = qobject_cast<const QLineEdit*>(w)) {
    if (qobject_cast<const QComboBox*>(e->parentWidget())) return 0;
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.rect = e->rect();
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    QMargins m = e->textMargins();
    room = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e).height() - m.top() - m.bottom() -
           2 * kLineEditMargin;
  } else if (auto* c = qobject_cast<const QComboBox*>(w)) {
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.rect = c->rect();
    opt.editable = c->isEditable();
    opt.frame = c->hasFrame();
    room = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c).height();
    if (c->isEditable()) room -= 2 * kLineEditMargin;
  } else {
    return 0;
  }
  return w->height() - room + w->fontMetrics().height();
}

// The width (twips) a single-line text box made for a few characters (a size, a count) needs to
// show its design text whole; a longer text scrolls in its box. 0 for any other control.
int LineEditWidthNeed(const QWidget* w, const QString& text) {
  constexpr int kLineEditMargin = 2;
  constexpr int kShortText = 5;
  auto* e = qobject_cast<const QLineEdit*>(w);
  if (!e || text.isEmpty() || text.size() > kShortText || qobject_cast<const QComboBox*>(e->parentWidget())) return 0;
  QStyleOptionFrame opt;
  opt.initFrom(e);
  opt.rect = e->rect();
  opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
  QMargins m = e->textMargins();
  const int room = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e).width() - m.left() - m.right();
  const int frame = e->width() - room;
  return TwipsFromPixelsX(Advance(QFontMetricsF(e->font()), text) + frame + 2 * kLineEditMargin);
}

}  // namespace

int ComboWidthNeed(const QComboBox* c, const QString& text) {
  QStyleOptionComboBox opt;
  opt.initFrom(c);
  opt.editable = c->isEditable();
  opt.frame = c->hasFrame();
  QFontMetrics fm = c->fontMetrics();
  QSize content(fm.horizontalAdvance(text), fm.height());
  return c->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, content, c).width();
}

namespace {

// The width (pixels) a drop-down list box needs for its longest entry: its text cannot scroll.
// 0 for any other control.
int ComboEntriesNeed(const QWidget* w) {
  auto* c = qobject_cast<const QComboBox*>(w);
  if (!c || c->isEditable() || c->count() == 0) return 0;
  int need = 0;
  for (int i = 0; i < c->count(); ++i) need = std::max(need, ComboWidthNeed(c, c->itemText(i)));
  return need;
}

// Size (pixels) a check box or option button needs for `text`, as its size hint counts it.
QSize IndicatorButtonNeed(const QAbstractButton* b, const QString& text) {
  if (text == b->text()) return b->sizeHint();
  QStyleOptionButton opt;
  opt.initFrom(b);
  opt.text = text;
  opt.icon = b->icon();
  opt.iconSize = b->iconSize();
  QSize sz = b->style()->itemTextRect(b->fontMetrics(), QRect(), Qt::TextShowMnemonic, false, text).size();
  if (!opt.icon.isNull()) sz = QSize(sz.width() + opt.iconSize.width() + 4, std::max(sz.height(), opt.iconSize.height()));
  bool radio = qobject_cast<const QRadioButton*>(b) != nullptr;
  return b->style()->sizeFromContents(radio ? QStyle::CT_RadioButton : QStyle::CT_CheckBox, &opt, sz, b);
}

// Width (pixels) a frame needs for the title `title`: its own minimum for the title it has,
// by the difference in the title's advance for another.
int FrameTitleNeed(const QGroupBox* g, const QString& title) {
  int now = g->minimumSizeHint().width();
  if (title == g->title()) return now;
  QFontMetrics fm = g->fontMetrics();
  return now - fm.horizontalAdvance(g->title()) + fm.horizontalAdvance(title);
}

struct Box;

struct Item {
  Control* control = nullptr;
  Line* line = nullptr;
  QWidget* widget = nullptr;
  Box* box = nullptr;     // the controls inside, for a frame or a picture box
  bool shown = false;     // the control's own visibility
  int placed = 0;         // the parts of its geometry the form's Resize handler sets
  bool active = false;    // moves with the layout (false: parked outside its container while hidden)
  bool counts = false;    // its container holds it whole
  bool page = false;      // a hidden frame or picture box with controls in it (a tab's page)
  bool label = false;     // a label (not sized to its caption)
  bool wraps = false;     // ... whose design gives it several lines
  bool autoSized = false; // a label sized to a caption set after its design
  QString design;         // the caption the control was designed with
};

struct Geometry {
  int l = 0, t = 0, w = 0, h = 0;
  int r() const { return l + w; }
  int b() const { return t + h; }
};

struct Box {
  Control* owner = nullptr;  // nullptr for the form's client area
  Form* form = nullptr;
  std::vector<Item> items;
  int marginR = 0, marginB = 0;
};

Geometry Get(const Item& i) {
  if (i.line) {
    Line* n = i.line;
    return {std::min(n->X1(), n->X2()), std::min(n->Y1(), n->Y2()), std::abs(n->X2() - n->X1()),
            std::abs(n->Y2() - n->Y1())};
  }
  Control* c = i.control;
  return {c->Left(), c->Top(), c->Width(), c->Height()};
}

void Set(const Item& i, const Geometry& g) {
  if (i.line) return;
  Control* c = i.control;
  if (c->Left() == g.l && c->Top() == g.t && c->Width() == g.w && c->Height() == g.h) return;
  c->Move(g.l, g.t, g.w, g.h);
}

// Opens a strip `d` twips wide at x = `s` (across when `across`, else down): what lies beyond
// (or starts just before it) moves on, what the strip cuts through grows. What the Resize handler
// sets of a control stays. Notes in `placedMoved` when a control the handler places changed.
void OpenStrip(const Item& o, bool across, int s, int d, bool& placedMoved) {
  if (o.line) {
    Line* n = o.line;
    int x1 = n->X1(), y1 = n->Y1(), x2 = n->X2(), y2 = n->Y2();
    if (across) {
      if (x1 >= s) x1 += d;
      if (x2 >= s) x2 += d;
    } else {
      if (y1 >= s) y1 += d;
      if (y2 >= s) y2 += d;
    }
    n->SetPoints(x1, y1, x2, y2);
    return;
  }
  Geometry g = Get(o);
  int& pos = across ? g.l : g.t;
  int& size = across ? g.w : g.h;
  int posPart = across ? kSetLeft : kSetTop, sizePart = across ? kSetWidth : kSetHeight;
  if (pos > s - kOverlapTwips) {
    if (o.placed & posPart) return;
    pos += d;
  } else if (pos + size > s) {
    if (o.placed & sizePart) return;
    size += d;
  } else {
    return;
  }
  if (o.placed) placedMoved = true;
  Set(o, g);
}

// What a control needs (twips) across or down for its caption, and for a container, for what
// it holds.
int Need(const Item& i, bool across);

int CaptionNeed(const Item& i, bool across) {
  QWidget* w = i.widget;
  if (!w || i.line) return 0;
  if (across)
    if (int px = ComboEntriesNeed(w)) return TwipsFromPixelsX(px);
  if (int px = BoxHeightNeed(w)) return across ? LineEditWidthNeed(w, i.design) : TwipsFromPixelsY(px);
  // Measured by the design caption: what the program sets later is shown within that room.
  const QString& text = i.design;
  if (i.label) {
    // One that the program fills needs a line of its font down.
    auto* l = static_cast<QLabel*>(w);
    if (text.isEmpty() && across) return 0;
    QSize s = LabelNeed(l, i.wraps, l->width(), text.isEmpty() ? QStringLiteral(" ") : text);
    return across ? TwipsFromPixelsX(s.width()) : TwipsFromPixelsY(s.height());
  }
  if (text.isEmpty()) return 0;
  if (qobject_cast<QToolButton*>(w)) return 0;
  if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
    auto* b = static_cast<QAbstractButton*>(w);
    return across ? TwipsFromPixelsX(IndicatorButtonNeed(b, text).width()) : TwipsFromPixelsY(b->fontMetrics().height());
  }
  if (auto* b = qobject_cast<QPushButton*>(w)) {
    if (!across) return TwipsFromPixelsY(b->fontMetrics().height());
    int px = Advance(QFontMetricsF(b->font()), Shown(text)) + PushButtonPadding(b);
    if (!b->icon().isNull()) px += b->iconSize().width() + 4;
    return TwipsFromPixelsX(px);
  }
  if (auto* g = qobject_cast<QGroupBox*>(w)) return across ? TwipsFromPixelsX(FrameTitleNeed(g, text)) : 0;
  return 0;
}

// How far (twips) an item needs its container to reach: a single-line label only as far as its
// text, since the rest of it is empty.
int Reach(const Item& i, bool across) {
  Geometry g = Get(i);
  // A line covers the pixel of its last point too.
  if (i.line) return across ? g.r() + TwipsPerPixelX() : g.b() + TwipsPerPixelY();
  if (i.label && !i.wraps) {
    int need = CaptionNeed(i, across);
    return across ? g.l + std::min(g.w, need) : g.t + std::min(g.h, need);
  }
  if (i.autoSized) {
    // It grew for its caption itself; the window holds it as its design caption sizes it.
    auto* l = static_cast<QLabel*>(i.widget);
    bool wraps = l->wordWrap();
    QSize s = i.design.isEmpty() ? QSize() : LabelNeed(l, wraps, l->width(), i.design);
    if (across) return wraps ? g.r() : g.l + std::min(g.w, TwipsFromPixelsX(s.width()));
    return g.t + std::min(g.h, TwipsFromPixelsY(s.height()));
  }
  return across ? g.r() : g.b();
}

// The size (twips) of the inside of a box as it is now.
QSize AreaOf(const Box& box) {
  if (box.owner) return QSize(box.owner->Width(), box.owner->Height());
  return box.form ? QSize(box.form->ScaleWidth(), box.form->ScaleHeight()) : QSize();
}

// A label that ends past its container's edge yet shows its whole caption when cut there.
bool FitsCut(const Item& i, const QSize& area) {
  if (!i.label) return false;
  Geometry g = Get(i);
  if (g.r() <= area.width() && g.b() <= area.height()) return false;
  int w = std::min(g.r(), area.width()) - g.l, h = std::min(g.b(), area.height()) - g.t;
  if (w <= 0 || h <= 0) return false;
  int wPx = PixelsFromTwipsX(w), hPx = PixelsFromTwipsY(h);
  QSize need = LabelNeed(static_cast<QLabel*>(i.widget), i.wraps, wPx, i.design);
  return need.width() <= wPx && need.height() <= hPx;
}

int ContentNeed(const Box& box, bool across) {
  QSize area = AreaOf(box);
  int reach = 0;
  bool any = false;
  for (const Item& c : box.items) {
    if (!c.counts || FitsCut(c, area)) continue;
    reach = std::max(reach, Reach(c, across));
    any = true;
  }
  if (!any) return 0;
  return reach + (across ? box.marginR : box.marginB);
}

int Need(const Item& i, bool across) {
  int need = CaptionNeed(i, across);
  if (i.box) need = std::max(need, ContentNeed(*i.box, across));
  return need;
}

// Widens (across) or heightens each control whose caption or content needs it, opening a strip
// where a neighbour is in the way. Notes in `placedChanged` when a control the Resize handler
// places was moved or widened.
void Spread(Box& box, bool across, bool& placedChanged) {
  const int posPart = across ? kSetLeft : kSetTop, sizePart = across ? kSetWidth : kSetHeight;
  for (int pass = 0; pass < 64; ++pass) {
    bool changed = false;
    std::vector<Item*> order;
    // Hidden controls get their room when they are shown (many hold data and are never shown);
    // a hidden frame or picture box (a tab's page) gets it now, so that showing it later does
    // not change the window.
    for (Item& i : box.items)
      if (i.active && (i.shown || i.page) && !i.line && !(i.placed & sizePart)) order.push_back(&i);
    std::stable_sort(order.begin(), order.end(), [&](const Item* a, const Item* b) {
      Geometry ga = Get(*a), gb = Get(*b);
      return across ? std::pair(ga.l, ga.t) < std::pair(gb.l, gb.t) : std::pair(ga.t, ga.l) < std::pair(gb.t, gb.l);
    });
    for (Item* ip : order) {
      Item& i = *ip;
      Geometry g = Get(i);
      int size = across ? g.w : g.h;
      int need = Need(i, across);
      if (need <= size) continue;
      changed = true;
      if (i.placed) placedChanged = true;
      if (i.placed & posPart) {
        // Where it goes is the Resize handler's: it grows in place, and the handler places it
        // again for its new size.
        (across ? g.w : g.h) = need;
        Set(i, g);
        continue;
      }
      int start = across ? g.l : g.t, end = across ? g.r() : g.b();
      int edge = kFar;
      for (const Item& o : box.items) {
        if (&o == &i || !o.active) continue;
        Geometry og = Get(o);
        bool beside = across ? (og.t < g.b() && og.b() > g.t) || (og.h == 0 && og.t >= g.t && og.t < g.b())
                             : (og.l < g.r() && og.r() > g.l) || (og.w == 0 && og.l >= g.l && og.l < g.r());
        int ostart = across ? og.l : og.t;
        if (beside && ostart > start && ostart >= end - kOverlapTwips) edge = std::min(edge, ostart);
      }
      // A widened caption keeps a little space before its neighbour across; down, what lies
      // below keeps the space it had, up to as much.
      int keep = edge == kFar ? 0 : across ? kKeptGapTwips : std::min(std::max(0, edge - end), kKeptGapTwips);
      int newEnd = start + need;
      // What holds the control (a tab strip under its pages, a shape around a group) keeps its
      // margin around it.
      struct Holder {
        const Item* item;
        int margin;
      };
      std::vector<Holder> holders;
      for (const Item& o : box.items) {
        if (&o == &i || !o.active || o.line || (o.placed & sizePart)) continue;
        Geometry og = Get(o);
        int ostart = across ? og.l : og.t, oend = across ? og.r() : og.b();
        bool overlaps = across ? og.t < g.b() && og.b() > g.t : og.l < g.r() && og.r() > g.l;
        if (overlaps && ostart <= start && oend >= end && oend - ostart > end - start)
          holders.push_back({&o, std::min(oend - end, kMarginTwips)});
      }
      if (edge != kFar && newEnd + keep > edge) {
        int d = newEnd + keep - edge;
        for (const Item& o : box.items)
          if (&o != &i && o.active) OpenStrip(o, across, edge, d, placedChanged);
      }
      for (const Holder& h : holders) {
        Geometry og = Get(*h.item);
        int oend = across ? og.r() : og.b();
        int d = newEnd + h.margin - oend;
        if (d <= 0) continue;
        for (const Item& o : box.items)
          if (&o != &i && &o != h.item && o.active) OpenStrip(o, across, oend, d, placedChanged);
        (across ? og.w : og.h) += d;
        if (h.item->placed) placedChanged = true;
        Set(*h.item, og);
      }
      g = Get(i);
      (across ? g.w : g.h) = need;
      Set(i, g);
    }
    if (!changed) break;
  }
}

std::unique_ptr<Box> Gather(QWidget* area, Control* owner, int areaW, int areaH, const std::vector<Placed>& placed,
                            std::vector<std::unique_ptr<Box>>& all) {
  auto box = std::make_unique<Box>();
  box->owner = owner;
  int maxR = 0, maxB = 0, minL = kFar, minT = kFar;
  bool any = false;
  for (QObject* o : area->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->isWindow()) continue;
    Control* c = OwnControl(w);
    if (!c || c->Align() != vbAlignNone) continue;
    w->ensurePolished();
    Item i;
    i.control = c;
    i.widget = w;
    i.line = dynamic_cast<Line*>(c);
    Geometry g = Get(i);
    bool shown = !w->isHidden();
    bool inside = g.l >= 0 && g.t >= 0 && g.l < areaW && g.t < areaH;
    for (const Placed& p : placed)
      if (p.widget == w) i.placed |= p.parts;
    // Hidden controls move with the layout (unless parked outside); the window holds them when
    // they are shown, and a hidden page (a frame or picture box) now. The window is not grown
    // for what the Resize handler places.
    i.shown = shown;
    i.active = shown || inside;
    auto* inner = dynamic_cast<Container*>(c);
    i.design = c->DesignCaption();
    auto* label = dynamic_cast<Label*>(c);
    if (label && qobject_cast<QLabel*>(w)) {
      const QString now = static_cast<QLabel*>(w)->text();
      i.label = !label->AutoSize() && !(i.design.isEmpty() && now.isEmpty());
      i.autoSized = label->AutoSize() && now != i.design;
    }
    if (i.label) i.wraps = LabelWraps(static_cast<QLabel*>(w));
    if (inner && !i.line && inner->ContainerWidget()) {
      auto child = Gather(inner->ContainerWidget(), c, g.w, g.h, placed, all);
      i.box = child.get();
      all.push_back(std::move(child));
      i.page = !shown && inside && std::any_of(i.box->items.begin(), i.box->items.end(),
                                               [](const Item& in) { return in.shown; });
    }
    i.counts = (shown || i.page) && !i.placed && (i.line || (g.w > 0 && g.h > 0));
    if (i.counts) {
      maxR = std::max(maxR, Reach(i, true));
      maxB = std::max(maxB, Reach(i, false));
      minL = std::min(minL, g.l);
      minT = std::min(minT, g.t);
      any = true;
    }
    box->items.push_back(i);
  }
  if (any) {
    // At most a usual margin: a window the user made larger than its design must not grow by
    // its extra room each time it opens.
    box->marginR = std::clamp(areaW - maxR >= 0 ? areaW - maxR : minL, 0, kMarginTwips);
    box->marginB = std::clamp(areaH - maxB >= 0 ? areaH - maxB : minT, 0, kMarginTwips);
  }
  return box;
}

// Moves what a titled frame holds below its title, keeping the controls' places relative to
// each other; the frame then grows for it.
void ClearTitle(Box& box, bool& placedChanged) {
  auto* g = box.owner ? qobject_cast<QGroupBox*>(box.owner->Widget()) : nullptr;
  if (!g || g->title().isEmpty()) return;
  // The style gives the contents their room below the title.
  const int below = TwipsFromPixelsY(g->contentsRect().top());
  int top = kFar;
  for (const Item& i : box.items)
    if (i.active && i.shown && !(i.placed & kSetTop)) top = std::min(top, Get(i).t);
  if (top == kFar || top >= below) return;
  for (const Item& o : box.items)
    if (o.active) OpenStrip(o, false, top, below - top, placedChanged);
}

void Fit(Box& box, bool& placedChanged) {
  ClearTitle(box, placedChanged);
  for (Item& i : box.items)
    if (i.box) Fit(*i.box, placedChanged);
  Spread(box, true, placedChanged);
  Spread(box, false, placedChanged);
}

// Shows a control that ends past its container's right or bottom edge cut at the edge (and one
// cut before that now fits, whole).
void ShowCutAtEdge(Control* c) {
  QWidget* w = c->Widget();
  QWidget* parent = w ? w->parentWidget() : nullptr;
  if (!parent || c->Align() != vbAlignNone || dynamic_cast<Line*>(c)) return;
  QRect whole(PixelsFromTwipsX(c->Left()), PixelsFromTwipsY(c->Top()), PixelsFromTwipsX(c->Width()),
              PixelsFromTwipsY(c->Height()));
  if (whole.x() < 0 || whole.y() < 0 || whole.x() >= parent->width() || whole.y() >= parent->height()) return;
  QRect shown(whole.topLeft(), QSize(std::min(whole.width(), parent->width() - whole.x()),
                                     std::min(whole.height(), parent->height() - whole.y())));
  if (w->geometry() != shown) c->ShowCut(shown);
}

// A label that ends past its container's edge while its caption fits inside is shown cut at the
// edge: the part beyond holds nothing.
void CutLabels(const Box& box) {
  QSize area = AreaOf(box);
  for (const Item& i : box.items) {
    if (i.box) CutLabels(*i.box);
    if (i.active && FitsCut(i, area)) ShowCutAtEdge(i.control);
  }
}

void CutPlaced(const std::vector<Placed>& placed) {
  for (const Placed& p : placed)
    if (Control* c = p.widget ? OwnControl(p.widget) : nullptr) ShowCutAtEdge(c);
}

}  // namespace

bool FitLayout(Form& form, const std::vector<Placed>& placed, Growth across, Growth down) {
  QWidget* client = form.ContainerWidget();
  if (!client) return false;
  std::vector<std::unique_ptr<Box>> all;
  auto gather = [&] {
    all.clear();
    auto box = Gather(client, nullptr, form.ScaleWidth(), form.ScaleHeight(), placed, all);
    box->form = &form;
    return box;
  };
  std::unique_ptr<Box> root = gather();
  const int beforeW = ContentNeed(*root, true), beforeH = ContentNeed(*root, false);
  bool placedChanged = false;
  Fit(*root, placedChanged);
  if (form.WindowState() == vbNormal) {
    const int addedW = ContentNeed(*root, true) - beforeW, addedH = ContentNeed(*root, false) - beforeH;
    // Growing runs the Resize handler, which may place more controls; and the menu bar may take
    // another height at another width: measure again after growing.
    bool grown = false;
    auto regather = [&] {
      int keepR = root->marginR, keepB = root->marginB;
      root = gather();
      root->marginR = keepR;
      root->marginB = keepB;
      grown = false;
    };
    for (int round = 0; round < 3; ++round) {
      if (grown) regather();
      int moreW = ContentNeed(*root, true) - form.ScaleWidth();
      int moreH = ContentNeed(*root, false) - form.ScaleHeight();
      if (across != Growth::Whole) moreW = across == Growth::None ? 0 : std::min(moreW, addedW);
      if (down != Growth::Whole) moreH = down == Growth::None ? 0 : std::min(moreH, addedH);
      // In whole pixels.
      int tx = TwipsPerPixelX(), ty = TwipsPerPixelY();
      moreW = std::max(0, moreW + tx - 1) / tx * tx;
      moreH = std::max(0, moreH + ty - 1) / ty * ty;
      // Never past the screen's available area (a window already larger stays so).
      if (QScreen* screen = form.Window()->screen()) {
        QRect room = screen->availableGeometry();
        moreW = std::min(moreW, std::max(0, TwipsFromPixelsX(room.width()) - form.Width()) / tx * tx);
        moreH = std::min(moreH, std::max(0, TwipsFromPixelsY(room.height()) - form.Height()) / ty * ty);
      }
      if (moreW == 0 && moreH == 0) break;
      form.Move(form.Left(), form.Top(), form.Width() + moreW, form.Height() + moreH);
      grown = true;
      if (across != Growth::Whole && down != Growth::Whole) break;
    }
    if (grown) regather();
  }
  CutLabels(*root);
  CutPlaced(placed);
  return placedChanged;
}

namespace {
std::vector<GeometryWrites*>& OpenRecorders() {
  static std::vector<GeometryWrites*> open;
  return open;
}
}  // namespace

GeometryWrites::GeometryWrites() { OpenRecorders().push_back(this); }

GeometryWrites::~GeometryWrites() {
  auto& open = OpenRecorders();
  open.erase(std::remove(open.begin(), open.end(), this), open.end());
}

namespace {
void Add(std::vector<Placed>& list, QWidget* widget, int parts) {
  for (Placed& p : list) {
    if (p.widget == widget) {
      p.parts |= parts;
      return;
    }
  }
  list.push_back({widget, parts});
}
}  // namespace

void GeometryWrites::Note(QWidget* widget, int parts) {
  if (!widget) return;
  for (GeometryWrites* r : OpenRecorders()) Add(r->writes_, widget, parts);
}

void KeepPlacedControls(const GeometryWrites& writes, std::vector<Placed>& placed) {
  placed.erase(std::remove_if(placed.begin(), placed.end(), [](const Placed& p) { return p.widget.isNull(); }),
               placed.end());
  for (const Placed& p : writes.Writes()) {
    Control* c = p.widget ? OwnControl(p.widget) : nullptr;
    if (!c) continue;
    Add(placed, p.widget, p.parts);
    // Shown cut at the edge; the program reads back what it set.
    ShowCutAtEdge(c);
  }
}

}  // namespace platform::ui::detail
