#pragma once
// Room for the controls of a form. Window layouts are given in twips for an older system font
// and frame; the fonts here are wider. Before a form is shown its layout is spread where a
// caption does not fit its control in the control's own font (the control is widened or made
// taller, and what lies to its right or below moves by as much, so the controls keep their places
// relative to each other), and the window is made large enough to hold every visible control.
//
// A form's Resize handler places controls from the form's outer size with the older frame in
// mind. What it sets of a control (its left, top, width or height) stays its own: the layout
// moves or sizes the control only in what the handler leaves alone, and the window is not grown
// for such controls. A control the handler placed that ends past its container's edge is shown
// cut at the edge while it reads back as set.
#include <QPointer>
#include <vector>

class QComboBox;
class QFontMetricsF;
class QWidget;

namespace platform::ui {

class Form;

namespace detail {

// A caption as a control shows it: "&x" is x, "&&" is "&".
QString Shown(const QString& caption);

// `text` cut to `width` pixels with "..." at its end when it is wider; else the whole text.
QString WithEndEllipsis(const QString& text, const QFontMetricsF& fm, double width);

// Width (pixels) a drop-down list box needs to show `text` whole beside its arrow.
int ComboWidthNeed(const QComboBox* c, const QString& text);

// Parts of a control's geometry the program sets.
enum GeometryParts : int { kSetLeft = 1, kSetTop = 2, kSetWidth = 4, kSetHeight = 8, kSetAll = 15 };

// A control and the parts of its geometry a Resize handler sets.
struct Placed {
  QPointer<QWidget> widget;
  int parts = 0;
};

// How a window may grow across or down after its layout was spread.
enum class Growth {
  None,   // not at all
  Added,  // by what the spreading took now (a window the user made smaller stays so)
  Whole,  // until it holds every visible control
};

// Spreads the layout of the form's controls so every caption fits and grows the window as asked.
// Returns whether a control the Resize handler places was moved or widened: the handler then has
// to place the controls again.
bool FitLayout(Form& form, const std::vector<Placed>& placed, Growth across, Growth down);

// Notes, while it lives, every control whose geometry the program sets (a Resize handler runs).
class GeometryWrites {
 public:
  GeometryWrites();
  ~GeometryWrites();
  GeometryWrites(const GeometryWrites&) = delete;
  GeometryWrites& operator=(const GeometryWrites&) = delete;
  // Called by the controls when their geometry is set.
  static void Note(QWidget* widget, int parts);
  const std::vector<Placed>& Writes() const { return writes_; }

 private:
  std::vector<Placed> writes_;
};

// After a Resize handler: what it set is added to `placed`, and the controls it placed that end
// past their container's right or bottom edge are shown cut at the edge.
void KeepPlacedControls(const GeometryWrites& writes, std::vector<Placed>& placed);

}  // namespace detail
}  // namespace platform::ui
