#pragma once
// The list view in report mode: keyed columns, keyed rows with SubItems and icons from an image
// list, selection, sorting by any column as text, and the platform's events. Rows live in one
// vector in the order shown, so 10,000 of them fill, sort and paint quickly.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <QString>

class QPoint;
class QTreeView;

#include "platform/commctl/ControlError.h"
#include "platform/ui/Control.h"

namespace platform::commctl {

class ImageList;
class ListView;
class ListViewModel;
class ListViewWidget;
class ListViewDelegate;
class ColumnHeaderCollection;
class ListItemCollection;

enum ListColumnAlignmentConstants : int { lvwColumnLeft = 0, lvwColumnRight = 1, lvwColumnCenter = 2 };
enum ListSortOrderConstants : int { lvwAscending = 0, lvwDescending = 1 };
enum ListViewConstants : int { lvwIcon = 0, lvwSmallIcon = 1, lvwList = 2, lvwReport = 3 };

class ColumnHeader {
 public:
  const std::string& Key() const { return key_; }
  std::string Text() const { return text_; }
  void SetText(const std::string& text);
  // Width in twips; what was set reads back exactly while the user has not dragged the column.
  double Width() const;
  void SetWidth(double twips);
  // The width (twips) the column is shown at: a shown column is never narrower than its heading.
  double ShownWidth() const;
  int Alignment() const { return alignment_; }
  void SetAlignment(int alignment);
  int Index() const;  // 1-based
  int SubItemIndex() const { return Index() - 1; }
  std::string Tag;

 private:
  friend class ListView;
  friend class ListViewModel;
  ColumnHeader(ListView* owner, std::string key, std::string text, int alignment)
      : owner_(owner), key_(std::move(key)), text_(std::move(text)), alignment_(alignment) {}
  ListView* owner_;
  std::string key_;
  std::string text_;
  int alignment_;
  double widthTwips_ = 0;
  int widthPixels_ = -1;  // the section size widthTwips_ was set for
};

class ListItem {
 public:
  const std::string& Key() const { return key_; }
  void SetKey(const std::string& key);  // throws ControlError when another row has it
  const std::string& Text() const { return texts_[0]; }
  void SetText(const std::string& text);
  // The text of column i + 1 (i from 1); "" for a column never set.
  std::string SubItems(int i) const;
  void SetSubItems(int i, const std::string& text);
  int Index() const;  // 1-based position in the order shown
  bool Selected() const;
  void SetSelected(bool selected);
  bool Bold() const { return bold_; }
  void SetBold(bool bold);
  long ForeColor() const { return foreColor_ < 0 ? 0 : foreColor_; }
  void SetForeColor(long colour);
  // Icons by key (or 1-based index as text) in the list's image lists.
  const std::string& Icon() const { return icon_; }
  void SetIcon(const std::string& key) { icon_ = key; }
  const std::string& SmallIcon() const { return smallIcon_; }
  void SetSmallIcon(const std::string& key);
  void EnsureVisible();
  // The same once the event loop has handled what is waiting, before the list is painted: many
  // rows added and shown in one go (messages stored during a check) cost the view one layout
  // instead of one each. The last row asked for wins; a row removed meanwhile is not scrolled to.
  void EnsureVisibleSoon();
  std::string Tag;

 private:
  friend class ListView;
  friend class ListViewModel;
  ListItem(ListView* owner, std::string key) : owner_(owner), key_(std::move(key)) {}
  void Changed(int column);
  ListView* owner_;
  std::string key_;
  std::vector<std::string> texts_{std::string()};  // column 0 is Text
  std::vector<QString> shown_{QString()};          // the same texts for display and sorting
  std::string icon_, smallIcon_;
  bool bold_ = false;
  long foreColor_ = -1;
  int row_ = 0;  // position; valid while the owner's rowsValid_ is set
};

// lstEmails.ColumnHeaders().Add(0, "Subject", "Subject", 2000); lstEmails.ColumnHeaders()("Size")
class ColumnHeaderCollection {
 public:
  // index 0 appends. width < 0 gives the default width (1440 twips).
  ColumnHeader& Add(int index, const std::string& key, const std::string& text, double width = -1,
                    int alignment = lvwColumnLeft);
  int Count() const;
  ColumnHeader& Item(int index);              // 1-based
  ColumnHeader& Item(const std::string& key);
  ColumnHeader& operator()(int index) { return Item(index); }
  ColumnHeader& operator()(const std::string& key) { return Item(key); }
  ColumnHeader* Find(const std::string& key);
  void Remove(int index);
  void Clear();

 private:
  friend class ListView;
  explicit ColumnHeaderCollection(ListView& owner) : owner_(owner) {}
  ListView& owner_;
};

// lstEmails.ListItems().Add(0, "MSG" + n, subject, "New", "New"); lstEmails.ListItems()("MSG3")
class ListItemCollection {
 public:
  // index 0 appends; while Sorted, the row goes where the sort puts it. An empty key is no key.
  // Throws ControlError for a key that is not unique or an index out of range.
  ListItem& Add(int index = 0, const std::string& key = "", const std::string& text = "",
                const std::string& icon = "", const std::string& smallIcon = "");
  int Count() const;
  ListItem& Item(int index);                // 1-based, in the order shown
  ListItem& Item(const std::string& key);   // throws ControlError when missing
  ListItem& operator()(int index) { return Item(index); }
  ListItem& operator()(const std::string& key) { return Item(key); }
  ListItem* Find(const std::string& key);   // nullptr when missing
  void Remove(int index);
  void Remove(const std::string& key);
  void Clear();

 private:
  friend class ListView;
  explicit ListItemCollection(ListView& owner) : owner_(owner) {}
  ListView& owner_;
};

class ListView : public platform::ui::Control {
 public:
  explicit ListView(platform::ui::Container& container);
  ~ListView() override;

