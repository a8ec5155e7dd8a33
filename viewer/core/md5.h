/* The MD5 message digest (RFC 1321), for the names of the thumbnail cache's
   entries. Plain code, no state kept between calls. */
#ifndef GLIMMERBOX_MD5_H
#define GLIMMERBOX_MD5_H

#include <stddef.h>

#define MD5_DIGEST_SIZE 16
/* The digest in lowercase hexadecimal, terminating NUL included. */
#define MD5_HEX_SIZE 33

void md5_digest(const void *data, size_t size, unsigned char digest[MD5_DIGEST_SIZE]);
void md5_hex(const void *data, size_t size, char hex[MD5_HEX_SIZE]);

#endif
