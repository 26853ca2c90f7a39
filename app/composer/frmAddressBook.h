#pragma once
// The address book window (one instance): the nicknames on the left, the selected entry's
// values in the boxes, and a toolbar to delete, add and save entries. Every button writes to
// "mlsadd.ini" at once (AddressBookFile.h); there is no undo. Closing the window unloads it, so
// the next show reads the file again.
#include <string>

#include "platform/commctl/ImageList.h"
#include "platform/commctl/Toolbar.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

class frmAddressBook : public platform::ui::Form {
 public:
  frmAddressBook();

  platform::commctl::ImageList imlToolbar;
  platform::commctl::Toolbar tlbAddress{*this};
  platform::ui::Line Line1{*this};
  platform::ui::ListBox List1{*this};  // entry n at position n
  platform::ui::Label Label1{*this, "Nickame"};
  platform::ui::TextBox txtNick{*this};
  platform::ui::Label Label2{*this, "Name"};
  platform::ui::TextBox txtName{*this};
  platform::ui::Label Label3{*this, "Phone Number"};
  platform::ui::TextBox txtPhone{*this};
  platform::ui::Label Label4{*this, "Email Address(es)"};
  platform::ui::TextBox txtEmail{*this};
  platform::ui::Label Label5{*this, "Comments"};
  platform::ui::TextBox txtComment{*this};
  platform::ui::Label Label6{*this, "ICQ Pager Number"};
  platform::ui::TextBox txtICQ{*this};
  platform::ui::Label Label7{*this, "Postal Address"};
  platform::ui::TextBox txtPostal{*this, true};

  // Writes the values shown in the boxes as entry n (an empty nickname becomes "Blank").
  bool SaveEntry(long n);
  // Shows entry n in the boxes.
  void LoadEntry(long n);
  // Refills List1 from the file and selects and shows an entry.
  void LoadNickList();

  void tlbAddress_ButtonClick(platform::commctl::ToolbarButton& button);
  void List1_Click();

 protected:
  void Form_Load() override;
  void Form_Unload(int& cancel) override;

 private:
  void NewEntry();
  void DeleteEntry();
  void SelectAndShow(int index);
  void ClearBoxes();
  // Says that the address book file could not be written.
  static void ReportWriteFailure();
  bool filling_ = false;  // List1 is being refilled: its clicks are the window's own
};

// The main window's "&Address Book" and the compose window's "AB" button: close the window when
// it is loaded and show it anew, so it reads the file again.
void ShowAddressBookAnew();
