#pragma once
// "Tip of the Day": one randomly chosen line of the tips file, a button for another, and a box
// that switches the window off for later starts.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/random/Random.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

class frmTip : public platform::ui::Form {
 public:
  frmTip();

  platform::ui::PictureBox Picture1{*this};
  platform::ui::Label Label1{Picture1, "Did you know..."};
  platform::ui::Label lblTipText{Picture1};
  platform::ui::CommandButton cmdOK{*this, "OK"};
  platform::ui::CommandButton cmdNextTip{*this, "&Next Tip"};
  platform::ui::CheckBox chkLoadTipsAtStartup{*this, "&Show Tips at Startup"};

  std::vector<std::string> TipLines;  // the tips of the file, TipLines[k - 1] is tip k
  std::int32_t TipIndex = 0;          // number of the tip chosen last

  // Reads the tips file and shows a random tip; false (and no change) when there is no file.
  bool LoadTips(const std::string& file);
  void ShowRandomTip();
  void DisplayCurrentTip();

  void cmdNextTip_Click();
  void cmdOK_Click();
  void chkLoadTipsAtStartup_Click();

  // The lines of a tips file: a line ends at CR LF or a lone CR; a lone LF stays in the tip.
  static std::vector<std::string> SplitTips(const std::string& bytes);

 protected:
  void Form_Load() override;

 private:
  platform::random::SeededGenerator random_{0};
};

// Shows the tips window modeless beside the main window (500 twips right of and 1000 below its
// top-left corner) unless "ShowTips" is "0".
void ShowTipsWindow();
