// The toolkit for gui test programs: a wxApp initialised on the test's display with an
// active event loop, set up once before the first test case runs.
#pragma once

#include <functional>

namespace gui_test {

// Handles pending toolkit events until done() holds or the time runs out; returns done().
bool pump_events_until(const std::function<bool()>& done, int milliseconds = 5000);

}  // namespace gui_test
