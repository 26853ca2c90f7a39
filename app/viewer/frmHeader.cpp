/*
 * Shows text in one box that follows the window's size. Loading applies each stored bound on its
 * own, so a missing or unreadable one keeps the constructor's value; unloading writes the same
 * four settings back.
 */
#include "viewer/frmHeader.h"

#include "core/Numbers.h"
#include "core/Settings.h"

namespace {

// A stored geometry value: neither "False" nor empty, and a number.
std::optional<int> StoredValue(const std::string& name) {
  std::string v = GetRegSetting(name);
  if (v == "False" || v.empty()) return std::nullopt;
  // These limits are the range of a 32-bit int, so the cast below loses nothing.
  auto n = WholeNumberInRange(v, -2147483647 - 1, 2147483647);
  if (!n) return std::nullopt;
  return int(*n);
}

}  // namespace

frmHeader::frmHeader() {
  Name = "frmHeader";
  SetCaption("Message Header");
  Move(0, 0, 7050, 3915);
  txtRTF.Name = "txtRTF";
  txtRTF.Move(0, 0, 6930, 3495);
}

void frmHeader::Form_Load() {
  if (auto v = StoredValue("HLeft")) SetLeft(*v);
  if (auto v = StoredValue("HTop")) SetTop(*v);
  if (auto v = StoredValue("HHeight")) SetHeight(*v);
  if (auto v = StoredValue("HWidth")) SetWidth(*v);
}

void frmHeader::Form_Resize() {
  // The margins match the constructor's sizes: 7050 - 120 = 6930 and 3915 - 420 = 3495.
  const int w = Width() - 120, h = Height() - 420;
  try {
    if (w >= 0) txtRTF.SetWidth(w);
    if (h >= 0) txtRTF.SetHeight(h);
  } catch (...) {
  }
}

void frmHeader::Form_Unload(int&) {
  SaveRegSetting("HLeft", NormalLeft());
  SaveRegSetting("HTop", NormalTop());
  SaveRegSetting("HHeight", NormalHeight());
  SaveRegSetting("HWidth", NormalWidth());
}
