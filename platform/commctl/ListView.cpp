/*
 * Shows a collection of items and column headings as a flat table in a Qt tree view. ListView owns
 * the items and columns; the model reads them directly, the delegate draws them, and the widget
 * passes paint, press and key events back to the list. Rows appended to a visible list are stored
 * at once but told to the view in batches, so announced_ can lag behind items_, and code that
 * needs a model index for a row calls AnnounceRows first. Between BeginUpdate and EndUpdate the
 * view is told nothing and then learns the rows in one reset. Scroll requests can be queued, and a
 * mouse press is matched against the geometry remembered from the last paint.
 */
#include "platform/commctl/ListView.h"

#include <algorithm>
#include <cmath>

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QHeaderView>
#include <QStaticText>
#include <QStyle>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>

#include "platform/commctl/ImageList.h"
#include "platform/text/Text.h"
#include "platform/ui/Units.h"

namespace platform::commctl {

using platform::ui::Raise;

namespace {
// In twips, so one inch; AddColumn uses it when the given width is negative.
constexpr double kDefaultColumnWidth = 1440;
// The single-shot timer restarts with each cell entered, so the pointer has to stay that long on
// one cell.
constexpr int kHoverMilliseconds = 400;  // rest time before hover selection takes a row
// AddItem spaces the notices by this much, so a fast run of appends costs one layout per interval
// and not one per row.
constexpr qint64 kAnnounceInterval = 40;  // milliseconds between notices of appended rows

// ShownText returns a reference, so the empty text must outlive the call.
const QString& EmptyText() {
  static const QString empty;
  return empty;
}

// Values other than right and centre fall back to left.
Qt::Alignment QtAlignment(int alignment) {
  switch (alignment) {
    case lvwColumnRight: return Qt::AlignRight | Qt::AlignVCenter;
    case lvwColumnCenter: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}
// The width (pixels) a section of `header` needs to show `text` whole: the text between the
// style's margins, and the sort arrow beside it where it is shown.
int HeadingNeed(const QHeaderView* header, int section, const QString& text) {
  // No text asks for no room, so such a column keeps exactly the width it was given.
  if (text.isEmpty()) return 0;
  int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
  int need = header->fontMetrics().horizontalAdvance(text) + 2 * margin;
  // The arrow is reckoned as wide as the font is high, plus one more margin. A text of 40 pixels
  // with margins of 4 needs 48; with the arrow and a font height of 16 it needs 68.
  if (header->isSortIndicatorShown() && header->sortIndicatorSection() == section)
    need += header->fontMetrics().height() + margin;
  return need;
}

}  // namespace

// The rows as a table for the Qt view. It reads the items directly, so a change of a text
// needs only a repaint.
class ListViewModel : public QAbstractTableModel {
 public:
  // The owner is kept as a plain pointer; the list takes the model off the view in its destructor,
  // before the items go.
  explicit ListViewModel(ListView* owner) : owner_(owner) {}

  // Qt expects this count to change only between a begin and an end notice. Outside an update it
  // is therefore the number of rows announced, not the number stored: with 13 items and 10
  // announced it answers 10. Rows have no children, hence 0 below a valid parent.
  int rowCount(const QModelIndex& parent) const override {
    if (parent.isValid()) return 0;
    return owner_->updating_ ? int(owner_->items_.size()) : owner_->announced_;
  }
  // At least one column is reported, so items show their text before any heading exists. AddColumn
  // and RemoveColumn rely on this when they treat the first and the last heading apart.
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : std::max(1, int(owner_->columns_.size()));
  }

  QVariant data(const QModelIndex& index, int role) const override {
    // The row is checked against the announced count, so a stale index yields an empty answer and
    // not a read past the items.
    if (!index.isValid() || index.row() >= rowCount(QModelIndex())) return QVariant();
    const ListItem& item = *owner_->items_[std::size_t(index.row())];
    const int column = index.column();
    switch (role) {
      case Qt::DisplayRole:
      case Qt::ToolTipRole:
        return owner_->ShownText(item, column);
      case Qt::DecorationRole:
        if (column == 0 && owner_->smallIcons_ && !item.smallIcon_.empty()) {
          QIcon icon = owner_->smallIcons_->PictureFor(item.smallIcon_);
          // A null icon is not passed on; the empty answer below leaves the row without a
          // decoration.
          if (!icon.isNull()) return icon;
        }
        return QVariant();
      case Qt::FontRole:
        // Bold applies to the item's own text in column 0, not to its sub items. The font starts
        // from the widget's, so a font set on the list carries over.
        if (column == 0 && item.bold_) {
          QFont f = owner_->Widget()->font();
          f.setBold(true);
          return f;
        }
        return QVariant();
      case Qt::ForegroundRole:
        // A negative colour means none was set, and the text keeps the palette's colour. On a
        // selected row DrawText uses the highlight colour instead.
        if (column == 0 && item.foreColor_ >= 0) return QBrush(platform::ui::QColorFromValue(item.foreColor_));
        return QVariant();
      case Qt::TextAlignmentRole:
        // Column 0 is left out on purpose: it is drawn left-aligned whatever its heading says, and
        // headerData does the same for the heading.
        if (column > 0 && column < int(owner_->columns_.size()))
          return QVariant::fromValue(QtAlignment(owner_->columns_[std::size_t(column)]->alignment_));
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
      default:
        return QVariant();
    }
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    // With no columns the view still has section 0, which then gets an empty heading here.
    if (orientation != Qt::Horizontal || section < 0 || section >= int(owner_->columns_.size())) return QVariant();
    const ColumnHeader& c = *owner_->columns_[std::size_t(section)];
    if (role == Qt::DisplayRole) return text::ToQString(c.text_);
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(section == 0 ? QtAlignment(lvwColumnLeft) : QtAlignment(c.alignment_));
    return QVariant();
  }

  // No editable flag is given; the cells can be selected but not edited in place.
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
  }

