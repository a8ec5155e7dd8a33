// Prints the library's version as its header and its code give it.
#include "tavlin.h"

#include <stdio.h>
#include <string.h>

int main(void)
{
    printf("%s %s\n", TAVLIN_VERSION, tavlin_version());
    return strcmp(TAVLIN_VERSION, tavlin_version()) == 0 ? 0 : 1;
}
