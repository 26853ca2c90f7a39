#pragma once
// Events of the controls that need no widget (Timer, Winsock). The same alias as
// platform::ui::Event, so a handler type is the same whichever header declared it.
#include <functional>

namespace platform::loop {

template <class... Args>
using Event = std::function<void(Args...)>;

}  // namespace platform::loop
