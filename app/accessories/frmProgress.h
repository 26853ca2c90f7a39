#pragma once
// The floating strip that mirrors the status text and progress bar during mail transfers.
#include "platform/commctl/ProgressBar.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

class frmProgress : public platform::ui::Form {
 public:
  frmProgress();

  platform::commctl::ProgressBar Bar{*this};
  platform::ui::Label Label1{*this, "Welcome to Orvane Mail"};
  platform::ui::Shape Image1{*this};

 protected:
  void Form_Load() override;
  void Form_Unload(int& cancel) override;
};
