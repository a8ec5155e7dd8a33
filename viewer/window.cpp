/* The main window: its class, its procedure, the commands of its menu and
   accelerators, the menu's states, the colour chooser for the custom
   background, and the message box through which every failure is told. */
#include "viewer.h"

#include "resource.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MAIN_CLASS_NAME "GLIMMERBOXCLASS"

namespace {

/* The place to come back to: full screen keeps the one before it. */
void keep_window_placement(HWND window)
{
    WINDOWPLACEMENT placement;
    placement.length = sizeof placement;
    if (full_screen_placement(&placement) || GetWindowPlacement(window, &placement))
        keep_placement(&placement);
}

/* A kept place is taken when it meets a monitor that is there and is no
   larger than that monitor's work area. */
int fits_a_monitor(const RECT *r)
{
    MONITORINFO monitor;
    monitor.cbSize = sizeof monitor;
    HMONITOR handle = MonitorFromRect(r, MONITOR_DEFAULTTONULL);
    if (handle == NULL || !GetMonitorInfoA(handle, &monitor))
        return 0;
    const RECT &work = monitor.rcWork;
    return r->right - r->left <= work.right - work.left && r->bottom - r->top <= work.bottom - work.top;
}

void on_destroy(HWND window)
{
    drop_preopen(); /* a worker ends before its window */
    keep_window_placement(window);
    forget_view(window);
    save_settings(window);
    free_image();
    PostQuitMessage(0);
}

/* The inspector follows what a paint shows: another image, zoom or place. */
void on_paint(HWND window)
{
    paint_main_window(window);
    inspector_view_changed(window);
}

void toggle_stretch(HWND window)
{
    viewer.stretchmode = toggled(viewer.stretchmode);
    InvalidateRect(window, NULL, TRUE);
}

/* A decode setting changed: the PNG on display is decoded again. */
void toggle_and_reload(HWND window, int *flag)
{
    *flag = toggled(*flag);
    reload_image(window);
}

void set_custom_background(HWND window)
{
    if (pick_custom_background(window, &viewer.decode.custom_bg))
        reload_image(window);
}

void run_dialog(HWND window, const char *name, DLGPROC procedure)
{
    DialogBoxParamA(viewer.instance, name, window, procedure, 0);
}

/* Gives 1 for a command of ours; the image commands do nothing without an
   image, from the menu or from a key. */
int on_command(HWND window, WORD command)
{
    if (on_grid_command(window, command))
        return 1;
    switch (command) {
    case CMD_EXIT: DestroyWindow(window); return 1;
    case CMD_STRETCH: toggle_stretch(window); return 1;
    case CMD_OPEN: prompt_open(window); return 1;
    case CMD_CLOSE: close_image(window); return 1;
    case CMD_ABOUT: run_dialog(window, "ABOUTDLG", about_dialog_proc); return 1;
    case CMD_SET_CUSTOM_BG: set_custom_background(window); return 1;
    case CMD_USE_CUSTOM_BG: toggle_and_reload(window, &viewer.decode.use_custom_bg); return 1;
    case CMD_USE_IMAGE_BG: toggle_and_reload(window, &viewer.decode.use_image_bg); return 1;
    case CMD_GAMMA_CORRECT: toggle_and_reload(window, &viewer.decode.gamma_correct); return 1;
    case CMD_COLOUR_MANAGEMENT: toggle_colour_management(window); return 1;
    case CMD_SAVE_PNG: if (viewer.dib) save_as_png(window); return 1;
    case CMD_SAVE_BMP: if (viewer.dib) save_as_bmp(window); return 1;
    case CMD_COPY: copy_image(window); return 1;
    case CMD_IMAGE_INFO: if (viewer.dib) run_dialog(window, "INFODLG", info_dialog_proc); return 1;
    }
    return on_view_command(window, command) || on_image_command(window, command) ||
           on_pixels_command(window, command) || on_sort_command(window, command);
}

void check_item(HMENU menu, UINT command, int flag)
{
    CheckMenuItem(menu, command, MF_BYCOMMAND | (flag ? MF_CHECKED : MF_UNCHECKED));
}

} // namespace

void close_image(HWND window)
{
    end_animation();
    drop_kept_image();
    free_image();
    viewer.file_path[0] = '\0';
    SetWindowTextA(window, APP_NAME);
    viewer.properties.has_image_bg = 0;
    viewer.properties.file_format = FORMAT_NONE;
    InvalidateRect(window, NULL, TRUE);
}

/* Items that need an image: grayed without one. */
void enable_for_image(HMENU menu, const UINT *commands, size_t count)
{
    for (size_t i = 0; i < count; i++)
        EnableMenuItem(menu, commands[i], MF_BYCOMMAND | (viewer.dib ? MF_ENABLED : MF_GRAYED));
}

