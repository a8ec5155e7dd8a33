/* Painting the main window: the background brush, the image and its
   margins (drawing.cpp), or "GDI ERROR" when the system refuses to draw.
   Every pixel of the client area is painted exactly once, but for a note
   that a step left, drawn over the image in light text on a dark box for
   NOTE_MS. */
#include "viewer.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace {

const char GDI_ERROR_TEXT[] = "GDI ERROR";

/* The note's place from the client area's top left corner, and its
   colours. */
constexpr int NOTE_MARGIN = 8;
constexpr COLORREF NOTE_TEXT_COLOR = RGB(255, 255, 255);
constexpr COLORREF NOTE_BOX_COLOR = RGB(32, 32, 32);

/* The note on display, "" when none, and whether it stands over the
   image's top-left corner instead of the client area's. */
char note[MESSAGE_TEXT_SIZE];
int note_over_image = 0;
/* Counts the notes shown. */
unsigned notes_shown = 0;

/* With a blank on each side inside its box. */
void draw_note(HDC dc, HWND window)
{
    if (note[0] == '\0')
        return;
    int x = NOTE_MARGIN, y = NOTE_MARGIN;
    if (note_over_image && viewer.dib) {
        DisplayLayout image = view_layout(window);
        x += image.x > 0 ? image.x : 0;
        y += image.y > 0 ? image.y : 0;
    }
    char padded[MESSAGE_TEXT_SIZE + 2];
    int length = snprintf(padded, sizeof padded, " %s ", note);
    COLORREF text = SetTextColor(dc, NOTE_TEXT_COLOR);
    COLORREF box = SetBkColor(dc, NOTE_BOX_COLOR);
    int mode = SetBkMode(dc, OPAQUE);
    TextOutA(dc, x, y, padded, length);
    SetBkMode(dc, mode);
    SetBkColor(dc, box);
    SetTextColor(dc, text);
}

/* The brush of the margins: the image's own background colour, else the
   custom colour when it is in use (an sRGB colour, shown as the display
   shows sRGB), else the system window colour. */
HBRUSH choose_background_brush(int *created)
{
    *created = 1;
    if (viewer.properties.has_image_bg)
        return CreateSolidBrush(viewer.properties.image_bg);
    if (viewer.decode.use_custom_bg)
        return CreateSolidBrush(display_colour(viewer.decode.custom_bg));
    *created = 0;
    return GetSysColorBrush(COLOR_WINDOW);
}

} // namespace

/* The WM_PAINT handler. Gives 1 when an image was drawn, 0 when there was
   none or the system refused to draw it. */
int paint_main_window(HWND window)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    int created = 0;
    HBRUSH brush = choose_background_brush(&created);
    HGDIOBJ previous = SelectObject(dc, brush);
    int drawn = 0;
    if (!viewer.dib) {
        FillRect(dc, &client, brush);
    } else if (draw_view(dc, client.right, client.bottom, brush) > 0) {
        drawn = 1;
    } else {
        FillRect(dc, &client, brush);
        TextOutA(dc, 0, 0, GDI_ERROR_TEXT, (int)(sizeof GDI_ERROR_TEXT - 1));
    }
    draw_note(dc, window);
    SelectObject(dc, previous);
    if (created)
        DeleteObject(brush);
    EndPaint(window, &paint);
    return drawn;
}

void show_note(HWND window, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(note, sizeof note, format, arguments); /* cut when too long */
    va_end(arguments);
    note_over_image = 0;
    notes_shown++;
    SetTimer(window, TIMER_NOTE, NOTE_MS, NULL);
    InvalidateRect(window, NULL, TRUE);
}

void show_image_note(HWND window, const char *text)
{
    copy_text(note, sizeof note, text);
    note_over_image = 1;
    notes_shown++;
    SetTimer(window, TIMER_NOTE, WHERE_NOTE_MS, NULL);
    InvalidateRect(window, NULL, TRUE);
}

void end_note(HWND window)
{
    KillTimer(window, TIMER_NOTE);
    if (note[0] == '\0')
        return;
    note[0] = '\0';
    InvalidateRect(window, NULL, TRUE);
}

const char *note_text(void)
{
    return note;
}

unsigned note_count(void)
{
    return notes_shown;
}
