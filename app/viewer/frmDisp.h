#pragma once
// The viewer window: one per opened message. ShowMessage (viewer/ShowMessage.h) creates it and
// fills it: the header lines, the priority colour bar, and the body, either as one text or cut
// into parts that the part list `cboMIME` shows one at a time. The parts lie in files of the
// window's own private folder (viewer/PartFiles.h), which goes when the window closes.
//
// The toolbar's commands work on the message through the window's Tag (its account) and
// lblMsgNumb (its number); the window also keeps the message's store id, so that a command
// still finds it after messages before it were deleted. The attachment buttons, the drag of a
// shown picture and the links in the text work on the shown part (ViewerAttachments.cpp).
#include <string>
#include <string_view>

#include "platform/commctl/ImageList.h"
#include "platform/commctl/StatusBar.h"
#include "platform/commctl/Toolbar.h"
#include "platform/dialogs/CommonDialog.h"
#include "platform/loop/Timer.h"
#include "platform/richtext/RichText.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DragDrop.h"
#include "platform/ui/Form.h"
#include "viewer/MimeParts.h"
#include "viewer/PartlyShownText.h"

class frmDisp : public platform::ui::Form {
 public:
  frmDisp();
  ~frmDisp() override;

  // --- controls
  platform::commctl::ImageList imlDisp;                 // toolbar pictures and the attachment symbol "Eye"
  platform::commctl::Toolbar Toolbar1{*this};           // viewer commands
  platform::ui::ComboBox txtURL{*this};                 // never shown
  platform::ui::PictureBox cmdPriority{*this};          // priority colour bar
  platform::ui::Label lblFrom{*this};
  platform::ui::Label lblTo{*this};
  platform::ui::Label lblSubject{*this};
  platform::ui::Label lblTime{*this};
  platform::ui::Label lblDateReceived{*this};
  platform::ui::ComboBox cboMIME{*this, platform::ui::vbComboDropdownList};  // the part list
  platform::ui::CommandButton cmdExtract{*this, "&Extract to File"};
  platform::ui::Image Image1{*this};
  platform::richtext::RichTextBox txtRecv{*this};       // the message text
  platform::ui::PictureBox Picture1{*this};             // attachment symbol or picture
  platform::ui::CommandButton cmdView{Picture1, "     &View Attachment"};
  platform::commctl::StatusBar StatusBar1{*this};       // panel 1: the length line
  platform::richtext::RichTextDocument PrintBox;        // hidden copy for saving and printing
  platform::dialogs::CommonDialog Comm;
  // Window state, hidden.
  platform::ui::Label lblMsgNumb{*this};                // the message number
  platform::ui::Label lblFile{*this};                   // the part-file prefix ("" without part files)
  platform::ui::Label lblHead{*this};                   // the message's header block
  platform::ui::Label lblReply{*this};                  // the message's Reply-To
  platform::loop::Timer Timer1;                         // never started

  // --- handlers
  void cboMIME_Click();
  void Toolbar1_ButtonClick(platform::commctl::ToolbarButton& button);
  void cmdExtract_Click();
  void cmdView_Click();
  void txtRecv_MouseUp(int button, int shift, float x, float y);
  void Picture1_OLEStartDrag(platform::ui::DataObject& data, int& allowedEffects);

  // --- used by ShowMessage and the viewer's commands
  // Positions 13 to 17 of the toolbar: shown or hidden together.
  void SetBrowserGroupVisible(bool visible);
  bool BrowserGroupVisible();
  // Draws the part-file prefix into lblFile (once per window; makes the private folder).
  // Returns it, "" when no folder could be made.
  std::string PartFilePrefix();
  // The path of part file n (from 1); "" without a prefix.
  std::string PartFilePath(int n) const;
  // Writes part file n; false when it could not be written.
  bool WritePart(int n, std::string_view text);
  // The folder of this window's part files ("" before the first one).
  const std::string& PartFolder() const { return partFolder_; }
  // Puts a text into txtRecv by the given property.
  void ShowText(const std::string& text, ShownAs as);
  // Whether the last ShowText put this very text in by this property.
  bool IsShowing(const std::string& text, ShownAs as) const;
  // A large text goes in by parts (viewer/PartlyShownText.h): whether some is not in the box,
  // the box's position for a position of the whole text (showing the part around it), and the
  // text with all of it shown (what saving, replying and forwarding take).
  bool ShowsTextInPart() const { return partly_.InPart(); }
  long ShownPosition(long position, long length) { return partly_.BoxPosition(txtRecv, position, length); }
  std::string WholeShownText() const;
  // The attachment symbol with the View button, centred over the text.
  void ShowAttachmentSymbol();
  // Extract and View for a text sent in base64, beside the text it shows (the buttons by the
  // part list, no symbol over the text).
  void ShowButtonsBesideText();
  bool ButtonsBesideText() const { return buttonsBesideText_; }
  void SetStatusLine(const std::string& text);
  std::string StatusLine();
  // The Resize layout.
  void LayOutControls();
  // Keeps the store id of the shown message once Tag and lblMsgNumb are set: `storeId`, or
  // when that is "" the one its record holds now.
  void RememberStoredMessage(const std::string& storeId = "");
  // The account (Tag) as a number, -1 when it is none.
  long AccountNumber() const;
  // The shown message's number now: lblMsgNumb while that record still holds the message,
  // else the number it moved to (lblMsgNumb follows); -1 when the label is empty, the message
  // is gone, or the window does not know which one it shows.
  long MessageNumberNow();
  // Where a part's attachment lies in the private folder as a file of its own, under its bare
  // name; written there from `bytes` unless it is there already. "" when it cannot be written.
  std::string AttachmentFile(int part, const std::string& bareName, const std::string& bytes);

 protected:
  void Form_Load() override;
  void Form_Resize() override;
  void Form_Room(int& width, int& height) override;
  void Form_Activate() override;
  void Form_Unload(int& cancel) override;

 private:
  void BuildPictures();
  void BuildToolbar();
  void PlaceControls();
  // The header lines, the part list and the text box's top, from the window's width.
  void PlaceHeaderLines();
  // The widths (twips) the header columns need for their lines whole.
  int LeftColumnNeed() const;
  int RightColumnNeed() const;
  void RemovePartFiles();
  // The commands of the toolbar (ViewerCommands.cpp, ForwardAndResend.cpp).
  void BlockSender();
  void DeleteShownMessage();
  void StepToMessage(bool forward, bool unreadOnly);
  void AddSenderToAddressBook();
  void SaveMessage();
  void ReplyToMessage();
  void ForwardMessage();
  void ResendMessage();
  void PrintMessage();
  void ShowRawHeader();
  // The values the commands take from the labels.
  std::string ShownSubject() const;
  std::string ShownRecipients() const;
  std::string ShownSender() const;
  std::string SenderAddress() const;
  // The part file of the part shown now: its item in the list plus 1, or 1 for a body that is
  // not cut into parts.
  int ShownPart() const;
  // The path of the part shown now ("" without part files).
  std::string ShownPartPath() const;
  // Shows the picture in Picture1; false, changing nothing, when it cannot be decoded.
  bool ShowPicture(const std::string& bytes);
  std::string partFolder_;
  std::string storeId_;  // the shown message's store id ("" when unknown)
  bool buttonsBesideText_ = false;  // Extract and View offered for the text on show
  // What ShowText put in last: its property, length and hash.
  struct Shown {
    bool valid = false;
    ShownAs as = ShownAs::PlainText;
    std::size_t size = 0, hash = 0;
  } shown_;
  PartlyShownText partly_;
};
