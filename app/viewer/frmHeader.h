#pragma once
// "Message Header": a message's header block as plain text. A new window for every use; it
// opens where the last one was closed.
#include "platform/richtext/RichText.h"
#include "platform/ui/Form.h"

class frmHeader : public platform::ui::Form {
 public:
  frmHeader();

  platform::richtext::RichTextBox txtRTF{*this};

 protected:
  void Form_Load() override;
  void Form_Resize() override;
  void Form_Unload(int& cancel) override;
};