void update_menu_state(HMENU menu)
{
    static const UINT image_commands[] = {CMD_IMAGE_INFO, CMD_COPY, CMD_CLOSE, CMD_SAVE_PNG, CMD_SAVE_BMP};
    enable_for_image(menu, image_commands, sizeof image_commands / sizeof image_commands[0]);
    check_item(menu, CMD_STRETCH, viewer.stretchmode);
    check_item(menu, CMD_USE_IMAGE_BG, viewer.decode.use_image_bg);
    check_item(menu, CMD_USE_CUSTOM_BG, viewer.decode.use_custom_bg);
    check_item(menu, CMD_GAMMA_CORRECT, viewer.decode.gamma_correct);
    check_item(menu, CMD_COLOUR_MANAGEMENT, viewer.decode.colour_management);
    update_view_menu_state(menu);
    update_image_menu_state(menu);
    update_pixels_menu_state(menu);
    update_grid_menu_state(menu);
    update_sort_menu_state(menu);
}

LRESULT CALLBACK main_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (on_grid_message(window, message, wparam, lparam) || on_view_message(window, message, wparam, lparam))
        return 0;
    switch (message) {
    case WM_CREATE: forget_view(window); return 0;
    case WM_DESTROY: on_destroy(window); return 0;
    case WM_PAINT: on_paint(window); return 0;
    case WM_ERASEBKGND: return 1; /* the paint covers every pixel */
    case WM_INITMENU: update_menu_state((HMENU)wparam); return 0;
    case WM_DROPFILES: handle_drop(window, (HDROP)wparam); return 0;
    case WM_DISPLAYCHANGE: on_display_change(window); return 0;
    case WM_COMMAND:
        if (on_command(window, LOWORD(wparam)))
            return 0;
        break;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

ATOM register_main_class(void)
{
    WNDCLASSA window_class;
    memset(&window_class, 0, sizeof window_class);
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = main_window_proc;
    window_class.hInstance = viewer.instance;
    window_class.hIcon = LoadIconA(viewer.instance, "ICONMAIN");
    window_class.hCursor = LoadCursorA(NULL, IDC_ARROW);
    window_class.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
    window_class.lpszMenuName = "MENUMAIN";
    window_class.lpszClassName = MAIN_CLASS_NAME;
    return RegisterClassA(&window_class);
}

/* The window comes up where it was left, or else at the system's default
   place and size; it is shown only once it is there. */
HWND create_main_window(void)
{
    HWND window = CreateWindowExA(0, MAIN_CLASS_NAME, APP_NAME, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                  CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, NULL, NULL,
                                  viewer.instance, NULL);
    if (!window)
        return NULL;
    WINDOWPLACEMENT placement;
    if (!kept_placement(&placement) || !fits_a_monitor(&placement.rcNormalPosition) ||
        !SetWindowPlacement(window, &placement))
        ShowWindow(window, SW_SHOW);
    return window;
}

int pick_custom_background(HWND owner, COLORREF *color)
{
    CHOOSECOLORA request;
    memset(&request, 0, sizeof request);
    request.lStructSize = sizeof request;
    request.hwndOwner = owner;
    request.hInstance = (HWND)viewer.instance; /* the record declares it so */
    request.rgbResult = *color;
    request.lpCustColors = viewer.custcolors;
    request.Flags = CC_RGBINIT | CC_FULLOPEN;
    if (!ChooseColorA(&request))
        return 0;
    *color = request.rgbResult;
    return 1;
}

void show_message(HWND owner, int kind, const char *format, ...)
{
    char text[MESSAGE_TEXT_SIZE];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments); /* cut when too long */
    va_end(arguments);

    const char *word = "Error";
    UINT icon = MB_ICONWARNING;
    if (kind == MESSAGE_ERROR)
        icon = MB_ICONERROR;
    else if (kind == MESSAGE_WARNING)
        word = "Warning";
    else if (kind == MESSAGE_NOTICE) {
        word = "Notice";
        icon = MB_ICONINFORMATION;
    }
    char caption[MESSAGE_CAPTION_SIZE];
    snprintf(caption, sizeof caption, "%s - %s", word, APP_NAME);

    /* The user is asked now, not kept waiting: no busy cursor over the box. */
    SetCursor(LoadCursorA(NULL, IDC_ARROW));
    SetForegroundWindow(owner);
    MessageBoxA(owner, text, caption, MB_OK | icon);
}

/* The busy cursor while an open, reload or save runs. */
HCURSOR begin_busy(void)
{
    return SetCursor(LoadCursorA(NULL, IDC_WAIT));
}

void end_busy(HCURSOR previous)
{
    /* A null cursor would hide the pointer. */
    SetCursor(previous ? previous : LoadCursorA(NULL, IDC_ARROW));
}
