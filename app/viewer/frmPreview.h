#pragma once
// The preview window: shows the message clicked in the main window's list. Only its shell is
// here so far; the message viewer's subsystem fills it.
#include "platform/ui/Form.h"

class frmPreview : public platform::ui::Form {
 public:
  frmPreview();
};
