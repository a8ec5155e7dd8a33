// The Image Details text (chunks.h): every chunk of a PNG file in order with
// what it says, a BMP file's headers, and hostile files cut with a note and
// never read past their end.
#include "chunks.h"

#include "temp_dir.h"

#include <gtest/gtest.h>
#include <lcms2.h>
#include <zlib.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

typedef std::vector<uint8_t> Bytes;

void put32(Bytes &b, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back((uint8_t)(v >> shift));
}

Bytes text(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}

Bytes joined(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

Bytes zlib(const Bytes &data)
{
    uLongf size = compressBound((uLong)data.size());
    Bytes out(size);
    EXPECT_EQ(compress(out.data(), &size, data.data(), (uLong)data.size()), Z_OK);
    out.resize(size);
    return out;
}

// A zlib stream of `size` zero bytes, made without holding them.
Bytes zero_bomb(size_t size)
{
    z_stream s;
    memset(&s, 0, sizeof s);
    deflateInit(&s, 9);
    Bytes zeros(1 << 20, 0), out;
    uint8_t block[1 << 16];
    for (size_t done = 0; done < size; done += zeros.size()) {
        s.next_in = zeros.data();
        s.avail_in = (uInt)zeros.size();
        int flush = done + zeros.size() >= size ? Z_FINISH : Z_NO_FLUSH;
        do {
            s.next_out = block;
            s.avail_out = sizeof block;
            deflate(&s, flush);
            out.insert(out.end(), block, block + (sizeof block - s.avail_out));
        } while (s.avail_out == 0);
    }
    deflateEnd(&s);
    return out;
}

struct Png {
    Bytes bytes = text("\x89PNG\r\n\x1A\n");

    Png &chunk(const char *type, const Bytes &data, bool good_crc = true)
    {
        put32(bytes, (uint32_t)data.size());
        Bytes body = text(std::string(type, 4));
        body.insert(body.end(), data.begin(), data.end());
        bytes.insert(bytes.end(), body.begin(), body.end());
        uint32_t crc = (uint32_t)crc32(0, body.data(), (uInt)body.size());
        put32(bytes, good_crc ? crc : crc ^ 1);
        return *this;
    }

    Png &header(uint32_t width = 4, uint32_t height = 3, uint8_t depth = 8, uint8_t type = 6)
    {
        Bytes ihdr;
        put32(ihdr, width);
        put32(ihdr, height);
        ihdr.insert(ihdr.end(), {depth, type, 0, 0, 0});
        return chunk("IHDR", ihdr);
    }
};

std::string details_of(const Bytes &file)
{
    DetailsText d = {};
    EXPECT_TRUE(build_bytes_details(file.data(), file.size(), &d));
    std::string out = d.text ? d.text : "";
    free_details_text(&d);
    return out;
}

// A little-endian TIFF with Orientation, Make and Model in its first
// directory, and an Exif directory with the ISO speed.
Bytes exif_block(uint16_t orientation)
{
    Bytes t = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto le16 = [&](uint16_t v) { t.push_back((uint8_t)v), t.push_back((uint8_t)(v >> 8)); };
    auto le32 = [&](uint32_t v) { le16((uint16_t)v), le16((uint16_t)(v >> 16)); };
    const uint32_t strings = 8 + 2 + 4 * 12 + 4;
    le16(4);
    le16(0x010F), le16(2), le32(6), le32(strings);      // Make "Canon\0"
    le16(0x0110), le16(2), le32(4), le32(0x00584F45);   // Model "EOX\0" inside the entry
    le16(0x0112), le16(3), le32(1), le32(orientation);  // Orientation
    le16(0x8769), le16(4), le32(1), le32(strings + 6);  // the Exif directory
    le32(0);
    for (char c : std::string("Canon", 6))
        t.push_back((uint8_t)c);
    le16(1);
    le16(0x8827), le16(3), le32(1), le32(400); // ISO 400
    le32(0);
    return t;
}

Bytes srgb_profile()
{
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, NULL, &size);
    Bytes bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// Each needle found after the one before it.
void expect_in_order(const std::string &haystack, const std::vector<std::string> &needles)
{
    size_t at = 0;
    for (const std::string &n : needles) {
        size_t found = haystack.find(n, at);
        ASSERT_NE(found, std::string::npos) << "missing (in order): " << n << "\n" << haystack;
        at = found + n.size();
    }
}

TEST(Details, EveryChunkKindInFileOrderWithWhatItSays)
{
    Bytes phys;
    put32(phys, 2835), put32(phys, 5670), phys.push_back(1);
    Bytes actl;
    put32(actl, 12), put32(actl, 3);
    Png png;
    png.header()
        .chunk("gAMA", {0, 0, 0xB1, 0x8F})
        .chunk("sBIT", {5, 6, 5, 8})
        .chunk("iCCP", joined({text(std::string("Built-in sRGB\0\0", 15)), zlib(srgb_profile())}))
        .chunk("pHYs", phys)
        .chunk("tIME", {0x07, 0xE8, 2, 29, 13, 5, 9})
        .chunk("eXIf", exif_block(6))
        .chunk("acTL", actl)
        .chunk("tEXt", text(std::string("Title\0Line one\nLine two", 23)))
        .chunk("zTXt", joined({text(std::string("Comment\0\0", 9)), zlib(text("Squeezed words"))}))
        .chunk("iTXt", joined({text(std::string("Author\0\1\0de\0Verfasser\0", 22)), zlib(text("J\xC3\xBCrgen"))}))
        .chunk("iTXt", text(std::string("Plain\0\0\0\0\0Just text", 19)))
        .chunk("IDAT", zlib(Bytes(4 * 3 * 4 + 3, 0)))
        .chunk("prVt", {1, 2, 3}, false)
        .chunk("IEND", {});
    std::string d = details_of(png.bytes);
    expect_in_order(d, {
                           "PNG file, ",
                           "IHDR\t13 bytes\tCRC good",
                           "4 x 3 pixels, 8 bits per sample, RGBA, not interlaced",
                           "gAMA\t4 bytes\tCRC good", "Gamma: 0.45455",
                           "sBIT\t4 bytes", "Significant bits: first 5 second 6 third 5 fourth 8",
                           "iCCP\t", "Profile name: Built-in sRGB", "Description: sRGB built-in",
                           "pHYs\t9 bytes", "2835 x 5670 pixels per metre (72 x 144 dpi)",
                           "tIME\t7 bytes", "Last changed: 2024-02-29 13:05:09 UTC",
                           "eXIf\t", "Make: Canon", "Model: EOX", "Orientation: 6 (shown turned right)",
                           "ISOSpeedRatings: 400",
                           "acTL\t8 bytes", "Animation: 12 frames, played 3 times",
                           "tEXt\t23 bytes\tCRC good", "Keyword: Title", "\tLine one\r\n\tLine two\r\n",
                           "zTXt\t", "Keyword: Comment (compressed)", "\tSqueezed words\r\n",
                           "iTXt\t", "Keyword: Author (compressed)", "Language: de",
                           "Translated keyword: Verfasser", "\tJ\xC3\xBCrgen\r\n",
                           "iTXt\t19 bytes", "Keyword: Plain", "Language: \r\n", "\tJust text\r\n",
                           "IDAT\t", "CRC good",
                           "prVt\t3 bytes\tCRC BAD",
                           "IEND\t0 bytes\tCRC good",
                           "15 chunks listed",
                       });
    EXPECT_EQ(d.find("(no IEND chunk)"), std::string::npos);
}

TEST(Details, ReadsTheFileFromItsPath)
{
    TempDir dir;
    Png png;
    png.header().chunk("IEND", {});
    ASSERT_TRUE(write_file(dir.file("a.png"), png.bytes));
    DetailsText d = {};
    ASSERT_TRUE(build_file_details(dir.file("a.png").c_str(), &d));
    EXPECT_NE(std::string(d.text).find("IEND\t0 bytes\tCRC good"), std::string::npos);
    free_details_text(&d);
    EXPECT_FALSE(build_file_details(dir.file("missing.png").c_str(), &d));
    EXPECT_EQ(d.text, nullptr);
}

// Hostile chunks: each is cut with its note and the listing stays small.
struct HostileCase {
    const char *name;
    Bytes file;
    std::vector<std::string> expected;
    const char *not_expected;
};

std::vector<HostileCase> hostile_cases()
{
    std::vector<HostileCase> cases;
    {
        Png png;
        png.header().chunk("zTXt", joined({text(std::string("Bomb\0\0", 6)), zero_bomb(100u << 20)})).chunk("IEND", {});
        cases.push_back({"100 MB zTXt bomb", png.bytes,
                         {"Keyword: Bomb (compressed)", "(cut: the first 2048 of 65536 bytes shown)",
                          "(cut: the text inflates to more than 65536 bytes; no more was inflated)", "IEND"},
                         nullptr});
    }
    {
        Png png;
        png.header().chunk("iTXt", joined({text(std::string("Bomb\0\1\0\0\0", 9)), zero_bomb(20u << 20)}));
        png.chunk("IEND", {});
        cases.push_back({"iTXt bomb", png.bytes, {"(cut: the text inflates to more than 65536 bytes"}, nullptr});
    }
    {
        Png png;
        png.header().chunk("tEXt", text(std::string("A\0ok", 4)));
        Bytes past;
        put32(past, 1000);
        past.insert(past.end(), {'t', 'E', 'X', 't', 'B', 0, 'x'});
        png.bytes.insert(png.bytes.end(), past.begin(), past.end());
        cases.push_back(
            {"a length past the end",
             png.bytes,
             {"tEXt\t4 bytes\tCRC good", "tEXt\t1000 bytes\tits length runs past the end of the file (3 bytes left)",
              "2 chunks listed"},
             nullptr});
    }
    {
        Png png;
        png.header().chunk("IDAT", {});
        Bytes huge;
        put32(huge, 0xFFFFFFF0u);
        huge.insert(huge.end(), {'I', 'D', 'A', 'T'});
        png.bytes.insert(png.bytes.end(), huge.begin(), huge.end());
        cases.push_back({"a length beyond the format", png.bytes, {"4294967280 bytes\tits length runs past the end"},
                         nullptr});
    }
    {
        Png png;
        png.header().chunk("iTXt", text(std::string("Bad\0\0\0\0\0ok \xC3\x28 \xED\xA0\x80 \xF5\x80 end", 24)));
        png.chunk("IEND", {});
        cases.push_back({"invalid UTF-8", png.bytes,
                         {"\tok ?( ??? ?? end\r\n", "(bytes that are not UTF-8 shown as ?)"}, nullptr});
    }
    {
        Png png;
        png.header().chunk("zTXt", text(std::string("Broken\0\0\x78\x9C\xFF\xFF\xFF", 13))).chunk("IEND", {});
        cases.push_back({"a damaged stream", png.bytes, {"(the compressed text is damaged)"}, nullptr});
    }
    {
        Png png;
        png.header().chunk("tEXt", joined({text(std::string("Huge\0", 5)), Bytes(10u << 20, 'x')}));
        png.chunk("IEND", {});
        cases.push_back({"a 10 MB text", png.bytes,
                         {"tEXt\t10485765 bytes\tCRC good", "(cut: the first 2048 of 10485760 bytes shown)",
                          "IEND"},
                         nullptr});
    }
    {
        Png png;
        Bytes bad_exif = {'M', 'M', 0, 42, 0x7F, 0xFF, 0xFF, 0xF0, 0, 0};
        png.header().chunk("eXIf", bad_exif).chunk("IEND", {});
        cases.push_back({"an eXIf directory outside its chunk", png.bytes, {"eXIf\t10 bytes\tCRC good", "IEND"},
                         "Orientation"});
    }
    {
        Png png;
        png.header();
        png.bytes.resize(png.bytes.size() + 5, 0);
        cases.push_back({"a file that ends inside a chunk head", png.bytes,
                         {"(the file ends inside a chunk's length and type: 5 bytes after the last chunk)"}, nullptr});
    }
    return cases;
}

TEST(Details, HostileChunksAreCutWithANote)
{
    for (const HostileCase &c : hostile_cases()) {
        SCOPED_TRACE(c.name);
        // Exactly the file's bytes, so that a read past them is the
        // sanitizer's to see.
        std::string d = details_of(c.file);
        expect_in_order(d, c.expected);
        if (c.not_expected) {
            EXPECT_EQ(d.find(c.not_expected), std::string::npos);
        }
        EXPECT_LT(d.size(), (size_t)100000);
    }
}

TEST(Details, TheWholeTextIsBounded)
{
    Png png;
    png.header();
    Bytes value = joined({text(std::string("K\0", 2)), Bytes(2000, 'v')});
    for (int i = 0; i < 3000; i++)
        png.chunk("tEXt", value);
    png.chunk("IEND", {});
    std::string d = details_of(png.bytes);
    EXPECT_LE(d.size(), DETAILS_TEXT_MAX + 200);
    EXPECT_NE(d.find("(the list is cut here: it would pass 4194304 bytes)"), std::string::npos);
}

void put_le(Bytes &b, size_t at, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; i++)
        b[at + i] = (uint8_t)(v >> (8 * i));
}

