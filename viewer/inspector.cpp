/* The Pixel Inspector: a tool window owned by the main window, placed
   beside it, that shows for the image pixel under the pointer its place in
   the file (x and y from the top-left in the file's pixels, any turn
   undone), the file's own samples there, and the colour on screen.

   The samples come from the file itself (samples.h), read by one worker
   thread when the inspector opens and whenever another file (or the same
   file rewritten) comes on display. The job record is the worker's from
   its start until it posts WM_APP_SAMPLES_READ (wParam, the job's number),
   then the user-interface thread's, which joins the thread as it takes the
   result; a job that is no longer wanted is cancelled (the flag is read
   between rows) and joined before anything it holds is freed, and before
   the window goes. */
#include "viewer.h"

#include "resource.h"
#include "samples.h"

#include <stdio.h>
#include <string.h>

namespace {

#define INSPECTOR_CLASS_NAME "GLIMMERBOXINSPECTOR"
#define INSPECTOR_TITLE "Pixel Inspector"
#define OUTSIDE_TEXT "Outside the image"

constexpr size_t INSPECTOR_TEXT_SIZE = 640;
/* The window's size and its gap to the main window, in pixels; its lines. */
constexpr int TOOL_WIDTH = 440;
constexpr int TOOL_HEIGHT = 130;
constexpr int TOOL_GAP = 8;
constexpr int TEXT_MARGIN = 8;
constexpr int LINE_HEIGHT = 18;
constexpr int SWATCH_SIDE = 28;
constexpr int INDENT_SPACES = 4;

#define SAMPLES_NONE 0
#define SAMPLES_READING 1
#define SAMPLES_READY 2
#define SAMPLES_FAILED 3

struct SamplesJob {
    char path[MAX_PATH];
    HWND tool;
    unsigned number;
    FileSamples samples;
    char error[ERROR_TEXT_SIZE];
    int read;
    std::atomic<bool> cancel;
    HANDLE thread; /* the user-interface thread's: null while no job runs */
};

struct Inspector {
    HWND tool;
    HWND owner; /* the main window */
    char text[INSPECTOR_TEXT_SIZE];
    int has_colour;
    COLORREF colour;
    int has_point; /* the pointer's last place over the main window's client area */
    POINT point;
    int tracking; /* WM_MOUSELEAVE asked for */
    /* The samples of the file on display, and which file they are of. */
    int state;
    FileSamples samples;
    char error[ERROR_TEXT_SIZE];
    const BYTE *seen_dib;
    char samples_path[MAX_PATH];
    WIN32_FILE_ATTRIBUTE_DATA stamp;
};

Inspector inspector;
SamplesJob job;
unsigned job_count = 0;

DWORD WINAPI samples_worker(LPVOID parameter)
{
    SamplesJob *j = (SamplesJob *)parameter;
    j->read = read_file_samples(j->path, &j->samples, &j->cancel, j->error, sizeof j->error);
    PostMessageA(j->tool, WM_APP_SAMPLES_READ, j->number, (LPARAM)j);
    return 0;
}

void stop_job(void)
{
    if (!job.thread)
        return;
    job.cancel.store(true);
    WaitForSingleObject(job.thread, INFINITE);
    CloseHandle(job.thread);
    job.thread = NULL;
    free_file_samples(&job.samples);
}

void forget_samples(void)
{
    stop_job();
    free_file_samples(&inspector.samples);
    inspector.state = SAMPLES_NONE;
    inspector.samples_path[0] = '\0';
    inspector.seen_dib = NULL;
}

void start_job(const char *path)
{
    stop_job();
    free_file_samples(&inspector.samples);
    copy_text(job.path, sizeof job.path, path);
    job.tool = inspector.tool;
    job.number = ++job_count;
    job.read = 0;
    job.error[0] = '\0';
    job.cancel.store(false);
    memset(&job.samples, 0, sizeof job.samples);
    job.thread = CreateThread(NULL, 0, samples_worker, &job, 0, NULL);
    inspector.state = job.thread ? SAMPLES_READING : SAMPLES_FAILED;
    if (!job.thread)
        copy_text(inspector.error, sizeof inspector.error, "no thread could start");
}

void take_job(WPARAM number)
{
    if (!job.thread || number != job.number)
        return; /* a job stopped since */
    WaitForSingleObject(job.thread, INFINITE);
    CloseHandle(job.thread);
    job.thread = NULL;
    inspector.samples = job.samples;
    memset(&job.samples, 0, sizeof job.samples);
    inspector.state = job.read ? SAMPLES_READY : SAMPLES_FAILED;
    copy_text(inspector.error, sizeof inspector.error, job.error);
}

/* The samples follow the file on display: another block on display (a new
   image, a turn, a reload) reads the file again only when it is another
   file, or the same one written since. */
void follow_file(void)
{
    if (viewer.dib == inspector.seen_dib)
        return;
    if (!viewer.dib) { /* closed: nothing held for it */
        forget_samples();
        return;
    }
    inspector.seen_dib = viewer.dib;
    WIN32_FILE_ATTRIBUTE_DATA stamp;
    memset(&stamp, 0, sizeof stamp);
    GetFileAttributesExA(viewer.file_path, GetFileExInfoStandard, &stamp);
    if (inspector.state != SAMPLES_NONE && strcmp(inspector.samples_path, viewer.file_path) == 0 &&
        same_file_stamp(&stamp, &inspector.stamp))
        return;
    copy_text(inspector.samples_path, sizeof inspector.samples_path, viewer.file_path);
    inspector.stamp = stamp;
    start_job(viewer.file_path);
}

/* The image's pixel, as shown, under the client point: 0 outside it. */
int shown_pixel(HWND window, POINT point, int *x, int *y)
{
    DisplayLayout layout = view_layout(window);
    DibDimensions size = dib_dimensions(viewer.dib, viewer.dib_size);
    if (layout.width <= 0 || layout.height <= 0 || point.x < layout.x || point.y < layout.y ||
        point.x - layout.x >= layout.width || point.y - layout.y >= layout.height)
        return 0;
    /* The pixel that the nearest-neighbour stretch draws there. */
    *x = (int)((int64_t)(point.x - layout.x) * size.width / layout.width);
    *y = (int)((int64_t)(point.y - layout.y) * size.height / layout.height);
    return *x < size.width && *y < size.height;
}

/* The file's pixel that a shown pixel of the turned image comes from: the
   quarter turns undone, then the flip (the image on display is the file's
   flipped, then turned a quarter clockwise turn_quarters times). */
void file_pixel(int x, int y, int *file_x, int *file_y)
{
    DibDimensions size = dib_dimensions(viewer.dib, viewer.dib_size);
    int width = size.width, height = size.height;
    for (int q = viewer.turn_quarters; q > 0; q--) {
        int before_x = y, before_y = width - 1 - x;
        x = before_x, y = before_y;
        int side = width;
        width = height, height = side;
    }
    if (viewer.turn_flipped)
        x = width - 1 - x;
    *file_x = x, *file_y = y;
}

void build_text(HWND window, char *text, size_t size, int *has_colour, COLORREF *colour)
{
    int sx, sy;
    text[0] = '\0';
    *has_colour = 0;
    if (!viewer.dib || !inspector.has_point || !shown_pixel(window, inspector.point, &sx, &sy)) {
        copy_text(text, size, OUTSIDE_TEXT);
        return;
    }
    int fx, fy;
    file_pixel(sx, sy, &fx, &fy);
    append_line(text, size, "x %d, y %d\r\n", fx, fy);
    if (inspector.state == SAMPLES_READY)
        describe_file_samples(&inspector.samples, fx, fy, text, size);
    else if (inspector.state == SAMPLES_READING)
        append_text(text, size, "Reading the file's samples...\r\n");
    else
        append_line(text, size, "The file's samples can't be read: %s\r\n", inspector.error);
    /* An RLE bitmap on display is the file's own, its indexes those read. */
    const BYTE *expanded = inspector.state == SAMPLES_READY ? inspector.samples.expanded : NULL;
    /* Over the checkerboard the screen shows the pixel blended over its square. */
    *has_colour = checkered_color_at(sx, sy, inspector.point.x, inspector.point.y, colour) ||
                  dib_colour_at(viewer.dib, viewer.dib_size, viewer.bits_offset, expanded, sx, sy, colour);
    if (*has_colour)
        append_line(text, size, "On screen: #%02X%02X%02X", GetRValue(*colour), GetGValue(*colour),
                    GetBValue(*colour));
}

void update_text(HWND window)
{
    if (!inspector.tool)
        return;
    char text[INSPECTOR_TEXT_SIZE];
    int has_colour = 0;
    COLORREF colour = 0;
    build_text(window, text, sizeof text, &has_colour, &colour);
    if (strcmp(text, inspector.text) == 0 && has_colour == inspector.has_colour && colour == inspector.colour)
        return;
    copy_text(inspector.text, sizeof inspector.text, text);
    inspector.has_colour = has_colour;
    inspector.colour = colour;
    InvalidateRect(inspector.tool, NULL, FALSE);
}

/* One line of the text, its tabs drawn as indentation. */
void draw_line(HDC dc, int y, const char *line, size_t length)
{
    char drawn[INSPECTOR_TEXT_SIZE];
    size_t n = 0;
    for (size_t i = 0; i < length && n + INDENT_SPACES < sizeof drawn; i++)
        if (line[i] == '\t')
            for (int s = 0; s < INDENT_SPACES; s++)
                drawn[n++] = ' ';
        else
            drawn[n++] = line[i];
    TextOutA(dc, TEXT_MARGIN, y, drawn, (int)n);
}

void draw_swatch(HDC dc, const RECT *client)
{
    if (!inspector.has_colour)
        return;
    RECT swatch = {client->right - TEXT_MARGIN - SWATCH_SIDE, client->bottom - TEXT_MARGIN - SWATCH_SIDE,
                   client->right - TEXT_MARGIN, client->bottom - TEXT_MARGIN};
    HBRUSH brush = CreateSolidBrush(inspector.colour);
    FillRect(dc, &swatch, brush);
    DeleteObject(brush);
}

void paint_tool(HWND tool)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(tool, &paint);
    RECT client;
    GetClientRect(tool, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    int mode = SetBkMode(dc, TRANSPARENT);
    COLORREF previous = SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    int y = TEXT_MARGIN;
    for (const char *line = inspector.text; *line; y += LINE_HEIGHT) {
        size_t length = strcspn(line, "\r\n");
        draw_line(dc, y, line, length);
        line += length;
        if (*line == '\r')
            line++;
        if (*line == '\n')
            line++;
    }
    SetTextColor(dc, previous);
    SetBkMode(dc, mode);
    draw_swatch(dc, &client);
    EndPaint(tool, &paint);
}

void copy_inspector_text(void)
{
    copy_to_clipboard(inspector.tool, inspector.text, (DWORD)strlen(inspector.text) + 1, CF_TEXT);
}

int is_copy_key(const MSG *message)
{
    return message->message == WM_KEYDOWN && (message->wParam == 'C' || message->wParam == VK_INSERT) &&
           GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0;
}

void on_tool_destroyed(void)
{
    forget_samples();
    if (inspector.tracking) {
        TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE | TME_CANCEL, inspector.owner, 0};
        TrackMouseEvent(&track);
    }
    inspector.tracking = 0;
    inspector.tool = NULL;
    inspector.text[0] = '\0';
    inspector.has_colour = 0;
}

