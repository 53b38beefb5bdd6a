#pragma once
// Keeping a window over the whole work area of its screen.

class QWidget;

namespace platform {

// Maximises the window and makes it cover its screen's work area until it is hidden. Where
// no window manager maximises it (as on most tills), or where the platform answers the show
// and the maximising late with sizes of its own, each later change of its geometry is met by
// setting the work area again; a few times at most, so that a window manager holding the
// window at a place of its own is not fought for ever.
void coverScreen(QWidget *window);

} // namespace platform
