/*
 * Runs the address book window: a list of nicknames beside seven text boxes that show and edit the
 * selected entry. The list index doubles as the entry number in the address book file, so the list
 * is rebuilt from the file after each save, addition or deletion. LoadNickList does that and then
 * selects an entry through SelectAndShow, which also fills the boxes. While code changes the list,
 * filling_ is set so that List1_Click ignores it and only the user's own clicks load an entry
 * there.
 */
#include "composer/frmAddressBook.h"

#include <QPainter>
#include <QPixmap>

#include "accessories/OptionSettings.h"
#include "composer/AddressBookFile.h"
#include "core/Numbers.h"
#include "core/Settings.h"
#include "core/Status.h"
#include "platform/dialogs/Boxes.h"
#include "platform/ui/DragDrop.h"
#include "platform/ui/Screen.h"

namespace ui = platform::ui;
namespace cc = platform::commctl;

namespace {

constexpr long kWhite = 16777215;
constexpr long kDarkGreen = 32768;

// Draws a 16 by 16 icon in code: a rounded coloured square with a white character centred on it.
QIcon ToolPicture(const char* text, QColor colour) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawRoundedRect(0, 0, 16, 16, 3, 3);
  p.setPen(Qt::white);
  QFont f("DejaVu Sans");
  f.setPixelSize(12);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString::fromLatin1(text));
  return QIcon(pm);
}

}  // namespace

frmAddressBook::frmAddressBook() {
  Name = "frmAddressBook";
  SetCaption("Address Book");
  SetBorderStyle(ui::vbFixedSingle);
  SetMaxButton(false);
  SetWidth(7395);
  SetHeight(3465);
  SetBackColor(kDarkGreen);

  imlToolbar.Name = "imlToolbar";
  imlToolbar.Add(0, "Delete", ToolPicture("x", QColor(180, 0, 0)));
  imlToolbar.Add(0, "New", ToolPicture("+", QColor(0, 110, 180)));
  imlToolbar.Add(0, "Save", ToolPicture("S", QColor(0, 120, 60)));
  tlbAddress.Name = "tlbAddress";
  tlbAddress.SetImageList(&imlToolbar);
  tlbAddress.SetAlign(ui::vbAlignTop);
  struct B { const char* key; const char* tip; };
  // One key serves as the button's key and its picture's key, and tlbAddress_ButtonClick chooses
  // the action by it, so the three places must agree.
  for (const B& b : {B{"Delete", "Delete Selected Entry"}, B{"New", "Add New Entry"}, B{"Save", "Save Current Entry"}}) {
    auto& button = tlbAddress.Buttons().Add(0, b.key, "", cc::tbrDefault, b.key);
    button.SetToolTipText(b.tip);
  }
  Line1.Name = "Line1";
  Line1.SetPoints(0, 420, 7395, 420);
  Line1.SetBorderColor(kWhite);

  List1.Name = "List1";
  List1.Move(0, 480, 1695, 3180);
  List1.SetOLEDragMode(ui::vbOLEDragAutomatic);
  // Holds references, so the loop below sets up the window's own labels and boxes.
  struct Box { ui::Label& label; const char* labelName; ui::TextBox& box; const char* name; int left, top, width, height; };
  const Box boxes[] = {
      {Label1, "Label1", txtNick, "txtNick", 1800, 720, 2895, 285},
      {Label2, "Label2", txtName, "txtName", 1800, 1320, 2895, 285},
      {Label3, "Label3", txtPhone, "txtPhone", 1800, 1920, 2895, 285},
      {Label4, "Label4", txtEmail, "txtEmail", 1800, 2530, 2895, 285},
      {Label5, "Label5", txtComment, "txtComment", 1800, 3160, 2895, 285},
      {Label6, "Label6", txtICQ, "txtICQ", 4920, 720, 2415, 285},
      {Label7, "Label7", txtPostal, "txtPostal", 4920, 1320, 2415, 1455},
  };
  for (const Box& b : boxes) {
    b.box.Name = b.name;
    b.box.Move(b.left, b.top, b.width, b.height);
    b.label.Name = b.labelName;
    // Each label sits directly above its box: the box at 720 has its label from 465 to 720.
    b.label.Move(b.left, b.top - 255, b.width, 255);
    b.label.SetForeColor(kWhite);
    b.label.SetBackStyle(ui::vbTransparent);
  }

  tlbAddress.ButtonClick = [this](cc::ToolbarButton& b) { tlbAddress_ButtonClick(b); };
  List1.Click = [this] { List1_Click(); };
  // A drag from the list carries the shown entry's addresses to a compose window.
  List1.OLEStartDrag = [this](ui::DataObject& data, int&) {
    data.Clear();
    data.SetText(txtEmail.Text());
  };
}

void frmAddressBook::Form_Load() {
  // The position changes only when the setting is set and holds a whole number in range. The
  // limits also keep the later conversion to int from overflowing.
  if (auto left = WholeNumberInRange(GetRegSetting("APosL"), -100000000, 100000000);
      left && OptionSettings::IsSet(GetRegSetting("APosL")))
    SetLeft(int(*left));
  if (auto top = WholeNumberInRange(GetRegSetting("APosT"), -100000000, 100000000);
      top && OptionSettings::IsSet(GetRegSetting("APosT")))
    SetTop(int(*top));
  // A position saved on a larger screen could put the window out of reach, so one too near the
  // right or bottom edge, or beyond it, goes back to 100.
  if (Left() > ui::Screen.Width() - 1000) SetLeft(100);
  if (Top() > ui::Screen.Height() - 1000) SetTop(100);
  ApplyAppearance(*this);
  LoadNickList();
  // LoadNickList returns before filling the boxes when the list is empty, so entry 0 is read here
  // in either case.
  LoadEntry(0);
}