  // ColumnHeaders and ListItems, as the platform names the two collections.
  ColumnHeaderCollection& ColumnHeaders() { return columnHeaders_; }
  // The height (twips) that shows the headings and `rows` rows in the list's font.
  int HeightForRows(int rows) const;
  ListItemCollection& ListItems() { return listItems_; }

  // The row with the selection focus (or, without one, the first selected row); nullptr when
  // the list has none.
  ListItem* SelectedItem();
  // Selects the row and gives it the focus; nullptr clears the selection.
  void SetSelectedItem(ListItem* item);
  // Every selected row, in the order shown; the cost follows the selection, not the list.
  std::vector<ListItem*> SelectedItems() const;

  // --- appearance and behaviour
  ImageList* Icons() const { return icons_; }
  void SetIcons(ImageList* list);
  ImageList* SmallIcons() const { return smallIcons_; }
  void SetSmallIcons(ImageList* list);
  int View() const { return lvwReport; }
  bool MultiSelect() const { return multiSelect_; }
  void SetMultiSelect(bool on);
  bool GridLines() const { return gridLines_; }
  void SetGridLines(bool on);
  bool FullRowSelect() const { return fullRowSelect_; }
  void SetFullRowSelect(bool on);
  // The row under the pointer becomes selected after a short rest, without a click.
  bool HoverSelection() const { return hoverSelection_; }
  void SetHoverSelection(bool on);

  // Rows added or removed between BeginUpdate and EndUpdate reach the view in one go when
  // EndUpdate runs (as a list's redraw is switched off around a fill): filling many rows then
  // costs no work of the view per row. EndUpdate clears the selection.
  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return updating_; }

  // --- sorting: by the texts of column SortKey (0 = Text), without regard to case.
  bool Sorted() const { return sorted_; }
  void SetSorted(bool on);
  int SortKey() const { return sortKey_; }
  void SetSortKey(int column);
  int SortOrder() const { return sortOrder_; }
  void SetSortOrder(int order);

  // --- the user's hold on the list
  // Set by the owner when the user pressed a mouse button or a key in the list at a time the
  // list follows rows as they arrive: it stops following until ReleaseUserHold, so the rows the
  // user looks at stay where they are. A scroll asked for by EnsureVisibleSoon and not yet done
  // is dropped at every press or key in the list.
  bool UserHolds() const { return userHolds_; }
  void TakeUserHold() { userHolds_ = true; }
  void ReleaseUserHold() { userHolds_ = false; }

  // --- events (Click, DblClick, the mouse and key events are the Control's)
  platform::ui::Event<ColumnHeader&> ColumnClick;
  platform::ui::Event<ListItem&> ItemClick;

  // The Qt view, and the row behind one of its model rows (tests drive the view directly).
  QTreeView* TreeView() const;
  ListItem* ItemAtRow(int row) const;

 private:
  friend class ColumnHeader;
  friend class ListItem;
  friend class ListViewModel;
  friend class ListViewWidget;
  friend class ListViewDelegate;
  friend class ColumnHeaderCollection;
  friend class ListItemCollection;
  ColumnHeader& AddColumn(int index, const std::string& key, const std::string& text, double width, int alignment);
  ColumnHeader& ColumnAt(int index);
  ColumnHeader* FindColumn(const std::string& key);
  void RemoveColumn(int index);
  ListItem& AddItem(int index, const std::string& key, const std::string& text, const std::string& icon,
                    const std::string& smallIcon);
  ListItem& ItemAt(int index);
  ListItem* FindItem(const std::string& key);
  void RemoveItem(int index);
  void ClearItems();
  void EnsureRows() const;
  int RowOf(const ListItem* item) const;
  void Resort();
  std::size_t SortedPosition(const ListItem& item) const;
  bool Less(const ListItem& a, const ListItem& b) const;
  void ApplySortIndicator();
  void ItemChanged(ListItem* item, int column);
  void ColumnChanged(ColumnHeader* column);
  void ApplyColumnWidth(ColumnHeader& column);
  const QString& ShownText(const ListItem& item, int column) const;
  void ScrollToPending();
  void AnnounceRows() const;
  void DropPendingScroll();
  void RememberPainted();
  bool ShowAsPainted(const QPoint& at);

  ListViewWidget* view_;
  ListViewModel* model_;
  ColumnHeaderCollection columnHeaders_{*this};
  ListItemCollection listItems_{*this};
  std::vector<std::unique_ptr<ColumnHeader>> columns_;
  std::vector<std::unique_ptr<ListItem>> items_;
  std::unordered_map<std::string, ListItem*> byKey_;  // folded keys
  mutable bool rowsValid_ = true;
  // The rows the view knows: rows appended to a shown list reach it a few dozen times a second
  // at most, each time in one go, since every notice lays the whole list out. They are always
  // the last ones, and any other change or look at the view's rows announces them first.
  mutable int announced_ = 0;
  ImageList* icons_ = nullptr;
  ImageList* smallIcons_ = nullptr;
  bool multiSelect_ = false;
  bool gridLines_ = false;
  bool fullRowSelect_ = false;
  bool hoverSelection_ = false;
  bool sorted_ = false;
  bool updating_ = false;
  bool userHolds_ = false;
  // What the last paint showed: its top row (by pointer and key, which a rebuilt list does not
  // keep), where that row's top was, and where the painted rows ended (pixels of the viewport).
  struct Painted {
    bool valid = false;
    const ListItem* top = nullptr;
    std::string topKey;
    int topY = 0;
    int rowsEnd = 0;
  } painted_;
  int sortKey_ = 0;
  int sortOrder_ = lvwAscending;
};

}  // namespace platform::commctl
