#pragma once
// Find in messages: the search window (one instance) and the search it runs. Each Find opens the
// next message of the chosen mailbox whose body holds the text in a new viewer window, with the
// text selected, and moves "Start at" on to the message after it.
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

// A found text waits to be selected in the next viewer window.
extern bool SearchHitPending;
// Its start and length in the text the viewer shows (byte positions of its message box).
extern long SearchHitStart;
extern long SearchHitLength;
// The item of the part list it was found in; -1: in the text the window opens on.
extern long SearchHitPart;

class frmSearch : public platform::ui::Form {
 public:
  frmSearch();

  platform::ui::Label lblToFind{*this, "Text to find:"};
  platform::ui::TextBox txtToFind{*this};
  platform::ui::Label lblUser{*this, "Search in:"};
  platform::ui::ComboBox cboUser{*this, platform::ui::vbComboDropdownList};  // item k: account k
  platform::ui::Label lblMsg{*this, "Start at:"};
  platform::ui::ComboBox cboMsg{*this, platform::ui::vbComboDropdownList};   // item i: message i
  platform::ui::CheckBox chkCase{*this, "Ignore case"};
  platform::ui::CommandButton cmdFind{*this, "&Find"};

  void cboUser_Click();
  void cmdFind_Click();
  // Fills "Start at" with the subjects of account `account`'s messages.
  void FillSubjectList(long account);
  // After account `removed` was removed: the accounts are listed again and the chosen one keeps
  // its mailbox (the main window's account when it was the removed one).
  void FollowAccountRemoval(long removed);

 protected:
  void Form_Load() override;

 private:
  void FillAccountList();
  long filledFor_ = -2;  // the account the subject list was filled for last
};

// Searches account `account`'s messages from `startIndex` (-1: from the first) for `text`, in
// their texts as the viewer shows them (decoded, HTML reduced, each part the part list shows);
// opens the first message that shows it, with the found text selected, or says that none does.
// Messages it only looks at keep their status, and each body is read once.
void FindInMessages(const std::string& text, bool ignoreCase, long startIndex, long account);