// Stores the position for the next Form_Load. Text typed into the boxes but not saved is not
// written.
void frmAddressBook::Form_Unload(int&) {
  SaveRegSetting("APosL", std::to_string(Left()));
  SaveRegSetting("APosT", std::to_string(Top()));
}

bool frmAddressBook::SaveEntry(long n) {
  // An entry is not stored without a nickname; the substitute also appears in the box.
  if (txtNick.Text().empty()) txtNick.SetText("Blank");
  AddressBookEntry e;
  e.Nick = txtNick.Text();
  e.Name = txtName.Text();
  e.Email = txtEmail.Text();
  e.Comment = txtComment.Text();
  e.Phone = txtPhone.Text();
  e.ICQ = txtICQ.Text();
  e.Postal = txtPostal.Text();
  return WriteAddressBookEntry(n, e);
}

// Replaces the text of all seven boxes, so edits not yet saved are lost.
void frmAddressBook::LoadEntry(long n) {
  AddressBookEntry e = ReadAddressBookEntry(n);
  txtName.SetText(e.Name);
  txtEmail.SetText(e.Email);
  txtComment.SetText(e.Comment);
  txtNick.SetText(e.Nick);
  txtPhone.SetText(e.Phone);
  txtPostal.SetText(e.Postal);
  txtICQ.SetText(e.ICQ);
}

// Loads the entry directly, because List1_Click does nothing while filling_ is set. The index must
// be a valid row.
void frmAddressBook::SelectAndShow(int index) {
  filling_ = true;
  List1.SetListIndex(index);
  filling_ = false;
  LoadEntry(index);
}

void frmAddressBook::LoadNickList() {
  // Read before Clear, which takes the selection away with the rows.
  int remembered = List1.ListIndex() < 0 ? 0 : List1.ListIndex();
  filling_ = true;
  List1.Clear();
  for (const std::string& nick : AddressBookNicknames()) List1.AddItem(nick);
  filling_ = false;
  // The boxes keep their text here; DeleteEntry clears them itself when the last entry has gone.
  if (List1.ListCount() == 0) return;
  // The remembered row may no longer exist after a deletion, in which case the first one is
  // selected.
  if (remembered > List1.ListCount() - 1 || List1.ListCount() == 1) remembered = 0;
  SelectAndShow(remembered);
}

void frmAddressBook::List1_Click() {
  // Without this test, a list change made by code could load an entry in the middle of a rebuild.
  if (filling_) return;
  if (List1.ListIndex() >= 0) LoadEntry(List1.ListIndex());
}

void frmAddressBook::ClearBoxes() {
  for (ui::TextBox* box : {&txtNick, &txtName, &txtPhone, &txtEmail, &txtComment, &txtICQ, &txtPostal}) box->SetText("");
}

void frmAddressBook::ReportWriteFailure() {
  platform::dialogs::MsgBox("The address book could not be written to " + AddressBookPath() +
                                ". Nothing was changed.",
                            platform::dialogs::vbOKOnly | platform::dialogs::vbExclamation);
}

void frmAddressBook::NewEntry() {
  std::string nick = platform::dialogs::InputBox("Nick?", "Add User");
  // An empty answer adds nothing.
  if (nick.empty()) return;
  // The new entry goes where the list ends, and is the one selected and shown, so Save fills
  // it in instead of overwriting the entry that was selected before.
  AddressBookEntry entry;
  entry.Nick = nick;
  std::optional<long> n = AddAddressBookEntry(entry);
  if (!n) {
    ReportWriteFailure();
    return;
  }
  filling_ = true;
  // Drops the old selection so that LoadNickList does not remember it; the new entry is selected
  // afterwards by its number.
  List1.SetListIndex(-1);
  filling_ = false;
  LoadNickList();
  // The number is checked against the rebuilt list, so a row that is not there is never selected.
  if (*n < List1.ListCount()) SelectAndShow(int(*n));
}

void frmAddressBook::DeleteEntry() {
  int k = List1.ListIndex();
  if (k < 0 || List1.ListCount() == 0) return;
  // On failure the list and boxes stay as they are, since nothing has been reloaded yet.
  if (!DeleteAddressBookEntry(k)) {
    ReportWriteFailure();
    return;
  }
  LoadNickList();
  // After a deletion the last entry is shown, not the neighbour: deleting row 1 of 5 leaves 4 rows
  // and selects row 3.
  if (List1.ListCount() == 0) ClearBoxes();
  else SelectAndShow(List1.ListCount() - 1);
}

void frmAddressBook::tlbAddress_ButtonClick(cc::ToolbarButton& button) {
  try {
    const std::string& key = button.Key();
    if (key == "Save") {
      int n = List1.ListIndex();
      // With no row selected there is no entry number to write to, so Save does nothing.
      if (n < 0) return;
      if (!SaveEntry(n)) ReportWriteFailure();
      // The nickname may have changed, so the list is read again; the same row stays selected if
      // it still exists.
      LoadNickList();
    } else if (key == "New") {
      NewEntry();
    } else if (key == "Delete") {
      DeleteEntry();
    }
  } catch (...) {
    // A failing button leaves the window as it is.
  }
}

void ShowAddressBookAnew() {
  // A window already loaded is unloaded first, so the one shown starts from a new instance instead
  // of keeping its old list and box texts.
  if (ui::IsSingleInstanceLoaded<frmAddressBook>()) ui::Unload(ui::SingleInstance<frmAddressBook>());
  ui::SingleInstance<frmAddressBook>().Show(ui::vbModeless);
}
