// Prints the library's version as its header and its code give it, and
// fails unless a plain C caller's decode from memory and colour source
// link and answer.
#include "tavlin.h"
#include "tavlin_colour.h"

#include <stdio.h>
#include <string.h>

extern "C" int empty_stream_code(void);
extern "C" int empty_dib_colour_kind(void);

int main(void)
{
    printf("%s %s\n", TAVLIN_VERSION, tavlin_version());
    if (empty_stream_code() != CONV_ERR_LIBPNG || empty_dib_colour_kind() != TAVLIN_COLOUR_ASSUMED_SRGB)
        return 1;
    return strcmp(TAVLIN_VERSION, tavlin_version()) == 0 ? 0 : 1;
}
