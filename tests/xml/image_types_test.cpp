/*
 * Checks that an image extension, in any case or alias, gives its content type id and a canonical
 * lower-case spelling, and that an unknown one still comes back in lower case.
 */
#include "xml/image_types.h"

#include <gtest/gtest.h>

#include <string>

namespace mw {
namespace {

TEST(ImageTypes, FromExtension) {
    struct Case {
        const char16_t* extension;
        ContentTypeId type;
        const char16_t* canonical;
    };
    const Case cases[] = {
        {u"JPEG", ContentTypeId::kImageJpeg, u"jpg"},
        {u"jpg", ContentTypeId::kImageJpeg, u"jpg"},
        {u"Png", ContentTypeId::kImagePng, u"png"},
        {u"TIFF", ContentTypeId::kImageTiff, u"tif"},
        {u"hei", ContentTypeId::kImageHeic, u"heic"},
        {u"jxr", ContentTypeId::kImageVndMsPhoto, u"wdp"},
        {u"wmf", ContentTypeId::kImageXWmf, u"wmf"},
        {u"bmp", ContentTypeId::kImageXBmp, u"bmp"},
        {u"XYZ", kNoContentType, u"xyz"},
        {u"", kNoContentType, u""},
    };
    for (const Case& c : cases) {
        // Starts with other text, so a call that leaves the output untouched fails, even where an
        // empty result is expected.
        std::u16string canonical = u"stale";
        EXPECT_EQ(ImageTypeFromExtension(c.extension, canonical), c.type);
        EXPECT_EQ(canonical, c.canonical);
    }
    // The numbers the package code relies on.
    std::u16string canonical;
    EXPECT_EQ(static_cast<int32_t>(ImageTypeFromExtension(u"bmp", canonical)), 75);
    EXPECT_EQ(static_cast<int32_t>(ImageTypeFromExtension(u"png", canonical)), 63);
    EXPECT_EQ(static_cast<int32_t>(ImageTypeFromExtension(u"wmf", canonical)), 80);

    canonical = u"stale";
    EXPECT_EQ(ImageTypeFromExtension(nullptr, canonical), kNoContentType);
    EXPECT_TRUE(canonical.empty());
    EXPECT_EQ(ImageTypeFromExtensionA("GIF", canonical), ContentTypeId::kImageGif);
    EXPECT_EQ(canonical, u"gif");
    // The narrow version widens byte 0xE9 to U+00E9, and hands the spelling back although the type
    // is unknown.
    EXPECT_EQ(ImageTypeFromExtensionA("\xE9mf", canonical), kNoContentType);
    EXPECT_EQ(canonical, u"\u00E9mf");
}

}  // namespace
}  // namespace mw
