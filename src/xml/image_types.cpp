/*
 * Maps a picture's file extension to its content type and rewrites the extension to one spelling
 * per type. Both entry points, UTF-16 and narrow, empty the caller's string and copy the extension
 * into it; a shared helper then lowers it, searches one sorted constant table and swaps in the
 * canonical spelling.
 */
#include "xml/image_types.h"

#include <iterator>

#include "common/sorted_lookup.h"
#include "common/wide_string.h"

namespace mw {

namespace {

struct ImageTypeRow {
    const char16_t* extension;
    const char16_t* canonical;  // null: the extension is canonical
    ContentTypeId contentType;
};

// An alias row carries the same content type as the row it points to, whose own canonical is null,
// so one search settles both results: "JPEG" is lowered to "jpeg", then gives "jpg" and
// kImageJpeg.
constexpr ImageTypeRow kImageTypes[] = {
    {u"bmp", nullptr, ContentTypeId::kImageXBmp},
    {u"dds", nullptr, ContentTypeId::kImageVndMsDds},
    {u"emf", nullptr, ContentTypeId::kImageXEmf},
    {u"gif", nullptr, ContentTypeId::kImageGif},
    {u"hei", u"heic", ContentTypeId::kImageHeic},
    {u"heic", nullptr, ContentTypeId::kImageHeic},
    {u"jpeg", u"jpg", ContentTypeId::kImageJpeg},
    {u"jpg", nullptr, ContentTypeId::kImageJpeg},
    {u"jxr", u"wdp", ContentTypeId::kImageVndMsPhoto},
    {u"png", nullptr, ContentTypeId::kImagePng},
    {u"svg", nullptr, ContentTypeId::kImageSvg},
    {u"tif", nullptr, ContentTypeId::kImageTiff},
    {u"tiff", u"tif", ContentTypeId::kImageTiff},
    {u"wdp", nullptr, ContentTypeId::kImageVndMsPhoto},
    {u"wmf", nullptr, ContentTypeId::kImageXWmf},
};
static_assert(IsStrictlySorted(kImageTypes, std::size(kImageTypes),
                               [](const ImageTypeRow& row) { return row.extension; }));
constexpr int32_t kImageTypeCount = static_cast<int32_t>(std::size(kImageTypes));

ContentTypeId LookUpImageType(std::u16string& canonical) {
    ToLowerAscii(canonical);
    const int32_t row =
        FindInSortedRecords(canonical.c_str(), kImageTypes, sizeof(ImageTypeRow), kImageTypeCount);
    // An unknown extension stays in canonical in its lowered form: "XYZ" leaves "xyz".
    if (row < 0) return kNoContentType;
    if (kImageTypes[row].canonical != nullptr) canonical = kImageTypes[row].canonical;
    return kImageTypes[row].contentType;
}

}  // namespace

ContentTypeId ImageTypeFromExtension(const char16_t* extension, std::u16string& canonical) {
    // Emptied before the extension is read, so extension must not point into canonical.
    canonical.clear();
    const int64_t length = WStrLen(extension);
    if (length <= 0) return kNoContentType;
    canonical.assign(extension, static_cast<size_t>(length));
    return LookUpImageType(canonical);
}

ContentTypeId ImageTypeFromExtensionA(std::string_view extension, std::u16string& canonical) {
    canonical.clear();
    // The caller gives the length, so no pointer check has to measure it.
    extension = extension.substr(0, extension.find('\0'));
    if (extension.empty()) return kNoContentType;
    canonical.reserve(extension.size());
    for (const char c : extension) {
        // Without the step through unsigned char, a signed char 0xE9 would widen to 0xFFE9 instead
        // of 0x00E9.
        canonical.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    }
    return LookUpImageType(canonical);
}

}  // namespace mw
