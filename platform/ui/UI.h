#pragma once
// Everything a window class needs: forms, the standard controls, control arrays, menus, keys,
// drag and drop, the screen and the clipboard.
#include "platform/ui/Control.h"
#include "platform/ui/ControlArray.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DragDrop.h"
#include "platform/ui/Form.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Units.h"
