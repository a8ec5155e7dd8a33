/* Icons and cursors (user32). An icon resource is an .ico file, read here
   into its images (PNG images, and bitmaps of 1, 4, 8, 24 or 32 bits with
   their transparency masks), which become a QIcon when a window or dialog
   first shows the icon: loading one needs no display. The system cursors
   are Qt's; a cursor set with SetCursor other than the arrow is shown on
   every window at once, busy program or not, until the arrow is set
   again. */
#include "gdi_dib.h"
#include "qt_backend.h"
#include "user_internal.h"

#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <string.h>

namespace {

constexpr int MAX_ICONS = 32;
constexpr int MAX_ICON_IMAGES = 16;
constexpr int MAX_ICON_SIDE = 256;
constexpr uintptr_t ICON_TAG = 0x7B000000;
constexpr int SYSTEM_APPLICATION_ICON = 32512;

struct IconRecord {
    bool used;
    const RcResource *resource; /* null for system icons and cursors */
    int system_id;
    bool cursor;
    Qt::CursorShape shape;
    QIcon icon;
    bool icon_made; /* a resource icon's QIcon: made on first need from images */
    int image_count;
    QSize sizes[MAX_ICON_IMAGES];
    QImage images[MAX_ICON_IMAGES];
};

IconRecord icons[MAX_ICONS];
HCURSOR current_cursor = nullptr;
bool override_active = false;
Qt::CursorShape override_shape = Qt::ArrowCursor;
int busy_shown_count = 0;

struct SystemCursor {
    int id;
    Qt::CursorShape shape;
};

const SystemCursor SYSTEM_CURSORS[] = {
    {32512, Qt::ArrowCursor}, /* IDC_ARROW */
    {32513, Qt::IBeamCursor}, /* IDC_IBEAM */
    {32514, Qt::WaitCursor},  /* IDC_WAIT */
};

HICON handle_of(int index)
{
    return reinterpret_cast<HICON>(ICON_TAG + (uintptr_t)index + 1);
}

IconRecord *record_of(HICON icon)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(icon);
    if ((value & ~(uintptr_t)0xFF) != ICON_TAG || value - ICON_TAG == 0 || value - ICON_TAG > MAX_ICONS)
        return nullptr;
    IconRecord *r = &icons[value - ICON_TAG - 1];
    return r->used ? r : nullptr;
}

