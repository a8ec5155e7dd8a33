/* The main window's View menu and mouse: the commands of the new menu and
   of the arrow keys, the menu's states, the wheel, the left button (drag a
   zoomed image, double-click for full screen), and the messages of the
   follower's timer and the decoding worker. */
#include "viewer.h"

#include "resource.h"

#include <stdlib.h>

namespace {

/* Parts of the window an arrow key or a wheel notch moves a zoomed image by. */
constexpr int MOVE_PARTS = 10;

/* The wheel's turn not yet acted on, in WHEEL_DELTA units. */
int wheel_rest = 0;

/* The last button press, to tell a double-click (the class has no
   CS_DBLCLKS, so the second click is a second WM_LBUTTONDOWN). */
LONG last_click_time = 0;
POINT last_click = {0, 0};
int last_click_valid = 0;

int move_step(HWND window, int horizontal)
{
    RECT client = {0, 0, 0, 0};
    GetClientRect(window, &client);
    int step = (horizontal ? client.right : client.bottom) / MOVE_PARTS;
    return step > 0 ? step : 1;
}

/* Left and Right move a zoomed image that is larger than the window,
   and step otherwise. */
void move_or_step(HWND window, int direction, int step)
{
    if (view_can_move(window))
        move_view(window, direction * move_step(window, 1), 0);
    else
        step_image(window, step);
}

void move_vertically(HWND window, int direction)
{
    move_view(window, 0, direction * move_step(window, 0));
}

/* One notch: with Ctrl a zoom about the pointer; otherwise a step (down
   is next) while the image is fitted, or a move of the zoomed image. */
void wheel_notch(HWND window, int up, WPARAM wparam, LPARAM lparam)
{
    if (GET_KEYSTATE_WPARAM(wparam) & MK_CONTROL) {
        POINT point = {(LONG)(short)LOWORD(lparam), (LONG)(short)HIWORD(lparam)};
        ScreenToClient(window, &point);
        zoom_at_point(window, up, point.x, point.y);
    } else if (view_is_zoomed()) {
        move_vertically(window, up ? 1 : -1);
    } else {
        step_image(window, up ? STEP_PREVIOUS : STEP_NEXT);
    }
}

void on_wheel(HWND window, WPARAM wparam, LPARAM lparam)
{
    wheel_rest += GET_WHEEL_DELTA_WPARAM(wparam);
    while (wheel_rest >= WHEEL_DELTA) {
        wheel_rest -= WHEEL_DELTA;
        wheel_notch(window, 1, wparam, lparam);
    }
    while (wheel_rest <= -WHEEL_DELTA) {
        wheel_rest += WHEEL_DELTA;
        wheel_notch(window, 0, wparam, lparam);
    }
}

/* The second press soon enough and near enough to the first. */
int is_double_click(POINT point)
{
    LONG now = GetMessageTime();
    int is_double = last_click_valid && (UINT)(now - last_click_time) <= GetDoubleClickTime() &&
                    abs(point.x - last_click.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                    abs(point.y - last_click.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    last_click_valid = !is_double;
    last_click_time = now;
    last_click = point;
    return is_double;
}

void on_button_down(HWND window, LPARAM lparam)
{
    POINT point = {(LONG)(short)LOWORD(lparam), (LONG)(short)HIWORD(lparam)};
    if (is_double_click(point)) {
        end_drag(window);
        toggle_full_screen(window);
        return;
    }
    begin_drag(window, point.x, point.y);
}

void on_mouse_move(HWND window, LPARAM lparam)
{
    drag_to(window, (short)LOWORD(lparam), (short)HIWORD(lparam));
    inspector_pointer_moved(window, (short)LOWORD(lparam), (short)HIWORD(lparam));
}

} // namespace

/* Gives 1 for a command of the View menu or of the arrow keys. */
int on_view_command(HWND window, WORD command)
{
    switch (command) {
    case CMD_NEXT_IMAGE: step_image(window, STEP_NEXT); return 1;
    case CMD_PREVIOUS_IMAGE: step_image(window, STEP_PREVIOUS); return 1;
    case CMD_FIRST_IMAGE: step_image(window, STEP_FIRST); return 1;
    case CMD_LAST_IMAGE: step_image(window, STEP_LAST); return 1;
    case CMD_ZOOM_IN: zoom_by_step(window, 1); return 1;
    case CMD_ZOOM_OUT: zoom_by_step(window, 0); return 1;
    case CMD_ACTUAL_SIZE: if (viewer.dib) zoom_to(window, 1.0); return 1;
    case CMD_FIT_TO_WINDOW: zoom_to(window, 0); return 1;
    case CMD_FULL_SCREEN:
        if (slideshow_running())
            end_slideshow(window);
        else
            toggle_full_screen(window);
        return 1;
    case CMD_LEAVE_FULL_SCREEN:
        end_slideshow(window);
        leave_full_screen(window);
        return 1;
    case CMD_SLIDESHOW: toggle_slideshow(window); return 1;
    case CMD_SLIDESHOW_INTERVAL: ask_slideshow_interval(window); return 1;
    case CMD_PIXEL_INSPECTOR: if (viewer.dib || inspector_open()) toggle_inspector(window); return 1;
    case CMD_IMAGE_DETAILS: show_image_details(window); return 1;
    case CMD_MOVE_LEFT: move_or_step(window, 1, STEP_PREVIOUS); return 1;
    case CMD_MOVE_RIGHT: move_or_step(window, -1, STEP_NEXT); return 1;
    case CMD_MOVE_UP: move_vertically(window, 1); return 1;
    case CMD_MOVE_DOWN: move_vertically(window, -1); return 1;
    case CMD_PAUSE_ANIMATION: toggle_animation_pause(window); return 1;
    case CMD_NEXT_FRAME: step_animation(window, 1); return 1;
    case CMD_PREVIOUS_FRAME: step_animation(window, 0); return 1;
    }
    return 0;
}

/* Gives 1 when the message was handled here (its result is 0). */
int on_view_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_TIMER:
        if (wparam == TIMER_FOLLOW)
            check_followed_file(window);
        else if (wparam == TIMER_SLIDESHOW)
            slideshow_tick(window);
        else if (wparam == TIMER_NOTE)
            end_note(window);
        else if (wparam == TIMER_ANIMATION)
            animation_tick(window);
        else
            return 0;
        return 1;
    case WM_APP_PRELOAD_START: start_preload(window); return 1;
    case WM_APP_PRELOADED: preload_arrived(window, wparam, lparam); return 1;
    case WM_APP_ANIMATION_FRAME: animation_arrived(window, wparam); return 1;
    case WM_APP_POSITION_COUNTED: position_counted(window, wparam, lparam); return 1;
    case WM_MOUSEWHEEL: on_wheel(window, wparam, lparam); return 1;
    case WM_LBUTTONDOWN: on_button_down(window, lparam); return 1;
    case WM_MOUSEMOVE: on_mouse_move(window, lparam); return 1;
    case WM_MOUSELEAVE: inspector_pointer_left(window); return 1;
    case WM_LBUTTONUP: end_drag(window); return 1;
    }
    return 0;
}

