#pragma once
// Room for the controls of a form. Window layouts are given in twips for an older system font
// and frame; the fonts here are wider. Before a form is shown its layout is spread where a
// caption does not fit its control in the control's own font (the control is widened or made
// taller, and what lies to its right or below moves by as much, so the controls keep their places
// relative to each other), and the window is made large enough to hold every visible control.
//
// A form's Resize handler places controls from the form's outer size with the older frame in
// mind: a control it places that then ends a few pixels past its container's edge is trimmed to
// the edge (never by more than the frame's size). Controls it places are otherwise its own.
#include <QPointer>
#include <QRect>
#include <vector>

class QWidget;

namespace platform::ui {

class Form;

namespace detail {

// How a window may grow across or down after its layout was spread.
enum class Growth {
  None,   // not at all
  Added,  // by what the spreading took now (a window the user made smaller stays so)
  Whole,  // until it holds every visible control
};

// Spreads the layout of the form's controls so every caption fits and grows the window as asked.
// `placed` are the controls the form's Resize handler positions itself: they stay where it puts
// them, and the window is not grown for them.
void FitLayout(Form& form, const std::vector<QPointer<QWidget>>& placed, Growth across, Growth down);

// Notes, while it lives, every control whose geometry the program sets (a Resize handler runs).
class GeometryWrites {
 public:
  GeometryWrites();
  ~GeometryWrites();
  GeometryWrites(const GeometryWrites&) = delete;
  GeometryWrites& operator=(const GeometryWrites&) = delete;
  // Called by the controls when their geometry is set.
  static void Note(QWidget* widget);
  const std::vector<QPointer<QWidget>>& Widgets() const { return widgets_; }

 private:
  std::vector<QPointer<QWidget>> widgets_;
};

// After a Resize handler: the controls it placed are added to `placed`; those that now end at
// most `slackX` / `slackY` pixels past their container's right / bottom edge are trimmed to it.
void TrimPlacedControls(const GeometryWrites& writes, int slackX, int slackY, std::vector<QPointer<QWidget>>& placed);

}  // namespace detail
}  // namespace platform::ui