IconRecord *new_record(int *index)
{
    for (int i = 0; i < MAX_ICONS; i++) {
        if (!icons[i].used) {
            icons[i] = IconRecord{};
            icons[i].used = true;
            *index = i;
            return &icons[i];
        }
    }
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

uint32_t le32(const BYTE *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

unsigned le16(const BYTE *p)
{
    return (unsigned)p[0] | (unsigned)p[1] << 8;
}

/* One pixel of a colour row as 0xAARRGGBB, which is also how a BGRX word
   reads: the alpha that a 32-bit pixel carries, else 255. */
QRgb dib_pixel(const DibHeader &header, const BYTE *row, int x)
{
    DWORD raw = gdi_load_raw(&header.format, row, x);
    return header.format.bit_count == 32 ? raw : 0xFF000000u | gdi_raw_to_bgrx(&header.format, raw);
}

/* A bitmap image of an icon: a header whose height counts the colour rows
   and the mask rows, the colour table, the colour rows, then the one-bit
   mask (1: transparent), all bottom-up. */
bool dib_image(const BYTE *data, size_t size, QImage *out, int *depth)
{
    DibHeader header;
    if (!gdi_read_dib(data, size, &header) || !header.drawable || header.compression != BI_RGB || header.top_down)
        return false;
    int width = header.width, height = header.height / 2, bits = header.format.bit_count;
    if (height <= 0 || width > MAX_ICON_SIDE || height > MAX_ICON_SIDE || bits == 16)
        return false;
    size_t color_stride = header.stride, mask_stride = (size_t)((width + 31) / 32) * 4;
    uint64_t mask_at = header.bits_offset + (uint64_t)color_stride * (uint64_t)height;
    bool has_mask = mask_at + mask_stride * (uint64_t)height <= size;
    if (mask_at > size || (!has_mask && bits != 32))
        return false;
    QImage image(width, height, QImage::Format_ARGB32);
    bool any_alpha = false;
    for (int y = 0; y < height; y++) {
        const BYTE *row = data + header.bits_offset + color_stride * (size_t)(height - 1 - y);
        for (int x = 0; x < width; x++) {
            QRgb p = dib_pixel(header, row, x);
            any_alpha = any_alpha || (bits == 32 && qAlpha(p) != 0);
            image.setPixel(x, y, bits == 32 ? p : (p | 0xFF000000u));
        }
    }
    /* a 32-bit image with an alpha channel needs no mask; others take it */
    bool use_mask = has_mask && !(bits == 32 && any_alpha);
    for (int y = 0; y < height && (use_mask || !any_alpha); y++) {
        const BYTE *mask = use_mask ? data + mask_at + mask_stride * (size_t)(height - 1 - y) : nullptr;
        for (int x = 0; x < width; x++) {
            bool transparent = mask != nullptr && ((mask[x / 8] >> (7 - x % 8)) & 1);
            image.setPixel(x, y, transparent ? 0u : (image.pixel(x, y) | 0xFF000000u));
        }
    }
    *out = image;
    *depth = bits;
    return true;
}

struct IconImage {
    QImage image;
    int depth;
};

bool read_entry(const BYTE *file, size_t size, unsigned i, IconImage *out)
{
    const BYTE *entry = file + 6 + 16 * (size_t)i;
    uint32_t length = le32(entry + 8), offset = le32(entry + 12);
    if (offset > size || length > size - offset || length < 8)
        return false;
    const BYTE *data = file + offset;
    if (data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G') {
        out->image = QImage::fromData(data, (int)length, "PNG");
        out->depth = 32;
        return !out->image.isNull();
    }
    return dib_image(data, length, &out->image, &out->depth);
}

/* Reads the .ico bytes into the record's images, from the fewest colours
   to the most: added to the QIcon in that order, the richest image of a
   size is what Qt keeps for that size, as Windows would pick it. */
bool parse_icon(const BYTE *file, size_t size, IconRecord *record)
{
    if (size < 6 || le16(file) != 0 || le16(file + 2) != 1 || le16(file + 4) == 0)
        return false;
    unsigned count = le16(file + 4);
    if (size < 6 + 16 * (size_t)count || count > MAX_ICON_IMAGES)
        return false;
    IconImage images[MAX_ICON_IMAGES];
    for (unsigned i = 0; i < count; i++)
        if (!read_entry(file, size, i, &images[i]))
            return false;
    std::stable_sort(images, images + count, [](const IconImage &a, const IconImage &b) { return a.depth < b.depth; });
    for (unsigned i = 0; i < count; i++) {
        record->images[i] = images[i].image;
        record->sizes[i] = images[i].image.size();
    }
    record->image_count = (int)count;
    return true;
}

HICON load_system_icon(int id)
{
    for (int i = 0; i < MAX_ICONS; i++)
        if (icons[i].used && icons[i].resource == nullptr && !icons[i].cursor && icons[i].system_id == id)
            return handle_of(i);
    if (id != SYSTEM_APPLICATION_ICON) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    int index;
    IconRecord *r = new_record(&index);
    if (r == nullptr)
        return nullptr;
    r->system_id = id;
    qt_ensure_application();
    r->icon = QApplication::style()->standardIcon(QStyle::SP_DesktopIcon);
    r->icon_made = true;
    r->image_count = 1;
    r->sizes[0] = QSize(32, 32);
    return handle_of(index);
}

HICON load_resource_icon(const RcResource *resource)
{
    for (int i = 0; i < MAX_ICONS; i++)
        if (icons[i].used && icons[i].resource == resource) /* shared, as LoadIcon's icons are */
            return handle_of(i);
    int index;
    IconRecord *r = new_record(&index);
    if (r == nullptr)
        return nullptr;
    r->resource = resource;
    if (!parse_icon(static_cast<const BYTE *>(resource->data), resource->count, r)) {
        icons[index] = IconRecord{};
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return handle_of(index);
}

Qt::CursorShape shape_of(HCURSOR cursor)
{
    IconRecord *r = record_of(cursor);
    return r != nullptr && r->cursor ? r->shape : Qt::ArrowCursor;
}

} // namespace

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR icon_name)
{
    if (instance == nullptr) {
        if (!IS_INTRESOURCE(icon_name) || icon_name == nullptr) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return nullptr;
        }
        return load_system_icon((int)(uintptr_t)icon_name);
    }
    const RcResource *resource = rc_find_resource(RC_TYPE_ICON, icon_name);
    return resource != nullptr ? load_resource_icon(resource) : nullptr;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR cursor_name)
{
    const SystemCursor *found = nullptr;
    for (const SystemCursor &c : SYSTEM_CURSORS)
        if (instance == nullptr && IS_INTRESOURCE(cursor_name) && (uintptr_t)cursor_name == (uintptr_t)c.id)
            found = &c;
    if (found == nullptr) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND); /* cursor resources are not supported */
        return nullptr;
    }
    for (int i = 0; i < MAX_ICONS; i++)
        if (icons[i].used && icons[i].cursor && icons[i].system_id == found->id)
            return handle_of(i);
    int index;
    IconRecord *r = new_record(&index);
    if (r == nullptr)
        return nullptr;
    r->cursor = true;
    r->system_id = found->id;
    r->shape = found->shape;
    return handle_of(index);
}

