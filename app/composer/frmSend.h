#pragma once
// The compose window; a new one for every use. Only what its openers fill is here so far (the
// recipients, the subject, the body, the toolbar's Send button): the composer's subsystem
// completes it.
#include "platform/commctl/Toolbar.h"
#include "platform/richtext/RichText.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

class frmSend : public platform::ui::Form {
 public:
  frmSend();

  platform::commctl::Toolbar Toolbar1{*this};
  platform::ui::Label Label2{*this, "To:"};
  platform::ui::ComboBox txtTo{*this};
  platform::ui::Label Label3{*this, "Subject:"};
  platform::ui::TextBox txtSubject{*this};
  platform::richtext::RichTextBox txtRecv{*this};

 protected:
  void Form_Load() override;
  void Form_Unload(int& cancel) override;
};