// A BMP file of a header of header_size bytes (12 for a core header).
Bytes bmp_file(uint32_t header_size, uint16_t bits, uint32_t compression, uint32_t colours)
{
    uint32_t entry = header_size == 12 ? 3 : 4;
    uint32_t masks = compression == 3 && header_size == 40 ? 12 : 0;
    uint32_t table = bits <= 8 ? (colours ? colours : 1u << bits) : colours;
    uint32_t offset = 14 + header_size + masks + table * entry;
    Bytes b(offset + 16, 0);
    b[0] = 'B', b[1] = 'M';
    put_le(b, 2, (uint32_t)b.size(), 4);
    put_le(b, 10, offset, 4);
    put_le(b, 14, header_size, 4);
    if (header_size == 12) {
        put_le(b, 18, 2, 2), put_le(b, 20, 2, 2), put_le(b, 22, 1, 2), put_le(b, 24, bits, 2);
        return b;
    }
    put_le(b, 18, 2, 4), put_le(b, 22, (uint32_t)-2, 4), put_le(b, 26, 1, 2), put_le(b, 28, bits, 2);
    put_le(b, 30, compression, 4), put_le(b, 38, 2835, 4), put_le(b, 42, 2835, 4), put_le(b, 46, colours, 4);
    if (compression == 3) {
        put_le(b, 54, 0xF800, 4), put_le(b, 58, 0x07E0, 4), put_le(b, 62, 0x001F, 4);
        if (header_size >= 56)
            put_le(b, 66, 0x0000, 4);
    }
    if (header_size >= 108)
        put_le(b, 70, 0x73524742, 4); // sRGB
    return b;
}