HCURSOR WINAPI SetCursor(HCURSOR cursor)
{
    if (cursor != nullptr && (record_of(cursor) == nullptr || !record_of(cursor)->cursor)) {
        SetLastError(ERROR_INVALID_CURSOR_HANDLE);
        return nullptr;
    }
    qt_ensure_application();
    if (current_cursor == nullptr)
        current_cursor = LoadCursorA(nullptr, IDC_ARROW);
    HCURSOR previous = current_cursor;
    current_cursor = cursor;
    Qt::CursorShape shape = cursor == nullptr ? Qt::BlankCursor : shape_of(cursor);
    if (shape == Qt::ArrowCursor) {
        if (override_active)
            QApplication::restoreOverrideCursor();
        override_active = false;
    } else if (!override_active || shape != override_shape) {
        if (override_active)
            QApplication::changeOverrideCursor(QCursor(shape));
        else
            QApplication::setOverrideCursor(QCursor(shape));
        override_active = true;
        if (shape == Qt::WaitCursor)
            busy_shown_count++;
        /* the program is about to be busy: let the window system show it now */
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    override_shape = shape;
    return previous;
}

const QIcon *user_icon(HICON icon)
{
    IconRecord *r = record_of(icon);
    if (r == nullptr || r->cursor)
        return nullptr;
    if (!r->icon_made) {
        qt_ensure_application();
        for (int i = 0; i < r->image_count; i++) {
            r->icon.addPixmap(QPixmap::fromImage(r->images[i]));
            r->images[i] = QImage();
        }
        r->icon_made = true;
    }
    return &r->icon;
}

int user_icon_image_count(HICON icon)
{
    IconRecord *r = record_of(icon);
    return r != nullptr && !r->cursor ? r->image_count : 0;
}

void user_apply_class_cursor(QWidget *widget, HCURSOR cursor)
{
    if (record_of(cursor) != nullptr && record_of(cursor)->cursor)
        widget->setCursor(QCursor(shape_of(cursor)));
}

bool user_cursor_is_busy(void)
{
    return override_active && override_shape == Qt::WaitCursor;
}

int user_busy_cursor_count(void)
{
    return busy_shown_count;
}

bool user_icon_image_size(HICON icon, int index, int *width, int *height)
{
    IconRecord *r = record_of(icon);
    if (r == nullptr || r->cursor || index < 0 || index >= r->image_count)
        return false;
    *width = r->sizes[index].width();
    *height = r->sizes[index].height();
    return true;
}
