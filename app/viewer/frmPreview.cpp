#include "viewer/frmPreview.h"

frmPreview::frmPreview() {
  Name = "frmPreview";
  SetCaption("Preview");
}