/* The View menu: zooming and the slideshow need an image, stepping an
   image or a failed file's place to go on from; Full Screen and Slideshow
   are checked while they are on. */
void update_view_menu_state(HMENU menu)
{
    static const UINT image_commands[] = {CMD_ZOOM_IN,   CMD_ZOOM_OUT,        CMD_ACTUAL_SIZE,  CMD_FIT_TO_WINDOW,
                                          CMD_SLIDESHOW, CMD_PIXEL_INSPECTOR, CMD_IMAGE_DETAILS};
    static const UINT step_commands[] = {CMD_NEXT_IMAGE, CMD_PREVIOUS_IMAGE, CMD_FIRST_IMAGE, CMD_LAST_IMAGE};
    enable_for_image(menu, image_commands, sizeof image_commands / sizeof image_commands[0]);
    for (UINT command : step_commands)
        EnableMenuItem(menu, command, MF_BYCOMMAND | (can_step() ? MF_ENABLED : MF_GRAYED));
    CheckMenuItem(menu, CMD_FULL_SCREEN, MF_BYCOMMAND | (is_full_screen() ? MF_CHECKED : MF_UNCHECKED));
    CheckMenuItem(menu, CMD_SLIDESHOW, MF_BYCOMMAND | (slideshow_running() ? MF_CHECKED : MF_UNCHECKED));
    EnableMenuItem(menu, CMD_PAUSE_ANIMATION, MF_BYCOMMAND | (animation_playing() ? MF_ENABLED : MF_GRAYED));
    CheckMenuItem(menu, CMD_PAUSE_ANIMATION, MF_BYCOMMAND | (animation_paused() ? MF_CHECKED : MF_UNCHECKED));
    CheckMenuItem(menu, CMD_PIXEL_INSPECTOR, MF_BYCOMMAND | (inspector_open() ? MF_CHECKED : MF_UNCHECKED));
}

/* As a window starts and before it ends: the workers joined, nothing
   kept or followed, the timers gone, the slideshow, the note, the view,
   full screen, the place to step on from and the way of travel forgotten,
   no wheel turn or click waiting: a window begins with nothing that an
   earlier one left. */
void forget_view(HWND window)
{
    end_animation();
    close_inspector();
    forget_grid(window);
    forget_slideshow(window);
    end_note(window);
    stop_preload();
    end_travel();
    stop_following(window);
    forget_browse_place();
    forget_positions();
    end_drag(window);
    reset_view();
    forget_full_screen();
    viewer.travelling_back = 0;
    wheel_rest = 0;
    last_click_valid = 0;
}
