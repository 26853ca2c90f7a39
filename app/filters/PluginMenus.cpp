/*
 * Rebuilds both plug-in menus and their class tables from one reading of the plug-in table,
 * dropping the old items before the new ones are loaded.
 */
#include "filters/PluginMenus.h"

#include "filters/PluginTable.h"
#include "mainwindow/frmMain.h"

namespace {

void UnloadAllButFirst(platform::ui::MenuArray& items) {
  for (int k : items.Indexes())
    if (k != items.LBound()) items.Unload(k);
}

}  // namespace

void RebuildPluginMenus(frmMain& f) {
  const std::vector<PluginTable::Entry> entries = PluginTable::ReadAll();
  const std::size_t n = entries.size();
  // Entries 0 to n; those of plug-ins without the flag keep what they held.
  StartPluginClasses.resize(n + 1);
  CheckPluginClasses.resize(n + 1);
  UnloadAllButFirst(f.mnuPSep);
  UnloadAllButFirst(f.mnuSSep);
  for (const PluginTable::Entry& e : entries) {
    const std::size_t i = std::size_t(e.Number);
    if (e.Start) {
      // The menu index is one above the plug-in number while the class slot equals it: plug-in 0
      // is item 1 with its class in slot 0.
      platform::ui::Menu& item = f.mnuPSep.Load(int(i + 1));
      item.SetCaption(e.Name);
      item.SetChecked(false);
      StartPluginClasses[i] = e.Class;
    }
    if (e.Check) {
      platform::ui::Menu& item = f.mnuSSep.Load(int(i + 1));
      item.SetCaption(e.Name);
      item.SetChecked(false);
      CheckPluginClasses[i] = e.Class;
    }
  }
}