/* The pointer over the inspector itself is over no image. */
void on_tool_mouse_move(void)
{
    inspector.has_point = 0;
    update_text(inspector.owner);
}

LRESULT CALLBACK inspector_proc(HWND tool, UINT message, WPARAM wparam, LPARAM lparam)
{
    MSG key = {tool, message, wparam, lparam, 0, {0, 0}};
    switch (message) {
    case WM_PAINT: paint_tool(tool); return 0;
    case WM_ERASEBKGND: return 1; /* the paint covers every pixel */
    case WM_DESTROY: on_tool_destroyed(); return 0;
    case WM_APP_SAMPLES_READ: take_job(wparam); inspector_view_changed(inspector.owner); return 0;
    case WM_MOUSEMOVE: on_tool_mouse_move(); return 0;
    case WM_KEYDOWN:
        if (is_copy_key(&key)) {
            copy_inspector_text();
            return 0;
        }
        break;
    }
    return DefWindowProcA(tool, message, wparam, lparam);
}

int register_tool_class(void)
{
    WNDCLASSA tool_class;
    memset(&tool_class, 0, sizeof tool_class);
    tool_class.style = CS_HREDRAW | CS_VREDRAW;
    tool_class.lpfnWndProc = inspector_proc;
    tool_class.hInstance = viewer.instance;
    tool_class.hCursor = LoadCursorA(NULL, IDC_ARROW);
    tool_class.lpszClassName = INSPECTOR_CLASS_NAME;
    return RegisterClassA(&tool_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

/* Beside the main window: right of it, else left of it, else over its
   right edge, inside the monitor's work area. */
POINT tool_place(HWND window)
{
    RECT main = {0, 0, 0, 0};
    GetWindowRect(window, &main);
    MONITORINFO monitor;
    monitor.cbSize = sizeof monitor;
    RECT work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor))
        work = monitor.rcWork;
    POINT place = {main.right + TOOL_GAP, main.top};
    if (place.x + TOOL_WIDTH > work.right)
        place.x = main.left - TOOL_GAP - TOOL_WIDTH;
    if (place.x < work.left)
        place.x = main.right - TOOL_WIDTH - TOOL_GAP;
    if (place.y + TOOL_HEIGHT > work.bottom)
        place.y = work.bottom - TOOL_HEIGHT;
    if (place.y < work.top)
        place.y = work.top;
    return place;
}

