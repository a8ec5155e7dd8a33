/* Inside the platform: the pixel surface that a paint device context draws
   on, so that the screen side (on Qt) can hand GDI a window's pixels and
   draw text for it. Pixels are 32 bits, bytes blue, green, red, unused, in
   rows of `stride` bytes, top row first. GDI sets the unused byte to 0xFF in
   every pixel it draws, so the pixels are also valid 0xffRRGGBB words. */
#ifndef GLIMMERBOX_GDI_SURFACE_H
#define GLIMMERBOX_GDI_SURFACE_H

#include <windows.h>

struct GdiSurface {
    BYTE *pixels;
    int width;
    int height;
    int stride;
};

struct GdiTextState {
    COLORREF text_color;
    COLORREF background_color;
    int background_mode;
};

/* Draws text on a surface for TextOutA; set by the screen back end. */
typedef BOOL (*GdiTextHook)(GdiSurface *surface, const RECT *clip, int x, int y, LPCSTR text, int length,
                            const GdiTextState *state);

void gdi_set_text_hook(GdiTextHook hook);

/* Measures text as the text hook draws it, for GetTextExtentPoint32A; set
   by the screen back end with the text hook. */
typedef BOOL (*GdiMeasureHook)(LPCSTR text, int length, SIZE *size);

void gdi_set_measure_hook(GdiMeasureHook hook);

/* A device context drawing on `surface`, clipped to `clip` (null: the whole
   surface). The caller keeps the surface alive until gdi_release_surface_dc. */
HDC gdi_create_surface_dc(GdiSurface *surface, const RECT *clip);
void gdi_release_surface_dc(HDC dc);

#endif
