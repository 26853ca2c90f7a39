#pragma once
// The compose window: one message for one account. A new window for every use; any number can
// be open at once. Its openers fill txtTo, txtCC, txtSubject and txtRecv after creating it,
// show it and set Tag to the sending account's number (empty: the account selected in the main
// window). The Send tool builds the message (MessageEntity.h), stores its Outbox copy and hands
// it to the send queue.
#include <string>
#include <vector>

#include "platform/commctl/ImageList.h"
#include "platform/commctl/Toolbar.h"
#include "platform/dialogs/CommonDialog.h"
#include "platform/richtext/RichText.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DragDrop.h"
#include "platform/ui/Form.h"
#include "platform/ui/Menu.h"

class frmSend : public platform::ui::Form {
 public:
  frmSend();
  ~frmSend() override;

  // --- menus
  platform::ui::Menu mnuMessage{*this, "&Message"};
  platform::ui::Menu mnuSend{mnuMessage, "&Send Message", "Ctrl+S"};
  platform::ui::Menu mnuQueue{mnuMessage, "S&end Queued", "Ctrl+Q"};
  platform::ui::Menu mnuEncrypt{mnuMessage, "&Encrypt Message", "Ctrl+Ins"};
  platform::ui::Menu mnuAttach{mnuMessage, "&Attach File", "Ctrl+A"};
  platform::ui::Menu mnuSave{mnuMessage, "&Save to File", "Ctrl+F"};
  platform::ui::Menu mnuOpen{mnuMessage, "&Open from File", "Ctrl+O"};
  platform::ui::Menu mnuRTF{mnuMessage, "&Use Rich Text Format", "Ctrl+R"};
  platform::ui::Menu mnuSig{mnuMessage, "&Use Signature", "Ctrl+U"};
  platform::ui::Menu mnuAddr{mnuMessage, "&Open Address Book", "Ctrl+B"};
  platform::ui::Menu mnuPrint{mnuMessage, "&Print", "Ctrl+P"};
  platform::ui::Menu mnuSep{mnuMessage, "-"};
  platform::ui::Menu mnuClose{mnuMessage, "&Close", "Ctrl+F4"};

  platform::ui::Menu mnuSpell{*this, "&Spelling"};
  platform::ui::Menu mnuCheckSpell{mnuSpell, "&Check Spelling", "Ctrl+T"};
  platform::ui::Menu mnuAdd{mnuSpell, "&Add Selected Word", "Ctrl+Y"};
  platform::ui::Menu mnuRemove{mnuSpell, "&Remove Selected Word", "Ctrl+E"};
  platform::ui::Menu mnuReset{mnuSpell, "&Reset Colours", "Ctrl+D"};
  platform::ui::Menu mnuSuggest{mnuSpell, "&Suggestions for Selected Word"};
  platform::ui::MenuArray mnuSep2{mnuSuggest, "(No Suggestions)"};

  platform::ui::Menu mnuPlugs{*this, "&Plug-Ins"};
  platform::ui::Menu mnuSPlug{mnuPlugs, "&Setup Plugins"};
  platform::ui::MenuArray mnuPSep{mnuPlugs, "-"};  // item i + 1: send plug-in i

  // --- controls
  platform::commctl::ImageList imlSend;
  platform::commctl::Toolbar Toolbar1{*this};
  platform::ui::Label Label2{*this, "To:"};
  platform::ui::ComboBox txtTo{*this};  // recipients; the drop-down lists the nicknames
  platform::ui::Label Label1{*this, "Cc:"};
  platform::ui::TextBox txtCC{*this};
  platform::ui::Label Label3{*this, "Subject:"};
  platform::ui::TextBox txtSubject{*this};
  platform::ui::Label lblSize{*this, "Size:"};
  platform::ui::TextBox Text1{*this};  // font size of the selection (rich text only)
  platform::ui::Label lblFont{*this, "Font:"};
  platform::ui::ComboBox cboFonts{*this};  // font name of the selection (rich text only)
  platform::ui::Label Label4{*this, "Attachments"};
  platform::ui::ListBox lstAttach{*this};  // names of the attached files, in the order attached
  platform::ui::ComboBox cboSig{*this, platform::ui::vbComboDropdownList};
  platform::richtext::RichTextBox txtRecv{*this};
  platform::ui::ListBox lstSpell{*this};  // hidden work area of the spelling suggestions
  platform::ui::Label lblStat{*this};
  platform::richtext::RichTextDocument PrintBox;  // hidden work area of Send and Print
  platform::dialogs::CommonDialog Comm;