void open_inspector(HWND window)
{
    if (!register_tool_class())
        return;
    POINT place = tool_place(window);
    inspector.tool = CreateWindowExA(WS_EX_TOOLWINDOW, INSPECTOR_CLASS_NAME, INSPECTOR_TITLE,
                                     WS_POPUP | WS_CAPTION | WS_SYSMENU, place.x, place.y, TOOL_WIDTH, TOOL_HEIGHT,
                                     window, NULL, viewer.instance, NULL);
    if (!inspector.tool) {
        show_message(window, MESSAGE_ERROR_DEFAULT, "Can't open the Pixel Inspector");
        return;
    }
    inspector.owner = window;
    ShowWindow(inspector.tool, SW_SHOWNOACTIVATE);
    inspector_view_changed(window);
}

} // namespace

void toggle_inspector(HWND window)
{
    if (inspector.tool)
        close_inspector();
    else
        open_inspector(window);
}

int inspector_open(void)
{
    return inspector.tool != NULL;
}

void inspector_pointer_moved(HWND window, int x, int y)
{
    if (inspector.tool && !inspector.tracking) {
        TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, window, 0};
        inspector.tracking = TrackMouseEvent(&track);
    }
    inspector.has_point = 1;
    inspector.point.x = x;
    inspector.point.y = y;
    update_text(window);
}

void inspector_pointer_left(HWND window)
{
    inspector.tracking = 0;
    inspector.has_point = 0;
    update_text(window);
}

void inspector_view_changed(HWND window)
{
    if (!inspector.tool)
        return;
    follow_file();
    update_text(window);
}

/* Ctrl+C (or Ctrl+Insert) in the inspector copies its text, before the
   main window's keys would take it for the image's Copy. */
int inspector_takes_message(const MSG *message)
{
    if (!inspector.tool || message->hwnd != inspector.tool || !is_copy_key(message))
        return 0;
    copy_inspector_text();
    return 1;
}

void close_inspector(void)
{
    if (inspector.tool)
        DestroyWindow(inspector.tool); /* WM_DESTROY forgets the rest */
    inspector.has_point = 0;
}

const char *inspector_text(void)
{
    return inspector.text;
}

HWND inspector_window(void)
{
    return inspector.tool;
}
