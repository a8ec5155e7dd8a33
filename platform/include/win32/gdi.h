/* GDI (gdi32): device-independent bitmaps, memory and paint device contexts,
   brushes, drawing and text. */
#ifndef GLIMMERBOX_WIN32_GDI_H
#define GLIMMERBOX_WIN32_GDI_H

#include "base.h"

/* Bitmap records, with their exact on-disk layouts. */
#pragma pack(push, 2)
typedef struct tagBITMAPFILEHEADER {
    /* Packing to 2 puts bfSize at offset 2 and makes the record 14 bytes; natural alignment would
       move it to offset 4 and give 16. */
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    /* Counted from the start of the file, so a block held without this header must subtract 14. */
    DWORD bfOffBits;
} BITMAPFILEHEADER, *LPBITMAPFILEHEADER, *PBITMAPFILEHEADER;
#pragma pack(pop)

typedef struct tagBITMAPCOREHEADER {
    /* The size comes first in both header kinds and tells them apart: 12 here, 40 or more for
       BITMAPINFOHEADER. */
    DWORD bcSize;
    WORD bcWidth;
    WORD bcHeight;
    WORD bcPlanes;
    WORD bcBitCount;
} BITMAPCOREHEADER, *LPBITMAPCOREHEADER, *PBITMAPCOREHEADER;

typedef struct tagBITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    /* Negative means the top row is stored first, so take the absolute value before computing
       sizes. */
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    /* Uncompressed rows are padded to 4 bytes: 5 pixels of 24 bits need 15 bytes and take 16. */
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    /* At 8 bits or fewer, 0 means a full table, such as 16 entries for 4 bits. */
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER, *LPBITMAPINFOHEADER, *PBITMAPINFOHEADER;

typedef struct tagRGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
} RGBQUAD, *LPRGBQUAD;

#pragma pack(push, 1)
/* Entries take 3 bytes against 4 in RGBQUAD, so a 16-colour table is 48 bytes here and 64 there. */
typedef struct tagRGBTRIPLE {
    BYTE rgbtBlue;
    BYTE rgbtGreen;
    BYTE rgbtRed;
} RGBTRIPLE, *PRGBTRIPLE, *LPRGBTRIPLE;
#pragma pack(pop)

typedef struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    /* Declared with one entry but used with as many as the table holds, so sizeof(BITMAPINFO) is
       too small for most tables. With BI_BITFIELDS and a 40-byte header, three DWORD masks sit
       here instead. */
    RGBQUAD bmiColors[1];
} BITMAPINFO, *LPBITMAPINFO, *PBITMAPINFO;

typedef struct tagBITMAPCOREINFO {
    BITMAPCOREHEADER bmciHeader;
    RGBTRIPLE bmciColors[1];
} BITMAPCOREINFO, *LPBITMAPCOREINFO, *PBITMAPCOREINFO;

/* biCompression */
#define BI_RGB 0L
#define BI_RLE8 1L
#define BI_RLE4 2L
#define BI_BITFIELDS 3L
#define BI_JPEG 4L
#define BI_PNG 5L

/* Colour-table use */
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1

/* Raster operations */
#define SRCCOPY (DWORD)0x00CC0020

/* Stretch modes */
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE

/* Stock objects */
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17

#define GDI_ERROR (0xFFFFFFFFL)
#define HGDI_ERROR ((HANDLE)(LONG_PTR)-1)

/* Background modes */
#define TRANSPARENT 1
#define OPAQUE 2

/* No RGB() result can equal this, since RGB leaves the top byte 0. */
#define CLR_INVALID 0xFFFFFFFF

WIN32_EXTERN_C HBITMAP WINAPI CreateDIBSection(HDC dc, CONST BITMAPINFO *info, UINT usage,
                                               VOID **bits, HANDLE section, DWORD offset);
WIN32_EXTERN_C HDC WINAPI CreateCompatibleDC(HDC dc);
WIN32_EXTERN_C BOOL WINAPI DeleteDC(HDC dc);
WIN32_EXTERN_C HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object);
WIN32_EXTERN_C BOOL WINAPI DeleteObject(HGDIOBJ object);
WIN32_EXTERN_C HGDIOBJ WINAPI GetStockObject(int index);
WIN32_EXTERN_C int WINAPI StretchDIBits(HDC dc, int x_dest, int y_dest, int dest_width, int dest_height,
                                        int x_src, int y_src, int src_width, int src_height,
                                        CONST VOID *bits, CONST BITMAPINFO *info, UINT usage, DWORD rop);
WIN32_EXTERN_C int WINAPI GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits,
                                    LPBITMAPINFO info, UINT usage);
WIN32_EXTERN_C int WINAPI SetStretchBltMode(HDC dc, int mode);
WIN32_EXTERN_C int WINAPI GetStretchBltMode(HDC dc);
WIN32_EXTERN_C HBRUSH WINAPI CreateSolidBrush(COLORREF color);
WIN32_EXTERN_C int WINAPI FillRect(HDC dc, CONST RECT *rect, HBRUSH brush);
WIN32_EXTERN_C BOOL WINAPI TextOutA(HDC dc, int x, int y, LPCSTR text, int length);
/* The width and height TextOutA gives the first `length` bytes of text in
   the device context's font. */
WIN32_EXTERN_C BOOL WINAPI GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, LPSIZE size);
WIN32_EXTERN_C COLORREF WINAPI SetTextColor(HDC dc, COLORREF color);
WIN32_EXTERN_C COLORREF WINAPI SetBkColor(HDC dc, COLORREF color);
WIN32_EXTERN_C int WINAPI SetBkMode(HDC dc, int mode);
WIN32_EXTERN_C COLORREF WINAPI GetPixel(HDC dc, int x, int y);

/* The file name of the colour profile of the display a device context
   draws on (a window's paint DC: the monitor the window is on; a memory
   DC: the primary one). */
WIN32_EXTERN_C BOOL WINAPI GetICMProfileA(HDC dc, LPDWORD size, LPSTR filename);

#endif
