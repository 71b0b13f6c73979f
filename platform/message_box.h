#pragma once

#include <string>

namespace tamblor {

// A modal box with a stop icon, `text` and an "OK" button; returns when it is closed.
// Events, timer ticks among them, go on being handled meanwhile.
void ShowStopMessage(const std::string& caption, const std::string& text);

}  // namespace tamblor
