/* The decode from memory, called from plain C. */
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