  // --- window state
  // The attachment parts, newest first, followed by the closing line.
  std::string Attachments;
  // The attached files' paths, in the order of lstAttach.
  std::vector<std::string> AttachmentPaths;
  // Set by the Send action just before it closes the window: closing then asks nothing.
  bool Sent = false;
  // True while the window holds mail that was neither sent nor stored: closing it asks.
  bool HoldsUnsentText() const;
  // The Tag of a window whose account was removed: it goes out through no account, and Send,
  // Queue and the send plug-ins say so.
  static constexpr const char* kRemovedAccountTag = "-";
  static constexpr const char* kAccountRemovedText =
      "The account this message was written for has been removed, so the message can be neither sent nor queued. "
      "Copy its text into a new message of another account.";
  // A window's (or a viewer's) Tag once account `removed` is gone and every later account has
  // moved down by one; an empty Tag (the main window's account) or one that is no number stays.
  static std::string TagAfterRemoval(const std::string& tag, long removed);
  bool AccountRemoved() const { return Tag == kRemovedAccountTag; }
  // True while the Send action (Send or Queue) or a send plug-in of any compose window runs: an
  // account removal is refused meanwhile, since they read the window's account number once, at
  // their start, and pending events run inside them.
  static bool AnyWindowSending();
  // ProgIDs of the send plug-ins behind mnuPSep, by plug-in number.
  std::vector<std::string> SendProcClasses;

  // Attaches one file: its part goes in front of Attachments, its name to the end of
  // lstAttach. A file that cannot be read is reported and nothing is attached.
  void AddAttachment(const std::string& path);

  // The toolbar's click handler; the menu items press buttons through it too.
  void Toolbar1_ButtonClick(platform::commctl::ToolbarButton& button);
  void Toolbar1_ButtonMenuClick(platform::commctl::ButtonMenu& entry);

  // The Send button, whose tool tip carries the mode: "Q" stores in the Outbox only.
  platform::commctl::ToolbarButton& SendButton() { return Toolbar1.Buttons()("Send"); }

  // The handlers.
  void txtTo_Change();
  void txtSubject_Change();
  void cboFonts_Click();
  void Text1_Change();
  void txtRecv_SelChange();
  void lstAttach_KeyPress(int& keyAscii);
  void lstAttach_DblClick();
  void lstAttach_OLEDragDrop(platform::ui::DataObject& data);
  void txtTo_OLEDragDrop(platform::ui::DataObject& data);
  void txtCC_OLEDragDrop(platform::ui::DataObject& data);
  void mnuSend_Click();
  void mnuQueue_Click();
  void mnuEncrypt_Click();
  void mnuRTF_Click();
  void mnuSig_Click();
  void mnuAddr_Click();
  void mnuClose_Click();
  void mnuCheckSpell_Click();
  void mnuAdd_Click();
  void mnuRemove_Click();
  void mnuReset_Click();
  void mnuSep2_Click(int index);
  void mnuSPlug_Click();
  void mnuPSep_Click(int index);
  // Spelling (SpellCheck.cpp): the Spelling menu's and its submenu's opening steps, and the
  // word selection with the popup on a right click or Control click in txtRecv.
  void mnuSpell_Click();
  void mnuSuggest_Click();
  void txtRecv_MouseUp(int button, int shift, float x, float y);

 protected:
  void Form_Load() override;
  void Form_Placing() override;
  void Form_Activate() override;
  void Form_Resize() override;
  void Form_Room(int& width, int& height) override;
  void Form_QueryUnload(int& cancel, int unloadMode) override;
  void Form_Unload(int& cancel) override;

 private:
  void BuildToolbar();
  void PlaceControls();
  void WireEvents();
  void BuildPluginMenu();
  void ApplyCaptionRule();
  void PressButton(const std::string& key);
  void ShowRichTextControls(bool show);
  // The account the message goes out with: Tag, else the main window's selected account; -1
  // when its account was removed.
  long SendingAccount() const;
  // The Send action. True when it ran to its end (the message was stored or handed on).
  bool SendAction();
  // The Save, Open and Print tools and the send plug-in items (ComposeTools.cpp).
  void SaveMessageToFile();
  void OpenMessageFromFile();
  void PrintMessage();
  void RunSendPlugin(int index);
  // Makes the rich text: the message box's RTF, followed by the rich signature when given.
  std::string RichTextWithSignature(const std::string* richSignature);

  bool sending_ = false;            // the Send action is running (pending events may run in it)
  bool sendPluginRunning_ = false;  // a send plug-in has the message
  bool showingSelection_ = false;   // the formatting controls are being set from the selection
};