  // The protected notifications, for the owner.
  void BeginInsertRow(int row) { beginInsertRows(QModelIndex(), row, row); }
  // Each begin call needs its matching end call, and the change to items_, columns_ or announced_
  // belongs between the two: the view reads the old counts before and the new ones after.
  void BeginInsertRows(int first, int last) { beginInsertRows(QModelIndex(), first, last); }
  void EndInsertRow() { endInsertRows(); }
  void BeginRemoveRow(int row) { beginRemoveRows(QModelIndex(), row, row); }
  void EndRemoveRow() { endRemoveRows(); }
  void BeginReset() { beginResetModel(); }
  void EndReset() { endResetModel(); }
  void BeginInsertColumn(int c) { beginInsertColumns(QModelIndex(), c, c); }
  void EndInsertColumn() { endInsertColumns(); }
  void BeginRemoveColumn(int c) { beginRemoveColumns(QModelIndex(), c, c); }
  void EndRemoveColumn() { endRemoveColumns(); }
  void HeaderChanged(int c) { emit headerDataChanged(Qt::Horizontal, c, c); }
  // Resort uses this pair to move selection and focus along with their items.
  QModelIndexList Persistent() const { return persistentIndexList(); }
  void ChangePersistent(const QModelIndexList& from, const QModelIndexList& to) { changePersistentIndexList(from, to); }

 private:
  ListView* owner_;
};

// Grid lines, and the selection drawn on the first column only unless FullRowSelect.
class ListViewDelegate : public QStyledItemDelegate {
 public:
  ListViewDelegate(ListView* owner, QObject* parent) : QStyledItemDelegate(parent), owner_(owner) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt(option);
    // Only the look changes here: the selection model still holds whole rows. The flag has to go
    // before the style and DrawText read the state, since both choose their colours by it.
    if (!owner_->fullRowSelect_ && index.column() > 0) opt.state &= ~QStyle::State_Selected;
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The style draws the background, the icon and the focus; the text, laid out once for each
    // look it has, is drawn here: a list shown during a check is drawn many times a second.
    const QString text = opt.text;
    // DrawText lays out a single line, so wrapped text and text holding a line break in either
    // form stay with the style.
    const bool oneLine = !(opt.features & QStyleOptionViewItem::WrapText) &&
                         !text.contains(QLatin1Char('\n')) && !text.contains(QChar::LineSeparator);
    // Cleared so that the style does not draw the text a second time beneath DrawText's.
    if (oneLine) opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    if (oneLine && !text.isEmpty()) DrawText(painter, opt, text, style);
    // Each cell draws its right and bottom edge, so neighbouring cells share one line instead of
    // doubling it.
    if (owner_->gridLines_) {
      painter->save();
      painter->setPen(opt.palette.color(QPalette::Mid));
      painter->drawLine(opt.rect.topRight(), opt.rect.bottomRight());
      painter->drawLine(opt.rect.bottomLeft(), opt.rect.bottomRight());
      painter->restore();
    }
  }

  // One line of text as the style draws it: between the focus margins, elided to fit, aligned
  // as the cell says, in the pen of its state.
  void DrawText(QPainter* painter, const QStyleOptionViewItem& opt, const QString& text, const QStyle* style) const {
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, opt.widget) + 1;
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget).adjusted(margin, 0, -margin, 0);
    // In a column narrower than its margins nothing is left to draw in.
    if (area.width() <= 0) return;
    // Picks the colour group as Qt does: disabled first, then inactive when the window lacks the
    // focus, otherwise normal.
    QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(opt.state & QStyle::State_Active)) group = QPalette::Inactive;
    const QStaticText& shown = Laid(text, opt.font, area.width(), opt.textElideMode);
    // Passing the direction mirrors left and right alignment in a right-to-left layout.
    const QRect at = QStyle::alignedRect(opt.direction, opt.displayAlignment, shown.size().toSize(), area);
    painter->save();
    // Intersecting keeps the clip the view has already set for its own repaint, and adds the
    // limits of the cell.
    painter->setClipRect(opt.rect, Qt::IntersectClip);
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawStaticText(at.topLeft(), shown);
    painter->restore();
  }

  // Returns the elided, prepared text for this look, making it on first use. The result is a
  // reference into the hash, and a later call may insert or clear, so use it before calling again.
  // The width is part of the key because eliding depends on it: a column dragged from 80 to 81
  // pixels gets new entries.
  const QStaticText& Laid(const QString& text, const QFont& font, int width, Qt::TextElideMode mode) const {
    TextKey key{text, font, width, int(mode)};
    auto found = laid_.constFind(key);
    if (found != laid_.constEnd()) return *found;
    // The whole store is dropped when full, which bounds the memory without tracking ages; the
    // visible texts are laid out again at the next paint.
    if (laid_.size() >= kRememberedTexts) laid_.clear();
    QStaticText shown(QFontMetrics(font).elidedText(text, mode, width));
    // Without this QStaticText guesses the format, and an item text that looks like HTML would be
    // drawn as markup.
    shown.setTextFormat(Qt::PlainText);
    shown.setPerformanceHint(QStaticText::AggressiveCaching);
    shown.prepare(QTransform(), font);
    return *laid_.insert(key, shown);
  }

  // The view asks for the first row's size at every layout, and a layout follows every added
  // row: the text is measured once for each look it has.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    // The key must hold whatever the base size depends on, or a stale size comes back. The cell's
    // width counts only for wrapped text; otherwise it is fixed at -1, so resizing a column does
    // not cause new measurements.
    SizeKey key{opt.text,
                opt.font,
                opt.icon.cacheKey(),
                opt.decorationSize,
                int(opt.features),
                int(opt.displayAlignment),
                int(opt.decorationPosition),
                opt.widget ? opt.widget->style() : QApplication::style(),
                opt.widget ? opt.widget->logicalDpiY() : 0,
                opt.features & QStyleOptionViewItem::WrapText ? opt.rect.width() : -1};
    auto found = sizes_.constFind(key);
    if (found != sizes_.constEnd()) return *found;
    // The base gets the untouched option, because it fills in its own copy from the index.
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (sizes_.size() >= kRememberedSizes) sizes_.clear();
    sizes_.insert(key, size);
    return size;
  }

 private:
  // Equality and hash cover the same fields. A field added here belongs in both: left out of the
  // equality, two different looks would share one size.
  struct SizeKey {
    QString text;
    QFont font;
    qint64 icon;
    QSize decoration;
    int features, alignment, position;
    const QStyle* style;
    int dpi, wrapWidth;
    bool operator==(const SizeKey& o) const {
      return text == o.text && icon == o.icon && decoration == o.decoration && features == o.features &&
             alignment == o.alignment && position == o.position && style == o.style && dpi == o.dpi &&
             wrapWidth == o.wrapWidth && font == o.font;
    }
    friend size_t qHash(const SizeKey& k, size_t seed = 0) {
      return qHashMulti(seed, k.text, k.font, k.icon, k.decoration.width(), k.decoration.height(), k.features,
                        k.alignment, k.position, quintptr(k.style), k.dpi, k.wrapWidth);
    }
  };
  // The same rule holds as for SizeKey: what changes the drawn line must be in the equality and
  // the hash.
  struct TextKey {
    QString text;
    QFont font;
    int width, mode;
    bool operator==(const TextKey& o) const {
      return width == o.width && mode == o.mode && text == o.text && font == o.font;
    }
    friend size_t qHash(const TextKey& k, size_t seed = 0) { return qHashMulti(seed, k.text, k.font, k.width, k.mode); }
  };
  // Both limits count entries, not bytes.
  static constexpr qsizetype kRememberedSizes = 512;
  static constexpr qsizetype kRememberedTexts = 4096;
  // Mutable, since painting and measuring are const in Qt's interface yet fill these stores.
  mutable QHash<TextKey, QStaticText> laid_;
  ListView* owner_;
  mutable QHash<SizeKey, QSize> sizes_;
};

