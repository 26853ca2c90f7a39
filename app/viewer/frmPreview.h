#pragma once
// "Preview Window": the one pane beside the main window that shows the message clicked in its
// list (the main window fills it). Its placement and the always-on-top choice come from the
// settings; closing it stores the placement and switches the preview off.
#include "core/MessageRecord.h"
#include "platform/commctl/ImageList.h"
#include "platform/richtext/RichText.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "viewer/PartlyShownText.h"

class frmPreview : public platform::ui::Form {
 public:
  frmPreview();

  platform::ui::PictureBox cmdPriority{*this};    // the message's priority colour
  platform::richtext::RichTextBox txtRecv{*this};  // the previewed header lines and text
  platform::commctl::ImageList imlDisp;
  platform::ui::Label lblSEL{*this};               // hidden: account + row key of the message shown
  // The previewed text when it is large: its first part is shown, a click on the last line
  // shows more.
  PartlyShownText bodyText;

  // Pixels for a length in twips as the placement counts them: 15 twips a pixel, halves to the
  // even neighbour.
  static int PlacementPixels(int twips);

 protected:
  void Form_Load() override;
  void Form_Resize() override;
  void Form_Unload(int& cancel) override;
};

// Puts the message's text (of a multipart message, its first part that is not multipart
// itself) after what the preview's box holds.
void PreviewMessageBody(frmPreview& p, const MessageRecord& msg);
