// The request records as a 32-bit Windows program lays them out, with
// 4-byte pointers and natural alignment: the full DecodeRequest 88 bytes
// (its double on an 8-byte boundary), its short form 48, EncodeRequest 36.
// A caller built against another copy of tavlin.h relies on these figures.
// Built in the 32-bit Windows build only.
#include <gtest/gtest.h>

#include <cstddef>

#include "tavlin.h"

namespace {

TEST(RequestLayout, ThirtyTwoBitSizes)
{
    ASSERT_EQ(sizeof(void *), 4u) << "the figures are those of a 32-bit program";
    EXPECT_EQ(DECODE_FULL_SIZE, 88u);
    EXPECT_EQ(DECODE_SHORT_SIZE, 48u);
    EXPECT_EQ(offsetof(DecodeRequest, file_gamma), 80u);
    EXPECT_EQ(ENCODE_REQUEST_SIZE, 36u);
    EXPECT_EQ(alignof(DecodeRequest), 8u);
}

} // namespace
