// ListBox and ComboBox.
#include <algorithm>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include "platform/text/Text.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DragDrop.h"
#include "platform/ui/Form.h"
#include "platform/ui/Layout.h"

namespace platform::ui {
namespace {

// Orders by letters without regard to case and lets case decide ties, so "apple" comes before
// "Banana" and "A" before "a". SortedPosition and SetSorted share this order; the binary search
// finds the right place only in a list sorted by it.
int CompareListText(const QString& a, const QString& b) {
  int c = QString::compare(a, b, Qt::CaseInsensitive);
  return c != 0 ? c : QString::compare(a, b, Qt::CaseSensitive);
}

class ComboWidget : public QComboBox {
 public:
  using QComboBox::QComboBox;
  std::function<void()> onDropDown;

  void showPopup() override {
    // Runs before the popup opens, so entries a handler adds here are already in the list when it
    // is shown.
    if (onDropDown) onDropDown();
    QComboBox::showPopup();
  }
};

// An editable combo box's text set by the program shows from its beginning.
void ShowEditStart(QComboBox* c) {
  // Setting the text leaves the cursor at its end, which would scroll a long text to its tail. A
  // drop-down list has no line edit, hence the test.
  if (QLineEdit* e = c->lineEdit()) e->setCursorPosition(0);
}

// Puts the edit text back as it was (Qt's item changes rewrite it), keeping where its cursor was.
void RestoreEditText(QComboBox* c, const QString& text, int cursor) {
  c->setEditText(text);
  // setEditText moves the cursor to the end, so it is put back afterwards, cut to the text's
  // length.
  if (QLineEdit* e = c->lineEdit()) e->setCursorPosition(std::min(cursor, int(text.size())));
}

// Mutes the event handlers for the life of a scope. It counts instead of setting a flag because
// scopes nest: ComboBox::SetStyle holds one while SyncQt takes another (1, 2, 1), and the inner
// one's end must not unmute the outer.
struct Quiet {
  explicit Quiet(int& n) : n_(n) { ++n_; }
  ~Quiet() { --n_; }
  int& n_;
};

}  // namespace

// ---- ListBox ----

ListBox::ListBox(Container& parent) : Control(parent, new QListWidget(parent.ContainerWidget())) {
  QListWidget* l = list();
  l->setSelectionMode(QAbstractItemView::SingleSelection);
  l->setUniformItemSizes(true);
  // In single selection both this signal and itemSelectionChanged lead to SelectionChanged, since
  // Qt keeps the current row and the selection apart and either can change. With multiple
  // selection only itemSelectionChanged raises Click.
  QObject::connect(l, &QListWidget::currentRowChanged, [this](int) {
    if (quiet_ || multiSelect_ != vbMultiSelectNone) return;
    SelectionChanged();
  });
  QObject::connect(l, &QListWidget::itemSelectionChanged, [this] {
    if (quiet_) return;
    if (multiSelect_ == vbMultiSelectNone) SelectionChanged();
    else Raise(Click);
  });
  // Qt sends itemChanged for any change of an item's data, text included, so the last known tick
  // is kept under UserRole + 1 and compared. An item without that value reads as false, that is
  // unticked.
  QObject::connect(l, &QListWidget::itemChanged, [this](QListWidgetItem* item) {
    if (quiet_ || style_ != vbListBoxCheckbox) return;
    int row = list()->row(item);
    bool ticked = item->checkState() == Qt::Checked;
    if (item->data(Qt::UserRole + 1).toBool() == ticked) return;
    // Storing the tick sends itemChanged again; that nested call finds both values equal and
    // returns. Storing it after Raise would let the event repeat.
    item->setData(Qt::UserRole + 1, ticked);
    Raise(ItemCheck, row);
  });
}

QListWidget* ListBox::list() const { return static_cast<QListWidget*>(Widget()); }

// Compares with the last index noted, so a signal that leaves ListIndex as it was raises no Click.
// lastIndex_ is set before Raise so that a handler which changes the selection is compared with
// the new row.
void ListBox::SelectionChanged() {
  int row = ListIndex();
  if (row == lastIndex_) return;
  lastIndex_ = row;
  Raise(Click);
}

// Binary search for the place after the last entry that sorts at or before the text, so equal
// texts stay in the order they were added. With "ant", "Bee", "cat" and the text "bee", mid 1
// gives lo = 2, then mid 2 gives hi = 2, and the result is 2.
int ListBox::SortedPosition(const QString& text) const {
  QListWidget* l = list();
  int lo = 0, hi = l->count();
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (CompareListText(l->item(mid)->text(), text) <= 0) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

void ListBox::AddItem(const std::string& item, int index) {
  Quiet q(quiet_);
  QListWidget* l = list();
  QString t = text::ToQString(item);
  int pos = index;
  // An index from 0 to the count is used as given, even in a sorted list; only one outside that
  // range lets the sort order or the end decide.
  if (pos < 0 || pos > l->count()) pos = sorted_ ? SortedPosition(t) : l->count();
  auto* it = new QListWidgetItem(t);
  if (style_ == vbListBoxCheckbox) {
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    it->setCheckState(Qt::Unchecked);
  }
  // Qt::UserRole holds the ItemData value, UserRole + 1 the last known tick.
  it->setData(Qt::UserRole, qlonglong(0));
  l->insertItem(pos, it);
  newIndex_ = pos;
  // An insert above the current row moves that row down, say from 2 to 3. Noting it here keeps
  // SelectionChanged from taking the shift for a new choice.
  lastIndex_ = l->currentRow();
}

void ListBox::RemoveItem(int index) {
  QListWidget* l = list();
  if (index < 0 || index >= l->count()) return;
  Quiet q(quiet_);
  int current = l->currentRow();
  // takeItem hands the item over to the caller, so it has to be deleted here.
  delete l->takeItem(index);
  // The selection is gone with its item; the others keep theirs.
  if (current == index) {
    // Qt makes a neighbour current when the current row is taken out, so both the current row and
    // the selection are reset.
    l->setCurrentRow(-1);
    l->clearSelection();
  }
  lastIndex_ = l->currentRow();
}

void ListBox::Clear() {
  Quiet q(quiet_);
  list()->clear();
  lastIndex_ = -1;
  newIndex_ = -1;
}

int ListBox::ListCount() const { return list()->count(); }

std::string ListBox::List(int index) const {
  QListWidgetItem* it = list()->item(index);
  return it ? text::FromQString(it->text()) : std::string();
}

void ListBox::SetList(int index, const std::string& t) {
  Quiet q(quiet_);
  if (QListWidgetItem* it = list()->item(index)) it->setText(text::ToQString(t));
}

// In single selection a row can be current in Qt without being selected; that counts as no choice,
// -1. In the multiple modes the current row is returned whether selected or not.
int ListBox::ListIndex() const {
  QListWidget* l = list();
  int row = l->currentRow();
  if (multiSelect_ == vbMultiSelectNone && row >= 0 && !l->item(row)->isSelected()) return -1;
  return row;
}

// -1 removes the choice. An index out of range or equal to the present one is ignored and raises
// no Click.
void ListBox::SetListIndex(int index) {
  QListWidget* l = list();
  if (index < -1 || index >= l->count()) return;
  if (index == ListIndex()) return;
  {
    Quiet q(quiet_);
    if (index < 0) {
      l->setCurrentRow(-1);
      l->clearSelection();
    } else {
      // In the multiple modes only the current row moves; the rows already selected stay as they
      // are.
      l->setCurrentRow(index, multiSelect_ == vbMultiSelectNone ? QItemSelectionModel::ClearAndSelect
                                                                : QItemSelectionModel::Current);
      if (multiSelect_ == vbMultiSelectNone) l->item(index)->setSelected(true);
    }
  }
  // The Quiet scope has ended by now, so changes a Click handler makes to the list raise their own
  // events.
  lastIndex_ = ListIndex();
  Raise(Click);
}

std::string ListBox::Text() const {
  int i = ListIndex();
  return i >= 0 ? List(i) : std::string();
}

long ListBox::ItemData(int index) const {
  QListWidgetItem* it = list()->item(index);
  return it ? long(it->data(Qt::UserRole).toLongLong()) : 0;
}

void ListBox::SetItemData(int index, long value) {
  if (QListWidgetItem* it = list()->item(index)) it->setData(Qt::UserRole, qlonglong(value));
}

// In the checkbox style "selected" means ticked, not highlighted; SetSelected and SelCount follow
// the same rule.
bool ListBox::Selected(int index) const {
  QListWidgetItem* it = list()->item(index);
  if (!it) return false;
  if (style_ == vbListBoxCheckbox) return it->checkState() == Qt::Checked;
  return it->isSelected();
}

void ListBox::SetSelected(int index, bool selected) {
  QListWidget* l = list();
  QListWidgetItem* it = l->item(index);
  if (!it) return;
  if (style_ == vbListBoxCheckbox) {
    it->setCheckState(selected ? Qt::Checked : Qt::Unchecked);  // ItemCheck via itemChanged
    return;
  }
  // Single selection goes through SetListIndex, which raises Click itself. Deselecting a row that
  // is not the chosen one does nothing.
  if (multiSelect_ == vbMultiSelectNone) {
    if (selected) SetListIndex(index);
    else if (ListIndex() == index) SetListIndex(-1);
    return;
  }
  it->setSelected(selected);  // Click via itemSelectionChanged
}

int ListBox::SelCount() const {
  if (style_ == vbListBoxCheckbox) {
    int n = 0;
    for (int i = 0; i < ListCount(); ++i)
      if (Selected(i)) ++n;
    return n;
  }
  return int(list()->selectedItems().size());
}

// Moves the item objects themselves, so each keeps its ItemData and tick. Turning sorting off
// leaves the order as it is.
void ListBox::SetSorted(bool on) {
  sorted_ = on;
  if (!on) return;
  Quiet q(quiet_);
  QString current = ListIndex() >= 0 ? list()->item(ListIndex())->text() : QString();
  // A stable sort by the list's comparison keeps equal texts in their order.
  std::vector<QListWidgetItem*> items;
  while (list()->count() > 0) items.push_back(list()->takeItem(0));
  std::stable_sort(items.begin(), items.end(),
                   [](QListWidgetItem* a, QListWidgetItem* b) { return CompareListText(a->text(), b->text()) < 0; });
  for (auto* it : items) list()->addItem(it);
  lastIndex_ = ListIndex();
}

void ListBox::SetStyle(int style) {
  style_ = style;
  Quiet q(quiet_);
  for (int i = 0; i < ListCount(); ++i) {
    QListWidgetItem* it = list()->item(i);
    if (style == vbListBoxCheckbox) {
      it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
      // Qt draws a check box only for an item that has a check state, so the flag alone would show
      // none.
      it->setCheckState(Qt::Unchecked);
    } else {
      it->setFlags(it->flags() & ~Qt::ItemIsUserCheckable);
      // Removes the check state altogether; with the flag cleared but a state left, Qt would go on
      // drawing the box.
      it->setData(Qt::CheckStateRole, QVariant());
    }
  }
}

void ListBox::SetMultiSelect(int mode) {
  multiSelect_ = mode;
  switch (mode) {
    case vbMultiSelectSimple: list()->setSelectionMode(QAbstractItemView::MultiSelection); break;
    case vbMultiSelectExtended: list()->setSelectionMode(QAbstractItemView::ExtendedSelection); break;
    default: list()->setSelectionMode(QAbstractItemView::SingleSelection); break;
  }
}

// Looks up the item just inside the view's top left corner. If none is there the answer is 0, or
// -1 for an empty list.
int ListBox::TopIndex() const {
  QListWidget* l = list();
  QListWidgetItem* it = l->itemAt(QPoint(1, 1));
  return it ? l->row(it) : (l->count() ? 0 : -1);
}

void ListBox::SetTopIndex(int index) {
  // Near the end of the list the view cannot scroll far enough, so the row may end up below the
  // top.
  if (QListWidgetItem* it = list()->item(index)) list()->scrollToItem(it, QAbstractItemView::PositionAtTop);
}

void ListBox::FillDragData(DataObject& data) const {
  int i = ListIndex();
  if (i >= 0) data.SetText(List(i));
}

// ---- ComboBox ----

ComboBox::ComboBox(Container& parent, int style) : Control(parent, nullptr) {
  auto* w = new ComboWidget(parent.ContainerWidget());
  // Must come before Build, which reaches the widget through combo().
  SetWidget(w);
  w->show();
  Build(style);
}

QComboBox* ComboBox::combo() const { return static_cast<QComboBox*>(Widget()); }

// Sets up a new widget, for the constructor and for SetStyle. The signal connections belong to the
// widget, so they have to be made again for each one.
void ComboBox::Build(int style) {
  style_ = style;
  auto* c = static_cast<ComboWidget*>(combo());
  // Creates or drops the line edit, so this has to precede the code below that asks for it.
  c->setEditable(style != vbComboDropdownList);
  // Otherwise Qt would add typed text to the list when Enter is pressed.
  c->setInsertPolicy(QComboBox::NoInsert);
  c->setMaxVisibleItems(16);
  c->onDropDown = [this] { Raise(DropDown); };
  // activated comes from the user's choice, not from setCurrentIndex, and also when the same entry
  // is chosen again. SetListIndex therefore raises Click on its own.
  QObject::connect(c, &QComboBox::activated, [this](int index) {
    if (quiet_) return;
    listIndex_ = index;
    Raise(Click);
  });
  if (QLineEdit* e = c->lineEdit()) {
    e->setAcceptDrops(true);
    WatchChild(e);
    // No completion: what the user types stays as typed.
    c->setCompleter(nullptr);
    QObject::connect(e, &QLineEdit::textEdited, [this] {
      if (quiet_) return;
      // Typed text is no longer tied to an entry, even if it equals one. textEdited is not sent
      // for text set by the program; SetText raises Change for that.
      listIndex_ = -1;
      Raise(Change);
    });
  }
  SyncQt();
}

void ComboBox::SetStyle(int style) {
  if (style == style_) return;
  // Entries and text are read before ReplaceWidget, after which combo() is the new, empty widget.
  std::vector<std::pair<QString, QVariant>> items;
  for (int i = 0; i < combo()->count(); ++i) items.emplace_back(combo()->itemText(i), combo()->itemData(i));
  QString text = text::ToQString(Text());
  auto* w = new ComboWidget(Widget()->parentWidget());
  ReplaceWidget(w);
  Quiet q(quiet_);
  for (auto& [t, d] : items) w->addItem(t, d);
  // Build comes after the entries are added because its SyncQt selects listIndex_, which must
  // already exist in the new widget.
  Build(style);
  if (style != vbComboDropdownList && listIndex_ < 0) w->setEditText(text);
  SyncQt();
}

// Makes Qt's current index follow listIndex_, which is the one that counts. Qt changes its own
// index unasked: the first entry added to an empty box becomes current, although listIndex_ is
// still -1.
void ComboBox::SyncQt() {
  Quiet q(quiet_);
  QComboBox* c = combo();
  QSignalBlocker block(c);
  if (c->isEditable()) {
    QString text = c->currentText();
    int cursor = c->lineEdit() ? c->lineEdit()->cursorPosition() : 0;
    if (listIndex_ >= 0) {
      c->setCurrentIndex(listIndex_);
    } else if (c->currentIndex() != -1) {
      // Taking the index away empties the edit text, so what was read above is put back.
      c->setCurrentIndex(-1);
      RestoreEditText(c, text, cursor);
    }
    return;
  }
  if (c->currentIndex() != listIndex_) c->setCurrentIndex(listIndex_);
}

int ComboBox::SortedPosition(const QString& text) const {
  QComboBox* c = combo();
  int lo = 0, hi = c->count();
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (CompareListText(c->itemText(mid), text) <= 0) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

void ComboBox::AddItem(const std::string& item, int index) {
  QComboBox* c = combo();
  QString t = text::ToQString(item);
  int pos = index;
  if (pos < 0 || pos > c->count()) pos = sorted_ ? SortedPosition(t) : c->count();
  {
    Quiet q(quiet_);
    QSignalBlocker block(c);
    QString edit = c->isEditable() ? c->currentText() : QString();
    int cursor = c->lineEdit() ? c->lineEdit()->cursorPosition() : 0;
    c->insertItem(pos, t, qlonglong(0));
    if (c->isEditable() && listIndex_ < 0) RestoreEditText(c, edit, cursor);
  }
  // The chosen entry moves down when the new one goes in at or above it: with 2 chosen, an insert
  // at 1 gives 3, one at 3 leaves 2. This must precede SyncQt, which would otherwise select the
  // neighbour.
  if (listIndex_ >= pos) ++listIndex_;
  newIndex_ = pos;
  SyncQt();
  // A list box filled on a window already shown gets the room its new entry needs.
  if (!c->isEditable() && detail::ComboWidthNeed(c, t) > c->width())
    if (Form* form = ParentForm()) form->RefitSoon();
}

// Removing the chosen entry leaves no choice, but an editable box keeps its text. Removing one
// above it lowers the index, from 3 to 2 for instance, so the same entry stays chosen. No Click is
// raised.
void ComboBox::RemoveItem(int index) {
  QComboBox* c = combo();
  if (index < 0 || index >= c->count()) return;
  {
    Quiet q(quiet_);
    QSignalBlocker block(c);
    QString edit = c->isEditable() ? c->currentText() : QString();
    int cursor = c->lineEdit() ? c->lineEdit()->cursorPosition() : 0;
    c->removeItem(index);
    if (index == listIndex_) {
      listIndex_ = -1;
      if (c->isEditable()) {
        c->setCurrentIndex(-1);
        RestoreEditText(c, edit, cursor);
      }
    } else if (index < listIndex_) {
      --listIndex_;
    }
  }
  SyncQt();
}

void ComboBox::Clear() {
  Quiet q(quiet_);
  QSignalBlocker block(combo());
  combo()->clear();
  if (combo()->isEditable()) combo()->setEditText(QString());  // Clear empties the text too
  listIndex_ = -1;
  newIndex_ = -1;
}

int ComboBox::ListCount() const { return combo()->count(); }

std::string ComboBox::List(int index) const {
  if (index < 0 || index >= combo()->count()) return std::string();
  return text::FromQString(combo()->itemText(index));
}

void ComboBox::SetList(int index, const std::string& t) {
  if (index < 0 || index >= combo()->count()) return;
  Quiet q(quiet_);
  QSignalBlocker block(combo());
  combo()->setItemText(index, text::ToQString(t));
}

void ComboBox::SetListIndex(int index) {
  if (index < -1 || index >= combo()->count()) return;
  if (index == listIndex_) return;
  // Set before Raise, so a Click handler reads the new index and text.
  listIndex_ = index;
  {
    Quiet q(quiet_);
    QSignalBlocker block(combo());
    combo()->setCurrentIndex(index);
    // Without a chosen entry an editable box is emptied, unlike in SyncQt, which keeps the text.
    if (index < 0 && combo()->isEditable()) combo()->setEditText(QString());
    ShowEditStart(combo());
  }
  Raise(Click);
}

std::string ComboBox::Text() const {
  QComboBox* c = combo();
  if (c->isEditable()) return text::FromQString(c->currentText());
  return listIndex_ >= 0 ? List(listIndex_) : std::string();
}

// A drop-down list can only take the text of an existing entry, matched with case, and raises
// Click through SetListIndex; other text is ignored. An editable box takes any text and raises
// Change if it differs.
void ComboBox::SetText(const std::string& t) {
  QComboBox* c = combo();
  QString q = text::ToQString(t);
  if (!c->isEditable()) {
    int found = c->findText(q, Qt::MatchExactly);
    if (found >= 0) SetListIndex(found);
    return;
  }
  if (c->currentText() == q) return;
  {
    Quiet quiet(quiet_);
    QSignalBlocker block(c);
    // Text other than the chosen entry's ends the choice. The index goes first, since resetting it
    // empties the edit text set below.
    if (listIndex_ >= 0 && c->itemText(listIndex_) != q) {
      listIndex_ = -1;
      c->setCurrentIndex(-1);
    }
    c->setEditText(q);
    ShowEditStart(c);
  }
  Raise(Change);
}

long ComboBox::ItemData(int index) const {
  if (index < 0 || index >= combo()->count()) return 0;
  return long(combo()->itemData(index).toLongLong());
}

void ComboBox::SetItemData(int index, long value) {
  if (index < 0 || index >= combo()->count()) return;
  combo()->setItemData(index, qlonglong(value));
}

void ComboBox::SetSorted(bool on) {
  sorted_ = on;
  // The setting is kept even when there is nothing to reorder, as AddItem uses it later.
  if (!on || combo()->count() < 2) return;
  std::vector<std::pair<QString, QVariant>> items;
  for (int i = 0; i < combo()->count(); ++i) items.emplace_back(combo()->itemText(i), combo()->itemData(i));
  QString selected = listIndex_ >= 0 ? items[std::size_t(listIndex_)].first : QString();
  std::stable_sort(items.begin(), items.end(), [](auto& a, auto& b) { return CompareListText(a.first, b.first) < 0; });
  Quiet q(quiet_);
  QSignalBlocker block(combo());
  // Read before clear, which would lose text that belongs to no entry.
  QString edit = combo()->currentText();
  combo()->clear();
  for (auto& [t, d] : items) combo()->addItem(t, d);
  if (listIndex_ >= 0) listIndex_ = combo()->findText(selected, Qt::MatchExactly);
  if (combo()->isEditable() && listIndex_ < 0) {
    combo()->setCurrentIndex(-1);
    combo()->setEditText(edit);
  }
  SyncQt();
}

bool ComboBox::Locked() const { return combo()->lineEdit() ? combo()->lineEdit()->isReadOnly() : !combo()->isEnabled(); }
void ComboBox::SetLocked(bool on) {
  if (QLineEdit* e = combo()->lineEdit()) e->setReadOnly(on);
}

// Positions are in bytes of Text(), while Qt counts QString units; the two differ once a character
// takes more than one byte, so each position is converted.
int ComboBox::SelStart() const {
  QLineEdit* e = combo()->lineEdit();
  if (!e) return 0;
  std::string t = Text();
  // With a selection the cursor may stand at either end of it, so its start is asked for instead.
  int q = e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
  return int(text::BytePosFromQtIndex(t, q));
}

void ComboBox::SetSelStart(int pos) {
  QLineEdit* e = combo()->lineEdit();
  if (!e) return;
  // Moving the cursor drops the selection, so a caller sets SelStart first and SelLength after it.
  e->setCursorPosition(int(text::QtIndexFromBytePos(Text(), std::size_t(std::max(0, pos)))));
}

int ComboBox::SelLength() const {
  QLineEdit* e = combo()->lineEdit();
  if (!e || !e->hasSelectedText()) return 0;
  std::string t = Text();
  return int(text::BytePosFromQtIndex(t, e->selectionEnd()) - text::BytePosFromQtIndex(t, e->selectionStart()));
}

// Keeps the start and moves the end. Start and end are converted separately, as a byte length has
// no fixed size in Qt's units: start 2 and length 3 select from byte 2 to byte 5. A negative
// length counts as 0.
void ComboBox::SetSelLength(int length) {
  QLineEdit* e = combo()->lineEdit();
  if (!e) return;
  std::string t = Text();
  int startBytes = SelStart();
  int start = int(text::QtIndexFromBytePos(t, std::size_t(startBytes)));
  int end = int(text::QtIndexFromBytePos(t, std::size_t(startBytes + std::max(0, length))));
  e->setSelection(start, end - start);
}

std::string ComboBox::SelText() const {
  QLineEdit* e = combo()->lineEdit();
  return e ? text::FromQString(e->selectedText()) : std::string();
}

}  // namespace platform::ui
