#pragma once

namespace vistrel::views {

// Tells the global input monitors of each press (a mouse button or the wheel) that one of this
// application's windows takes in, as Qt hands it over and before any window acts on it
// (platform::noteOwnPress). A click on the recording bar's Stop then stays out of the recording
// even when the bar has already shrunk away from under the pointer by the time a monitor's
// thread, late on a busy machine, looks at the press. Installed once for the application; later
// calls do nothing. Nothing happens off X11.
void noteOwnPressesForGlobalInput();

}  // namespace vistrel::views