TEST(Details, BmpHeaders)
{
    struct Case {
        const char *name;
        Bytes file;
        std::vector<std::string> expected;
    } cases[] = {
        {"core header",
         bmp_file(12, 8, 0, 0),
         {"BMP file, 810 bytes", "pixels at byte 794", "Header:\tBITMAPCOREHEADER (old-style), 12 bytes",
          "Size:\t2 x 2 pixels, bottom row first", "Compression:\tBI_RGB (none) (0)",
          "Colour table:\t256 entries of 3 bytes", "Pixels start:\tat byte 794 of the file"}},
        {"info header, bit fields",
         bmp_file(40, 16, 3, 0),
         {"Header:\tBITMAPINFOHEADER, 40 bytes", "Size:\t2 x 2 pixels, top row first", "Bits per pixel:\t16",
          "Compression:\tBI_BITFIELDS (3)", "Bit fields:\tred 0000F800, green 000007E0, blue 0000001F",
          "Colour table:\t0 entries", "Resolution:\t2835 x 2835 pixels per metre", "Pixels start:\tat byte 66"}},
        {"V5 header, sRGB",
         bmp_file(124, 16, 3, 0),
         {"Header:\tBITMAPV5HEADER, 124 bytes", "Bit fields:\tred 0000F800", "Colour space:\tsRGB",
          "Rendering intent:\t0", "Pixels start:\tat byte 138"}},
        {"RLE8 with a short table",
         bmp_file(40, 8, 1, 2),
         {"Compression:\tBI_RLE8 (1)", "Colour table:\t2 entries of 4 bytes (biClrUsed 2)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expect_in_order(details_of(c.file), c.expected);
    }
    Bytes cut = bmp_file(124, 16, 3, 0);
    cut.resize(40);
    expect_in_order(details_of(cut), {"BMP file, 40 bytes", "(the bitmap header is cut"});
    EXPECT_NE(details_of(text("GIF89a")).find("Neither a PNG nor a BMP file"), std::string::npos);
}

} // namespace
