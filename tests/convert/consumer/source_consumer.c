/* The decode from memory and the colour source, called from plain C. */
#include "tavlin_colour.h"
#include "tavlin_source.h"

#include <string.h>

/* What an empty stream gives: a read error. */
int empty_stream_code(void)
{
    char text[ERROR_TEXT_SIZE];
    TavlinMemorySource source = {NULL, 0, 0};
    DecodeRequest request;
    memset(&request, 0, sizeof request);
    request.struct_size = DECODE_SHORT_SIZE;
    request.error_text = text;
    return tavlin_decode_source(&request, tavlin_read_memory, &source);
}

/* What no bitmap gives: sRGB assumed. */
int empty_dib_colour_kind(void)
{
    tavlin_colour_source source;
    tavlin_read_dib_colour_source(NULL, 0, &source);
    return source.kind;
}
