/* glimmerbox_first_paint: the viewer as installed (our main, WinMain, the
   same resources) with the testing seam linked in and one hook added: the
   program notes the moment of the first paint that shows an image for
   launch_timer and closes its window, so that bench/viewer/run.sh can time
   a launch to its first paint and measure the memory it took to get
   there. */
#include "viewer.h"

#include "paint_clock.h"

#include <win32_testing.h>

namespace {

void close_after_image_paint(HWND window)
{
    if (viewer.dib != NULL) {
        note_first_paint();
        PostMessageA(window, WM_CLOSE, 0, 0);
    }
}

/* In place before main runs, since the hook needs no test to set it. */
bool install_hook(void)
{
    test_after_paint(close_after_image_paint);
    return true;
}

const bool hook_installed = install_hook();

} // namespace
