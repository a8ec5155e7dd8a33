// Little CMS in the Windows build: the static library that
// scripts/deps-win32.sh builds links and works on Windows. An sRGB profile
// written to memory reads back as an RGB display profile, and a transform
// through it keeps a pixel's values.
#include <lcms2.h>

#include <gtest/gtest.h>

#include <string.h>

#include <vector>

namespace {

std::vector<unsigned char> srgb_profile_bytes(void)
{
    std::vector<unsigned char> bytes;
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    if (profile == nullptr)
        return bytes;
    cmsUInt32Number size = 0;
    if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
            bytes.clear();
    }
    cmsCloseProfile(profile);
    return bytes;
}

TEST(Lcms2OnWindows, SrgbProfileSurvivesMemoryAndKeepsPixels)
{
    std::vector<unsigned char> bytes = srgb_profile_bytes();
    ASSERT_GT(bytes.size(), 128u);
    // "acsp" at 36: the profile file's signature.
    EXPECT_EQ(0, memcmp(bytes.data() + 36, "acsp", 4));

    cmsHPROFILE read = cmsOpenProfileFromMem(bytes.data(), (cmsUInt32Number)bytes.size());
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(cmsSigRgbData, cmsGetColorSpace(read));
    EXPECT_EQ(cmsSigDisplayClass, cmsGetDeviceClass(read));

    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform =
        cmsCreateTransform(read, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
    ASSERT_NE(nullptr, transform);
    const unsigned char in[3] = {200, 100, 30};
    unsigned char out[3] = {0, 0, 0};
    cmsDoTransform(transform, in, out, 1);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(in[i], out[i], 1) << "channel " << i;
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(read);
}

} // namespace