// A tree view set up as a flat list. owner_ is null until ListView's constructor sets it and again
// once its destructor runs, while events can still arrive, so the handlers test it first.
class ListViewWidget : public QTreeView {
 public:
  ListViewWidget() {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // The view then takes the first row's height for all rows. RememberPainted counts on equal
    // heights when it works out where the rows end.
    setUniformRowHeights(true);
    setSortingEnabled(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A stretched last section would override the width set for that column.
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setSectionsClickable(true);
    // Colours given to the list colour its rows; the column headings keep the desktop's look.
    {
      // Every role set explicitly, so colours given to the list are not passed down to them.
      QPalette headings = QApplication::palette(header());
      for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (int role = 0; role < QPalette::NColorRoles; ++role)
          headings.setColor(group, QPalette::ColorRole(role), headings.color(group, QPalette::ColorRole(role)));
      header()->setPalette(headings);
    }
    // Single-shot, so one rest of the pointer selects once.
    hover_.setSingleShot(true);
    hover_.setInterval(kHoverMilliseconds);
    announce_.setSingleShot(true);
    QObject::connect(&announce_, &QTimer::timeout, this, [this] {
      if (owner_) owner_->AnnounceRows();
    });
  }
  QTimer hover_;
  // Rows appended to the shown list wait here for their notice, and when the last one went.
  QTimer announce_;
  // Started by AnnounceRows; invalid until the first batch has been announced, which AddItem reads
  // as the interval having passed.
  QElapsedTimer announcedAt_;
  // Persistent, so it follows its row when others are inserted or removed during the wait, and
  // turns invalid when the row itself goes.
  QPersistentModelIndex hoverIndex_;

 protected:
  void paintEvent(QPaintEvent* e) override {
    // The base paints first; the position is recorded after that, so it matches what was just
    // drawn.
    QTreeView::paintEvent(e);
    if (owner_) owner_->RememberPainted();
  }
  // A press hits what the user saw: rows may have come and the list may have scrolled since the
  // last paint (during a check it is drawn a few dozen times a second).
  void mousePressEvent(QMouseEvent* e) override {
    if (owner_) {
      // Dropped before the position is compared, so that no queued scroll undoes ShowAsPainted's
      // work between press and release.
      owner_->DropPendingScroll();
      if (!owner_->ShowAsPainted(e->position().toPoint())) {
        // Nothing was drawn there: as a click beside the rows.
        setFocus(Qt::MouseFocusReason);
        // This clears the selection but leaves the current row, so the keyboard goes on from where
        // it was.
        if (selectionModel()) selectionModel()->clearSelection();
        e->accept();
        return;
      }
    }
    QTreeView::mousePressEvent(e);
  }
  void keyPressEvent(QKeyEvent* e) override {
    // The key may move the view itself; a scroll queued earlier would pull it away again.
    if (owner_) owner_->DropPendingScroll();
    QTreeView::keyPressEvent(e);
  }
  void changeEvent(QEvent* e) override {
    QTreeView::changeEvent(e);
    // Headings in the new font keep their text whole.
    if (e->type() == QEvent::FontChange && owner_)
      for (auto& c : owner_->columns_) owner_->ApplyColumnWidth(*c);
  }

 public:
  // EnsureVisibleSoon's row, and whether a call to scroll to it is queued already.
  ListView* owner_ = nullptr;
  // Not owned. RemoveItem and ClearItems reset it when its item goes, so the queued call does not
  // meet a deleted item.
  ListItem* pendingVisible_ = nullptr;
  // Keeps many requests down to one posted call.
  bool scrollQueued_ = false;
};

// ---------------------------------------------------------------- ColumnHeader

void ColumnHeader::SetText(const std::string& text) {
  text_ = text;
  owner_->ColumnChanged(this);
  // The new heading gets its room as the width it was given did.
  owner_->ApplyColumnWidth(*this);
}

// Found by search, so it stays right when columns are inserted or removed; 0 when the owner does
// not hold this column.
int ColumnHeader::Index() const {
  for (std::size_t i = 0; i < owner_->columns_.size(); ++i)
    if (owner_->columns_[i].get() == this) return int(i) + 1;
  return 0;
}

// Gives back the width as it was set while the section still has the pixels that setting led to,
// even when the heading made it wider. Once the user drags the section, or widthPixels_ was reset
// to -1, the width comes from the view.
double ColumnHeader::Width() const {
  int section = Index() - 1;
  int px = owner_->view_->header()->sectionSize(section);
  if (px == widthPixels_) return widthTwips_;
  return double(platform::ui::TwipsFromPixelsX(px));
}

// Unlike Width, this tells the width on screen. At 15 twips to the pixel, a column set to 300
// twips whose heading needs 50 pixels gives 300 from Width and 750 here.
double ColumnHeader::ShownWidth() const {
  int px = owner_->view_->header()->sectionSize(Index() - 1);
  // At the pixels its width gives, a column reads as set (no rounding through pixels).
  if (px == platform::ui::PixelsFromTwipsX(int(std::lround(widthTwips_)))) return Width();
  return double(platform::ui::TwipsFromPixelsX(px));
}

void ColumnHeader::SetWidth(double twips) {
  // The exact twips are kept beside the pixels, so reading the width back does not lose a
  // fraction. Negative values become 0, which hides the column.
  widthTwips_ = twips < 0 ? 0 : twips;
  owner_->ApplyColumnWidth(*this);
}

void ColumnHeader::SetAlignment(int alignment) {
  alignment_ = alignment;
  owner_->ColumnChanged(this);
}

// ---------------------------------------------------------------- ListItem

void ListItem::SetKey(const std::string& key) {
  // Covers a key that differs only in ways SameKey ignores. The map entry already points to this
  // item, and the uniqueness test below would find the item itself and throw.
  if (SameKey(key, key_)) {
    key_ = key;
    return;
  }
  // Tested before the old key is erased, so a refused key leaves the item and the map as they
  // were.
  if (!key.empty() && owner_->byKey_.count(FoldKey(key))) throw ControlError(kKeyNotUnique, "Key is not unique in collection");
  if (!key_.empty()) owner_->byKey_.erase(FoldKey(key_));
  key_ = key;
  if (!key_.empty()) owner_->byKey_[FoldKey(key_)] = this;
}

void ListItem::SetText(const std::string& text) {
  // Position 0 is the item's own text and sub items start at 1. The QString copy is made here
  // once, so painting and sorting need no conversion.
  texts_[0] = text;
  shown_[0] = text::ToQString(text);
  Changed(0);
}

// A sub item that was never set reads as empty; an index below 1 throws.
std::string ListItem::SubItems(int i) const {
  if (i < 1) throw ControlError(kInvalidPropertyValue, "Invalid property value");
  return std::size_t(i) < texts_.size() ? texts_[std::size_t(i)] : std::string();
}

void ListItem::SetSubItems(int i, const std::string& text) {
  if (i < 1) throw ControlError(kInvalidPropertyValue, "Invalid property value");
  // Both vectors grow together. Setting sub item 3 on an item that has only its own text makes
  // four entries, with 1 and 2 empty. The number of columns is not checked, so texts may be set
  // before their column exists.
  if (texts_.size() <= std::size_t(i)) {
    texts_.resize(std::size_t(i) + 1);
    shown_.resize(std::size_t(i) + 1);
  }
  texts_[std::size_t(i)] = text;
  shown_[std::size_t(i)] = text::ToQString(text);
  Changed(i);
}

int ListItem::Index() const { return owner_->RowOf(this) + 1; }

bool ListItem::Selected() const {
  // The model gives no valid index for a row it has not announced, so a freshly appended item
  // would read as not selected.
  owner_->AnnounceRows();
  QModelIndex index = owner_->model_->index(owner_->RowOf(this), 0);
  return owner_->view_->selectionModel()->isSelected(index);
}

void ListItem::SetSelected(bool selected) {
  owner_->AnnounceRows();
  QItemSelectionModel* sm = owner_->view_->selectionModel();
  QModelIndex index = owner_->model_->index(owner_->RowOf(this), 0);
  if (!selected) {
    // Deselecting leaves the current row where it is.
    sm->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    return;
  }
  // Without MultiSelect one selected row replaces the other.
  auto flags = owner_->multiSelect_ ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect;
  // Makes the row current as well as selected, so the focus moves with it. With MultiSelect the
  // rows selected before stay selected.
  sm->setCurrentIndex(index, flags | QItemSelectionModel::Rows);
}

void ListItem::SetBold(bool bold) {
  bold_ = bold;
  Changed(0);
}

void ListItem::SetForeColor(long colour) {
  foreColor_ = colour;
  Changed(0);
}

void ListItem::SetSmallIcon(const std::string& key) {
  smallIcon_ = key;
  Changed(0);
}

void ListItem::EnsureVisible() {
  owner_->view_->pendingVisible_ = nullptr;  // this call is the later one
  // The row must be known to the view before it can be scrolled to.
  owner_->AnnounceRows();
  owner_->view_->scrollTo(owner_->model_->index(owner_->RowOf(this), 0));
}

// Puts off the scroll to the next pass of the event loop, and the latest request wins: appending
// 500 rows and calling this for each costs one scroll, to the last of them.
void ListItem::EnsureVisibleSoon() {
  ListViewWidget* view = owner_->view_;
  view->pendingVisible_ = this;
  if (view->scrollQueued_) return;
  view->scrollQueued_ = true;
  // A queued call runs among the posted events of the next pass, before the paint the rows
  // asked for (that one is posted at a lower priority). Scrolling lays the view out; the call
  // is dropped with the view.
  QMetaObject::invokeMethod(
      view,
      [view] {
        // Reset first, so a request made from here on queues a new call.
        view->scrollQueued_ = false;
        // The view can outlive the list for a moment; without an owner there is nothing left to
        // scroll.
        if (view->owner_) view->owner_->ScrollToPending();
      },
      Qt::QueuedConnection);
}

void ListView::ScrollToPending() {
  ListItem* item = view_->pendingVisible_;
  // During an update the view has no settled rows, so the request is kept and not dropped.
  if (!item || updating_) return;  // EndUpdate asks again
  view_->pendingVisible_ = nullptr;
  AnnounceRows();
  view_->scrollTo(model_->index(RowOf(item), 0));
}

void ListView::DropPendingScroll() {
  // A scroll asked for before the press would move the rows from under the pointer.
  view_->pendingVisible_ = nullptr;
}

void ListView::RememberPainted() {
  // Starts from a blank record. If no row was drawn the function leaves early with valid set and
  // top null, which ShowAsPainted reads as an empty picture.
  painted_ = Painted();
  painted_.valid = true;
  const int rows = model_->rowCount(QModelIndex());
  const QModelIndex top = view_->indexAt(QPoint(1, 0));
  if (!top.isValid() || rows == 0) return;  // no row drawn
  const ListItem* item = ItemAtRow(top.row());
  if (!item) return;
  // Kept for comparing only. The item may be deleted before the next press, so this pointer must
  // not be followed; the key is copied for that reason.
  painted_.top = item;
  painted_.topKey = item->key_;
  const QRect at = view_->visualRect(model_->index(top.row(), 0));
  // Negative when the top row is partly scrolled out.
  painted_.topY = at.top();
  // Rows are of one height: the rows after the top one end that many heights below it.
  const long long end = (long long)at.top() + (long long)(rows - top.row()) * std::max(1, at.height());
  // The product is formed in long long because many rows times their height can exceed an int.
  // With the top row at -5 and 10 rows of 18 pixels from there, the rows end at 175; in a viewport
  // 300 high that is kept, in one 100 high it becomes 100.
  painted_.rowsEnd = int(std::min<long long>(end, view_->viewport()->height()));
}

// Puts the view back to the last painted position, so a press lands on the row the user aimed at.
// Returns false when that position cannot be restored or nothing was drawn at the point, and the
// press then counts as one beside the rows.
bool ListView::ShowAsPainted(const QPoint& at) {
  if (!painted_.valid) return true;  // never drawn: the view as it is
  if (!painted_.top) return false;   // drawn without rows
  // The painted top row, if the list still holds it.
  const ListItem* top = nullptr;
  // A keyed item is found through the map; one without a key needs a pass over the items. Either
  // way the remembered pointer is only compared.
  if (!painted_.topKey.empty()) {
    top = FindItem(painted_.topKey);
  } else {
    for (const auto& item : items_)
      if (item.get() == painted_.top) top = item.get();
  }
  // The key may belong to a new item by now, if the old one was removed and the key used again.
  if (!top || top != painted_.top) return false;
  // Announcing rows can change the layout, so it comes before the position is measured.
  AnnounceRows();
  const QModelIndex index = model_->index(RowOf(top), 0);
  QRect now = view_->visualRect(index);
  if (now.top() != painted_.topY) {
    // Back to the picture the user saw.
    QScrollBar* bar = view_->verticalScrollBar();
    // Positive when the row now stands lower than painted, and the bar then has to move forward.
    // If it was at 20 and is at 56 with rows of 18, delta is 36: 36 steps when scrolling by
    // pixels, 2 when scrolling by rows.
    const int delta = now.top() - painted_.topY;
    const bool perPixel = view_->verticalScrollMode() == QAbstractItemView::ScrollPerPixel;
    bar->setValue(bar->value() + (perPixel ? delta : delta / std::max(1, now.height())));
    now = view_->visualRect(index);
    // The bar stops at its ends, and in row steps it may not hit the exact pixel; then the painted
    // picture is out of reach.
    if (now.top() != painted_.topY) return false;
  }
  // Below this line lay empty space at the last paint, even if a newly added row is there now.
  return at.y() < painted_.rowsEnd;
}

void ListItem::Changed(int column) { owner_->ItemChanged(this, column); }

// ---------------------------------------------------------------- collections

ColumnHeader& ColumnHeaderCollection::Add(int index, const std::string& key, const std::string& text, double width,
                                          int alignment) {
  return owner_.AddColumn(index, key, text, width, alignment);
}
int ColumnHeaderCollection::Count() const { return int(owner_.columns_.size()); }
ColumnHeader& ColumnHeaderCollection::Item(int index) { return owner_.ColumnAt(index); }
// Throws for a missing key, whereas Find answers null.
ColumnHeader& ColumnHeaderCollection::Item(const std::string& key) {
  if (ColumnHeader* c = owner_.FindColumn(key)) return *c;
  throw ControlError(kElementNotFound, "Element not found: " + key);
}
ColumnHeader* ColumnHeaderCollection::Find(const std::string& key) { return owner_.FindColumn(key); }
void ColumnHeaderCollection::Remove(int index) { owner_.RemoveColumn(index); }
// Removes from the end, so no remaining column has to move.
void ColumnHeaderCollection::Clear() {
  while (Count() > 0) owner_.RemoveColumn(Count());
}

ListItem& ListItemCollection::Add(int index, const std::string& key, const std::string& text, const std::string& icon,
                                  const std::string& smallIcon) {
  return owner_.AddItem(index, key, text, icon, smallIcon);
}
int ListItemCollection::Count() const { return int(owner_.items_.size()); }
ListItem& ListItemCollection::Item(int index) { return owner_.ItemAt(index); }
ListItem& ListItemCollection::Item(const std::string& key) {
  if (ListItem* item = owner_.FindItem(key)) return *item;
  throw ControlError(kElementNotFound, "Element not found: " + key);
}
ListItem* ListItemCollection::Find(const std::string& key) { return owner_.FindItem(key); }
void ListItemCollection::Remove(int index) { owner_.RemoveItem(index); }
// Item throws when the key is missing, so nothing is removed then.
void ListItemCollection::Remove(const std::string& key) { owner_.RemoveItem(Item(key).Index()); }
void ListItemCollection::Clear() { owner_.ClearItems(); }

// ---------------------------------------------------------------- ListView

ListView::ListView(platform::ui::Container& container)
    : Control(container, new ListViewWidget), view_(static_cast<ListViewWidget*>(Widget())), model_(nullptr) {
  // Set before the model is attached, so that events during the setup find their list.
  view_->owner_ = this;
  model_ = new ListViewModel(this);
  // The parent makes the view delete the model, so the list does not.
  model_->setParent(view_);
  view_->setModel(model_);
  view_->setItemDelegate(new ListViewDelegate(this, view_));

  QObject::connect(view_->header(), &QHeaderView::sectionClicked, view_, [this](int section) {
    // The test matters for a list without columns, where the view still has a section 0 that can
    // be clicked.
    if (section >= 0 && section < int(columns_.size())) Raise(ColumnClick, *columns_[std::size_t(section)]);
  });
  QObject::connect(view_, &QAbstractItemView::clicked, view_, [this](const QModelIndex& index) {
    if (ListItem* item = ItemAtRow(index.row())) Raise(ItemClick, *item);
  });
  // Qt sends this signal only while mouse tracking is on, which SetHoverSelection sees to.
  QObject::connect(view_, &QAbstractItemView::entered, view_, [this](const QModelIndex& index) {
    if (!hoverSelection_) return;
    view_->hoverIndex_ = index;
    view_->hover_.start();
  });
  // The pointer has moved off the rows, so the pending hover selection is dropped.
  QObject::connect(view_, &QAbstractItemView::viewportEntered, view_, [this] { view_->hover_.stop(); });
  QObject::connect(&view_->hover_, &QTimer::timeout, view_, [this] {
    QModelIndex index = view_->hoverIndex_;
    if (!hoverSelection_ || !index.isValid()) return;
    // Already selected and current: setting it again would only shrink a multiple selection to
    // this row.
    if (view_->selectionModel()->isSelected(index) && view_->currentIndex().row() == index.row()) return;
    view_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  });
}

ListView::~ListView() {
  // The view goes with the base; it must not call back into the rows while it does.
  if (view_) {
    // Cleared before the model is taken off, since that can itself set off events that look for
    // the owner.
    view_->owner_ = nullptr;
    view_->pendingVisible_ = nullptr;
    // The model reads the items through its own pointer to this list, so it is detached while the
    // items still exist.
    view_->setModel(nullptr);
  }
}

QTreeView* ListView::TreeView() const {
  // Callers get a view that knows the rows added so far, except during an update.
  AnnounceRows();
  return view_;
}

// Tells the view in one notice about the rows appended since the last one. It does nothing during
// an update or when no row is waiting, so it is cheap to call before work that needs the view's
// rows. With 10 announced and 13 stored, rows 10 to 12 are inserted.
void ListView::AnnounceRows() const {
  view_->announce_.stop();
  const int count = int(items_.size());
  if (updating_ || announced_ >= count) return;
  model_->BeginInsertRows(announced_, count - 1);
  // Raised between the two notices, because rowCount answers with it.
  announced_ = count;
  model_->EndInsertRow();
  view_->announcedAt_.start();
}

// Renumbers the items when an insert, removal or sort has upset the numbers. Doing it on demand
// makes a run of inserts cost one pass at the next question instead of one pass each.
void ListView::EnsureRows() const {
  if (rowsValid_) return;
  for (std::size_t i = 0; i < items_.size(); ++i) items_[i]->row_ = int(i);
  rowsValid_ = true;
}

// The item must belong to this list; its stored number is trusted once the numbering is valid.
int ListView::RowOf(const ListItem* item) const {
  EnsureRows();
  return item->row_;
}

// Null for a row out of range, including the -1 that SelectedItem passes when nothing is selected.
ListItem* ListView::ItemAtRow(int row) const {
  return row >= 0 && row < int(items_.size()) ? items_[std::size_t(row)].get() : nullptr;
}

const QString& ListView::ShownText(const ListItem& item, int column) const {
  // An item may have fewer texts than there are columns; the rest read as empty, in sorting as
  // well as in painting.
  return std::size_t(column) < item.shown_.size() ? item.shown_[std::size_t(column)] : EmptyText();
}

void ListView::ItemChanged(ListItem* item, int column) {
  // The model reads the rows directly: a repaint of the cell shows the change. A hidden list is
  // drawn whole when it is shown, and a row the view does not know yet when it gets to know it
  // (finding a cell lays the list out first, so this is asked last).
  if (updating_ || !view_->isVisible() || column >= model_->columnCount(QModelIndex())) return;
  const int row = RowOf(item);
  // Its notice will bring the row to the view with the text it has by then.
  if (row >= announced_) return;
  // Rows out of sight are drawn when they come into it (and the view finds a row's place by a
  // search from the last one it drew, long for a far one).
  const QRect shown = view_->viewport()->rect();
  const QModelIndex top = view_->indexAt(shown.topLeft()), bottom = view_->indexAt(shown.bottomLeft());
  // An invalid bottom index means the rows end above the lower edge, so there is no limit on that
  // side.
  if ((top.isValid() && row < top.row()) || (bottom.isValid() && row > bottom.row())) return;
  view_->update(model_->index(row, column));
}

void ListView::ColumnChanged(ColumnHeader* column) {
  int section = column->Index() - 1;
  model_->HeaderChanged(section);
  // The cells are repainted too, since their alignment comes from the heading.
  view_->viewport()->update();
}

// The height, in twips, that shows this many rows with the heading and frame and no scrolling.
// With a heading of 24 pixels, rows of 18 and a frame of 1, five rows need 24 + 90 + 2 = 116
// pixels.
int ListView::HeightForRows(int rows) const {
  int header = view_->header()->isHidden() ? 0 : view_->header()->sizeHint().height();
  int row = view_->model()->rowCount() > 0 ? view_->sizeHintForRow(0) : 0;
  // Gives an empty list a usable row height, and keeps room for the icon size in use.
  row = std::max({row, view_->fontMetrics().height() + 2, view_->iconSize().height()});
  return platform::ui::TwipsFromPixelsY(header + rows * row + 2 * view_->frameWidth());
}

void ListView::ApplyColumnWidth(ColumnHeader& column) {
  int px = platform::ui::PixelsFromTwipsX(int(std::lround(column.widthTwips_)));
  int section = column.Index() - 1;
  // A column that is shown is wide enough for its heading (a width of 0 hides it).
  if (px > 0) px = std::max(px, HeadingNeed(view_->header(), section, text::ToQString(column.text_)));
  // The size is read back afterwards, because Width compares the section with widthPixels_ to see
  // whether it was changed since.
  view_->header()->resizeSection(section, px);
  column.widthPixels_ = view_->header()->sectionSize(section);
}

ColumnHeader& ListView::AddColumn(int index, const std::string& key, const std::string& text, double width,
                                  int alignment) {
  const int count = int(columns_.size());
  if (index < 0 || index > count + 1) throw ControlError(kIndexOutOfBounds, "Index out of bounds");
  if (!key.empty() && FindColumn(key)) throw ControlError(kKeyNotUnique, "Key is not unique in collection");
  // Index 0 and index count + 1 both append. With three columns, index 2 gives position 1 and
  // index 4 gives position 3.
  int position = index == 0 ? count : index - 1;
  std::unique_ptr<ColumnHeader> column(new ColumnHeader(this, key, text, alignment));
  ColumnHeader* raw = column.get();
  // The model always shows one column; the first header takes it over.
  bool newSection = count > 0;
  // For the first column no insertion is announced: the model reported one column before and still
  // reports one, so only the heading changes.
  if (newSection) model_->BeginInsertColumn(position);
  columns_.insert(columns_.begin() + position, std::move(column));
  if (newSection) model_->EndInsertColumn();
  else model_->HeaderChanged(0);
  // Comes after the insertion, since the width is applied to the section found through Index.
  raw->SetWidth(width < 0 ? kDefaultColumnWidth : width);
  return *raw;
}

ColumnHeader& ListView::ColumnAt(int index) {
  if (index < 1 || index > int(columns_.size())) throw ControlError(kIndexOutOfBounds, "Index out of bounds");
  return *columns_[std::size_t(index - 1)];
}

ColumnHeader* ListView::FindColumn(const std::string& key) {
  // Columns without a key cannot be found by an empty one.
  if (key.empty()) return nullptr;
  for (auto& c : columns_)
    if (SameKey(c->key_, key)) return c.get();
  return nullptr;
}

void ListView::RemoveColumn(int index) {
  if (index < 1 || index > int(columns_.size())) throw ControlError(kIndexOutOfBounds, "Index out of bounds");
  // Removing the only column leaves the model's count at one, so again only the heading is
  // refreshed.
  bool lastOne = columns_.size() == 1;
  if (!lastOne) model_->BeginRemoveColumn(index - 1);
  columns_.erase(columns_.begin() + (index - 1));
  if (!lastOne) model_->EndRemoveColumn();
  else model_->HeaderChanged(0);
  for (auto& c : columns_) c->widthPixels_ = -1;  // sections moved: widths read from the view
}

// Compares as text without regard to case, so "10" comes before "9". Equal texts are not less in
// either order, which the sorts require and which lets ties keep their places.
bool ListView::Less(const ListItem& a, const ListItem& b) const {
  int c = QString::compare(ShownText(a, sortKey_), ShownText(b, sortKey_), Qt::CaseInsensitive);
  return sortOrder_ == lvwDescending ? c > 0 : c < 0;
}

// Relies on the items being in Less order already. Takes the place after equal texts: adding "b"
// to a, b, b, c gives position 3, so equal items stay in the order they were added.
std::size_t ListView::SortedPosition(const ListItem& item) const {
  auto it = std::upper_bound(items_.begin(), items_.end(), &item,
                             [this](const ListItem* a, const std::unique_ptr<ListItem>& b) { return Less(*a, *b); });
  return std::size_t(it - items_.begin());
}

// Checks the arguments before changing anything, then chooses how the view learns of the row: not
// at all during an update, through the timer for an append to a visible list, and at once
// otherwise.
ListItem& ListView::AddItem(int index, const std::string& key, const std::string& text, const std::string& icon,
                            const std::string& smallIcon) {
  const int count = int(items_.size());
  if (index < 0 || index > count + 1) throw ControlError(kIndexOutOfBounds, "Index out of bounds");
  if (!key.empty() && byKey_.count(FoldKey(key))) throw ControlError(kKeyNotUnique, "Key is not unique in collection");
  std::unique_ptr<ListItem> item(new ListItem(this, key));
  ListItem* raw = item.get();
  raw->texts_[0] = text;
  raw->shown_[0] = text::ToQString(text);
  raw->icon_ = icon;
  raw->smallIcon_ = smallIcon;
  // A sorted list chooses the place itself; the index then only has to be in range.
  std::size_t position = sorted_ ? SortedPosition(*raw) : (index == 0 ? std::size_t(count) : std::size_t(index - 1));
  // Appended to a shown list, the row reaches the view with the others of its moment.
  const bool later = !updating_ && position == std::size_t(count) && view_->isVisible();
  const bool now = !updating_ && !later;
  if (now) {
    // Rows still waiting go first, or the position given next would not fit the count the view
    // knows.
    AnnounceRows();
    model_->BeginInsertRow(int(position));
  }
  items_.insert(items_.begin() + std::ptrdiff_t(position), std::move(item));
  // The new row gets its number directly, so a long run of appends does not force a renumbering.
  if (position == std::size_t(count)) raw->row_ = int(position);  // an append keeps every other row
  else rowsValid_ = false;
  if (!key.empty()) byKey_[FoldKey(key)] = raw;
  if (now) {
    ++announced_;
    model_->EndInsertRow();
  } else if (later && !view_->announce_.isActive()) {
    // Waits for the rest of the interval: 15 milliseconds after the last notice the timer gets 25.
    // After 40 or more, or before any notice, it gets 0 and fires at the next pass of the event
    // loop. While it runs, further rows join the same notice.
    const qint64 since = view_->announcedAt_.isValid() ? view_->announcedAt_.elapsed() : kAnnounceInterval;
    view_->announce_.start(int(since >= kAnnounceInterval ? 0 : kAnnounceInterval - since));
  }
  return *raw;
}

ListItem& ListView::ItemAt(int index) {
  if (index < 1 || index > int(items_.size())) throw ControlError(kIndexOutOfBounds, "Index out of bounds");
  return *items_[std::size_t(index - 1)];
}

ListItem* ListView::FindItem(const std::string& key) {
  if (key.empty()) return nullptr;
  auto it = byKey_.find(FoldKey(key));
  return it == byKey_.end() ? nullptr : it->second;
}

void ListView::RemoveItem(int index) {
  if (index < 1 || index > int(items_.size())) throw ControlError(kIndexOutOfBounds, "Index out of bounds");
  const std::size_t position = std::size_t(index - 1);
  // The view must know the row before it can be told that it goes.
  AnnounceRows();
  if (!updating_) model_->BeginRemoveRow(int(position));
  // Taken out of the map while the item, and with it the key, still exists.
  if (!items_[position]->key_.empty()) byKey_.erase(FoldKey(items_[position]->key_));
  if (view_->pendingVisible_ == items_[position].get()) view_->pendingVisible_ = nullptr;
  items_.erase(items_.begin() + std::ptrdiff_t(position));
  // Removing the last row leaves the other numbers right.
  if (position != items_.size()) rowsValid_ = false;
  if (!updating_) {
    --announced_;
    model_->EndRemoveRow();
  }
}

void ListView::ClearItems() {
  // Both timers stop, since neither the hovered row nor the waiting rows will exist any more.
  view_->hover_.stop();
  view_->announce_.stop();
  if (!updating_) model_->BeginReset();
  items_.clear();
  byKey_.clear();
  view_->pendingVisible_ = nullptr;
  // An empty list counts as numbered.
  rowsValid_ = true;
  announced_ = 0;
  if (!updating_) model_->EndReset();
}

// Calls are not counted: a second one before EndUpdate does nothing, and the first EndUpdate ends
// the update.
void ListView::BeginUpdate() {
  if (updating_) return;
  view_->hover_.stop();
  // The view forgets the rows now; it learns them again, all at once, in EndUpdate.
  model_->BeginReset();
  // Set after the reset has begun, so that listeners to that notice still see the row count they
  // knew.
  updating_ = true;
}

void ListView::EndUpdate() {
  if (!updating_) return;
  updating_ = false;
  view_->announce_.stop();
  // Set before the reset ends, because the view asks for the row count as soon as it does.
  announced_ = int(items_.size());
  model_->EndReset();
  // A queued scroll that ran during the update left its request standing, so it is made again
  // here.
  if (view_->pendingVisible_) view_->pendingVisible_->EnsureVisibleSoon();
}

// Returns the selected items from top to bottom. The ranges come in no fixed order and may repeat
// a row, so ranges 4 to 5 and 2 to 4 are sorted and reduced to 2, 3, 4, 5.
std::vector<ListItem*> ListView::SelectedItems() const {
  std::vector<int> rows;
  for (const QItemSelectionRange& range : view_->selectionModel()->selection())
    for (int row = range.top(); row <= range.bottom(); ++row) rows.push_back(row);
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  std::vector<ListItem*> items;
  for (int row : rows)
    if (ListItem* item = ItemAtRow(row)) items.push_back(item);
  return items;
}

// Prefers the current row if it is selected; otherwise takes the topmost selected one, or null
// when there is none.
ListItem* ListView::SelectedItem() {
  QItemSelectionModel* sm = view_->selectionModel();
  QModelIndex current = sm->currentIndex();
  if (current.isValid() && sm->isSelected(current.siblingAtColumn(0))) return ItemAtRow(current.row());
  int first = -1;
  for (const QItemSelectionRange& range : sm->selection())
    if (first < 0 || range.top() < first) first = range.top();
  return ItemAtRow(first);
}

void ListView::SetSelectedItem(ListItem* item) {
  AnnounceRows();
  QItemSelectionModel* sm = view_->selectionModel();
  if (!item) {
    // Drops the current row along with the selection.
    sm->clear();
    return;
  }
  auto flags = multiSelect_ ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect;
  sm->setCurrentIndex(model_->index(RowOf(item), 0), flags | QItemSelectionModel::Rows);
}

void ListView::SetIcons(ImageList* list) {
  icons_ = list;
  view_->viewport()->update();
}

void ListView::SetSmallIcons(ImageList* list) {
  // The model asks the image list for each icon as it draws, so a repaint is enough.
  smallIcons_ = list;
  view_->viewport()->update();
}

void ListView::SetMultiSelect(bool on) {
  multiSelect_ = on;
  view_->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void ListView::SetGridLines(bool on) {
  gridLines_ = on;
  view_->viewport()->update();
}

void ListView::SetFullRowSelect(bool on) {
  fullRowSelect_ = on;
  // The focus frame then spans the whole row, as the selection does.
  view_->setAllColumnsShowFocus(on);
  view_->viewport()->update();
}

void ListView::SetHoverSelection(bool on) {
  hoverSelection_ = on;
  // Tracking is needed to see the pointer move with no button pressed. Switching hover selection
  // off leaves tracking as it is, since other uses may need it.
  view_->setMouseTracking(on || view_->hasMouseTracking());
  // A wait already begun would otherwise still run to its end.
  if (!on) view_->hover_.stop();
}

void ListView::SetSorted(bool on) {
  sorted_ = on;
  // Switching sorting off leaves the rows in the order they have.
  if (on) Resort();
  ApplySortIndicator();
}

void ListView::SetSortKey(int column) {
  // 0 sorts by the item's own text, 1 by the first sub item. Negative values become 0.
  sortKey_ = column < 0 ? 0 : column;
  if (sorted_) Resort();
  ApplySortIndicator();
}

void ListView::SetSortOrder(int order) {
  // Anything but lvwDescending counts as ascending.
  sortOrder_ = order == lvwDescending ? lvwDescending : lvwAscending;
  if (sorted_) Resort();
  ApplySortIndicator();
}

void ListView::ApplySortIndicator() {
  QHeaderView* h = view_->header();
  h->setSortIndicatorShown(sorted_);
  if (sorted_) h->setSortIndicator(sortKey_, sortOrder_ == lvwDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// Puts the items in Less order and, outside an update, carries the view's selection, focus and
// other persistent indexes along. The sort is stable, so equal rows keep their order from the sort
// before.
void ListView::Resort() {
  if (items_.size() < 2) return;
  if (updating_) {
    // The view learns the order with the rows in EndUpdate.
    std::stable_sort(items_.begin(), items_.end(),
                     [this](const std::unique_ptr<ListItem>& a, const std::unique_ptr<ListItem>& b) { return Less(*a, *b); });
    rowsValid_ = false;
    return;
  }
  // Waiting rows are announced first, so the view's rows and the items agree before they are
  // moved.
  AnnounceRows();
  // Sent before the indexes are read, because listeners may store persistent indexes of their own
  // when they hear it.
  emit model_->layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Selection and focus follow their rows.
  const QModelIndexList before = model_->Persistent();
  std::vector<std::pair<ListItem*, int>> held;
  held.reserve(std::size_t(before.size()));
  // Each index is tied to its item while the old rows still hold. Sorting moves the owning
  // pointers but not the items, so these addresses stay good.
  for (const QModelIndex& i : before) held.emplace_back(ItemAtRow(i.row()), i.column());
  std::stable_sort(items_.begin(), items_.end(),
                   [this](const std::unique_ptr<ListItem>& a, const std::unique_ptr<ListItem>& b) { return Less(*a, *b); });
  rowsValid_ = false;
  // The numbers are read straight from row_ below, so they must be renewed here.
  EnsureRows();
  QModelIndexList after;
  after.reserve(before.size());
  // Matches the old list entry by entry: if the item selected in row 4 sorts to the top, its index
  // for row 4 is replaced by one for row 0.
  for (const auto& [item, column] : held) after << (item ? model_->index(item->row_, column) : QModelIndex());
  model_->ChangePersistent(before, after);
  emit model_->layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace platform::commctl
