// decode_png_file then encode_png_file then decode_png_file again, with no
// background and no gamma correction: every PngSuite image comes back as
// the very same bitmap.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "decode_support.h"
#include "dib_builder.h"
#include "encode_check.h"
#include "pngsuite.h"

namespace {

// Where two blocks first differ; -1 when they are the same.
long first_difference(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b)
{
    size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; i++)
        if (a[i] != b[i])
            return (long)i;
    return a.size() == b.size() ? -1 : (long)common;
}

TEST(RoundTrip, SuiteImagesComeBackAsTheSameBitmap)
{
    std::vector<std::string> paths = pngsuite_files(false);
    ASSERT_GT(paths.size(), 140u);
    for (const std::string &path : paths) {
        SCOPED_TRACE(path);
        Decoded first = decode_file(path);
        ASSERT_EQ(first.code, CONV_OK) << first.text;
        std::string encoded_path = output_path(std::filesystem::path(path).stem().string());
        char text[ERROR_TEXT_SIZE] = "";
        EncodeRequest request = make_request(first.block.data(), encoded_path.c_str(), text);
        request.dib_size = (uint32_t)first.block.size();
        ASSERT_EQ(encode_png_file(&request), CONV_OK) << text;
        Decoded second = decode_file(encoded_path);
        std::remove(encoded_path.c_str());
        ASSERT_EQ(second.code, CONV_OK) << second.text;
        EXPECT_EQ(second.block.size(), first.block.size());
        EXPECT_EQ(first_difference(second.block, first.block), -1);
    }
}

}  // namespace
