/*
 * Reports screen sizes and fonts, sets the program-wide pointer, wraps the clipboard and places
 * forms. Lengths are given out in twips, while Qt and SetWindowPos work in pixels, so they are
 * scaled by the twips per pixel on the way. The pointer number is the only state kept; everything
 * else is asked of Qt at each call.
 */
#include "platform/ui/Screen.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMimeData>
#include <QScreen>

#include "platform/text/Text.h"
#include "platform/ui/DragDrop.h"
#include "platform/ui/Form.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Units.h"

namespace platform::ui {

ScreenObject Screen;
ClipboardObject Clipboard;

namespace {
// The whole primary screen, panels included. Without a screen, 1024 by 768 stands in, so callers
// never get an empty size.
QRect ScreenPixels() {
  QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry() : QRect(0, 0, 1024, 768);
}
}  // namespace

int ScreenObject::Width() const { return TwipsFromPixelsX(ScreenPixels().width()); }
int ScreenObject::Height() const { return TwipsFromPixelsY(ScreenPixels().height()); }
// The qualified name is needed: a plain TwipsPerPixelX() would find this member and call itself
// without end.
int ScreenObject::TwipsPerPixelX() const { return platform::ui::TwipsPerPixelX(); }
int ScreenObject::TwipsPerPixelY() const { return platform::ui::TwipsPerPixelY(); }

namespace {

// Qt writes "Family [Foundry]" when more than one foundry offers a family; the family alone
// names the font as well (the font matching picks a foundry).
QString WithoutFoundry(const QString& family) {
  if (!family.endsWith(QLatin1Char(']'))) return family;
  const qsizetype open = family.lastIndexOf(QLatin1String(" ["));
  // "Nimbus Sans [urw]" becomes "Nimbus Sans". A name with nothing before the bracket is kept
  // whole.
  return open > 0 ? family.left(open) : family;
}

}  // namespace

std::vector<std::string> FontFamilyNames(const std::vector<std::string>& families) {
  QStringList names;
  for (const std::string& f : families) names.append(WithoutFoundry(text::ToQString(f)));
  // Sorting without regard to case puts equal families side by side, so comparing each with the
  // last one kept finds every duplicate.
  names.sort(Qt::CaseInsensitive);
  std::vector<std::string> out;
  QString last;
  for (const QString& n : names) {
    // Font names are matched without regard to case: "Lato" and "lato" are one family.
    if (n.isEmpty() || (!out.empty() && QString::compare(n, last, Qt::CaseInsensitive) == 0)) continue;
    out.push_back(text::FromQString(n));
    last = n;
  }
  return out;
}

std::vector<std::string> ScreenObject::FontList() const {
  std::vector<std::string> families;
  for (const QString& f : QFontDatabase::families()) families.push_back(text::FromQString(f));
  return FontFamilyNames(families);
}

std::string ScreenObject::ResolvedFont(const std::string& name) const {
  QFont font(text::ToQString(name));
  return text::FromQString(WithoutFoundry(QFontInfo(font).family()));
}

bool ScreenObject::MeetsAnyScreen(int left, int top, int width, int height, int margin) const {
  const int tx = TwipsPerPixelX(), ty = TwipsPerPixelY();
  // At least one pixel each way, since an empty rectangle would intersect no screen.
  QRect wanted(left / tx, top / ty, std::max(1, width / tx), std::max(1, height / ty));
  // The margin is capped at the rectangle's own size, so a small window can still pass. At 15
  // twips per pixel a margin of 600 is 40 pixels, but a window 300 twips wide needs only 20.
  const int mx = std::max(1, std::min(margin / tx, wanted.width()));
  const int my = std::max(1, std::min(margin / ty, wanted.height()));
  for (QScreen* s : QGuiApplication::screens()) {
    // Each screen is tested alone; parts lying on two screens are not added up.
    QRect common = s->geometry().intersected(wanted);
    if (common.width() >= mx && common.height() >= my) return true;
  }
  return false;
}

int ScreenObject::FontCount() const { return int(FontList().size()); }

std::string ScreenObject::Fonts(int index) const {
  // The whole list is built again for each call, so a loop over the fonts is cheaper with one
  // FontList.
  auto list = FontList();
  if (index < 0 || index >= int(list.size())) return std::string();
  return list[std::size_t(index)];
}

void ScreenObject::SetMousePointer(int pointer) {
  // Qt stacks override cursors. A pointer other than 0 means one of ours is on the stack, and it
  // is popped before the next is pushed, so they do not pile up.
  bool had = mousePointer_ != 0;
  mousePointer_ = pointer;
  int shape = QtCursorShapeFromPointer(pointer);
  if (had) QApplication::restoreOverrideCursor();
  if (shape >= 0) QApplication::setOverrideCursor(QCursor(Qt::CursorShape(shape)));
  else mousePointer_ = 0;
}

Form* ScreenObject::ActiveForm() const { return Form::ActiveForm(); }

std::string ClipboardObject::GetText() const {
  QClipboard* c = QGuiApplication::clipboard();
  return c ? text::FromQString(c->text()) : std::string();
}

void ClipboardObject::SetText(const std::string& t) {
  if (QClipboard* c = QGuiApplication::clipboard()) c->setText(text::ToQString(t));
}

void ClipboardObject::Clear() {
  if (QClipboard* c = QGuiApplication::clipboard()) c->clear();
}

bool ClipboardObject::GetFormat(int format) const {
  QClipboard* c = QGuiApplication::clipboard();
  const QMimeData* m = c ? c->mimeData() : nullptr;
  if (!m) return false;
  return DataObject::FromMimeData(*m).GetFormat(format);
}

bool SetWindowPos(Form& form, int insertAfter, int x, int y, int cx, int cy, int flags) {
  // Other insertAfter values leave the stay-on-top state as it is.
  if (insertAfter == HWND_TOPMOST) form.SetAlwaysOnTop(true);
  else if (insertAfter == HWND_NOTOPMOST) form.SetAlwaysOnTop(false);
  int tppx = TwipsPerPixelX(), tppy = TwipsPerPixelY();
  if (!(flags & SWP_NOMOVE)) {
    form.SetLeft(x * tppx);
    form.SetTop(y * tppy);
  }
  if (!(flags & SWP_NOSIZE)) {
    form.SetWidth(cx * tppx);
    form.SetHeight(cy * tppy);
  }
  // Hiding wins when both flags are given. Showing acts only on a loaded form that is hidden, and
  // only then can the focus move.
  if (flags & SWP_HIDEWINDOW) form.Hide();
  else if ((flags & SWP_SHOWWINDOW) && form.IsLoaded() && !form.Visible()) {
    form.Window()->show();
    if (!(flags & SWP_NOACTIVATE)) form.SetFocus();
  }
  return true;
}

}  // namespace platform::ui
