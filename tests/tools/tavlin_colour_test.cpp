// `tavlin encode` of a version-5 bitmap with a colour space of its own: an
// embedded or calibrated one becomes the PNG's iCCP profile; one that can't
// be used gives the sRGB file of before.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <png.h>

#include <cmath>
#include <cstdio>

#include "colour_fixtures.h"
#include "dib_builder.h"
#include "encode_check.h"
#include "tavlin_colour.h"
#include "temp_dir.h"
#include "tool_runner.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Display P3's primaries and a gamma of 2.2.
Bytes p3_profile()
{
    return rgb_profile_bytes(DISPLAY_P3_PRIMARIES, cmsBuildGamma(NULL, 2.2));
}

const size_t FILE_HEADER = 14;

// A version-5 BMP file of the colour-space type given; with a profile, that
// profile after the pixels; calibrated, Display P3's end points and gamma 2.2.
Bytes v5_bmp(uint32_t cs_type, const Bytes &profile = {})
{
    Bytes file = build_bmp_file(patterned_spec(V5_HEADER, 7, 5, 24, 3));
    put_le(file, FILE_HEADER + TAVLIN_DIB_CS_TYPE_OFFSET, cs_type, 4);
    const double endpoints[9] = {0.4866, 0.2290, 0.0, 0.2657, 0.6917, 0.0451, 0.1982, 0.0793, 1.0439};
    for (int i = 0; cs_type == TAVLIN_LCS_CALIBRATED_RGB && i < 9; ++i)
        put_le(file, FILE_HEADER + TAVLIN_DIB_ENDPOINTS_OFFSET + 4 * i, (uint64_t)std::lround(endpoints[i] * (1 << 30)), 4);
    for (int i = 0; cs_type == TAVLIN_LCS_CALIBRATED_RGB && i < 3; ++i)
        put_le(file, FILE_HEADER + TAVLIN_DIB_GAMMA_OFFSET + 4 * i, (uint64_t)std::lround(2.2 * 65536), 4);
    if (!profile.empty()) {
        put_le(file, FILE_HEADER + TAVLIN_DIB_PROFILE_DATA_OFFSET, file.size() - FILE_HEADER, 4);
        put_le(file, FILE_HEADER + TAVLIN_DIB_PROFILE_SIZE_OFFSET, profile.size(), 4);
        file.insert(file.end(), profile.begin(), profile.end());
        put_le(file, 2, file.size(), 4);
    }
    return file;
}

TEST(TavlinEncodeColour, AVersion5ColourSpaceBecomesAnIccpProfile)
{
    Bytes p3 = p3_profile();
    Bytes cut = p3;
    cut.resize(cut.size() - 1); // shorter than its size field says
    struct Case {
        const char *name;
        Bytes bmp;
        std::vector<std::string> options;
        bool iccp;
        const Bytes *profile; // the iCCP's very bytes
    } cases[] = {
        {"embedded", v5_bmp(TAVLIN_PROFILE_EMBEDDED, p3), {}, true, &p3},
        {"embedded, --no-srgb", v5_bmp(TAVLIN_PROFILE_EMBEDDED, p3), {"--no-srgb"}, true, &p3},
        {"calibrated", v5_bmp(TAVLIN_LCS_CALIBRATED_RGB), {}, true, nullptr},
        {"damaged profile", v5_bmp(TAVLIN_PROFILE_EMBEDDED, cut), {}, false, nullptr},
        {"sRGB", v5_bmp(TAVLIN_LCS_SRGB), {}, false, nullptr},
    };
    TempDir folder;
    // The file of before: the same bitmap with an sRGB colour space.
    write_file(folder.file("srgb.bmp"), v5_bmp(TAVLIN_LCS_SRGB));
    ASSERT_EQ(run_tavlin({"encode", folder.file("srgb.bmp"), folder.file("srgb.png")}).status, 0);
    Bytes before = read_file(folder.file("srgb.png"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(folder.file("in.bmp"), c.bmp);
        std::vector<std::string> args = {"encode", folder.file("in.bmp"), folder.file("out.png")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        RunResult run = run_tavlin(args);
        ASSERT_EQ(run.status, 0) << run.err;
        PngImage image = read_png(folder.file("out.png"));
        ASSERT_TRUE(image.ok);
        EXPECT_EQ(find_chunk(image, "iCCP") != nullptr, c.iccp);
        if (c.iccp) {
            EXPECT_EQ(find_chunk(image, "sRGB"), nullptr);
            EXPECT_EQ(find_chunk(image, "gAMA"), nullptr);
            Bytes profile = read_png_colour_chunks(folder.file("out.png")).profile;
            cmsHPROFILE opened = cmsOpenProfileFromMem(profile.data(), (cmsUInt32Number)profile.size());
            ASSERT_NE(opened, nullptr);
            EXPECT_EQ(cmsGetColorSpace(opened), cmsSigRgbData);
            cmsCloseProfile(opened);
            if (c.profile != nullptr) {
                EXPECT_EQ(profile, *c.profile);
            }
        } else {
            EXPECT_EQ(read_file(folder.file("out.png")), before);
        }
    }
}

} // namespace
