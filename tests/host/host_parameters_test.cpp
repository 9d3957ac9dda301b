/*
 * Checks how the import reads a host's raw parameter record and hands results back through it,
 * together with small helpers for names, paths, tab stops and the built-in picture. The hand-back
 * tests pair a Record, whose result slots start at a sentinel, with an Import, which owns the
 * source data and lends it to ReturnDocumentInfo through a DocumentOutput. The host flags put into
 * that output decide which slots are written. Filled slots hold global memory handles, read by
 * HandleText and released when the Record goes out of scope, so tests do not free them.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/error.h"
#include "host/host_parameters.h"
#include "host/le_bytes.h"
#include "host/placeholder_picture.h"

using namespace mw;
using namespace mw::filterparams;

namespace {

// The length comes from the size of the block, not from a terminator, so embedded and trailing
// zeros stay in the result and the tests can count them. A 14-byte block gives 7 units.
std::u16string HandleText(HGLOBAL h) {
    std::u16string s;
    auto* p = static_cast<const uint8_t*>(GlobalLock(h));
    for (size_t i = 0; i + 1 < GlobalSize(h); i += 2) s += char16_t(hostfmt::Ld16(p + i));
    GlobalUnlock(h);
    return s;
}

// A parameter record with recognisable values in the hand-back slots.
struct Record {
    // `params` is a view of `raw`: writes through one show in the other. `raw` must therefore be
    // declared first, and a Record should not be copied, since the copy's view would still point
    // at the original.
    MW_FILTER_PARAMS raw{};
    FilterParams params{&raw};
    // Tells three outcomes apart: 0x1234 means the slot was never written, 0 means it was cleared,
    // and anything else is a handle.
    static constexpr uint64_t kSentinel = 0x1234;
    Record() {
        for (uint32_t at : {kTitle, kDocumentInfo, kCustomProperties, kProtectionMarker})
            params.SetU64(at, kSentinel);
        // Both start non-zero so that a write of zero is visible as well.
        params.SetU32(kProtectionFlags, 0xABCD);
        params.SetU32(kCleared48, 77);
    }
    HGLOBAL At(uint32_t at) const { return params.Handle(at); }
    // The record owns the handles it was given. The sentinel and 0 are skipped because neither is
    // a handle that may be freed.
    ~Record() {
        for (uint32_t at : {kTitle, kDocumentInfo, kCustomProperties, kProtectionMarker})
            if (params.U64(at) != kSentinel && params.U64(at) != 0) GlobalFree(params.Handle(at));
    }
};

// Owns the source data for one or more hand-backs. Output lends pointers to these members, so the
// Import must outlive the output, and a call that consumes a list changes what the next call sees.
struct Import {
    CDocData docData;
    DocumentInfo info;
    std::vector<CustomProperty> custom;
    ProtectionRecord protection;
    DocumentOutput Output(uint32_t flags) {
        DocumentOutput out;
        out.hostFlags = flags;
        out.docData = &docData;
        out.info = &info;
        out.customProperties = &custom;
        out.protection.record = &protection;
        return out;
    }
};

TEST(FilterParams, FieldsAtTheirOffsetsAndAccessChecked) {
    MW_FILTER_PARAMS raw{};
    raw.hostVersion = 1800;
    raw.hostFlags = 0x80;
    raw.memorySize = 99;
    raw.hostValue = 0x1122334455667788ull;
    FilterParams p(&raw);
    EXPECT_EQ(p.HostVersion(), 1800);
    EXPECT_EQ(p.HostFlags(), 0x80u);
    EXPECT_EQ(p.MemorySize(), 99u);
    EXPECT_EQ(p.HostValue(), 0x1122334455667788ull);
    // Byte offset 6 is the fourth 16-bit margin, index 3.
    p.SetU16(kMargins + 6, 1440);
    EXPECT_EQ(raw.margins[3], 1440);
    // The whole width must fit: 8 bytes from kSize - 7 end one past the record and throw, while 8
    // bytes from kSize - 8 end exactly at its end.
    EXPECT_THROW(p.U64(kSize - 7), mw::exception);
    EXPECT_THROW(p.SetU16(kSize - 1, 0), mw::exception);
    EXPECT_NO_THROW(p.U64(kSize - 8));
    EXPECT_TRUE(p.String(kLocation).empty());
}

TEST(ReturnDocumentInfo, HostFlagsZeroWritesOnlyTheGeometry) {
    Record r;
    Import im;
    auto& h = im.docData.MutableHeader();
    hostfmt::St32(&h[CDocData::kHdrPageWidth], 11906);
    hostfmt::St32(&h[CDocData::kHdrPageHeight], 16838);
    hostfmt::St16(&h[CDocData::kHdrLeft], 1000);
    hostfmt::St16(&h[CDocData::kHdrTop], 1100);
    hostfmt::St16(&h[CDocData::kHdrRight], 1200);
    hostfmt::St16(&h[CDocData::kHdrBottom], 1300);
    hostfmt::St32(&h[CDocData::kHdrBackground], 0x00FF8040);
    // Title, custom property and password are all present, so the untouched slots below are due to
    // the flags and not to missing data.
    im.docData.SetSecondString(u"A title");
    im.custom.resize(1);
    im.custom[0].name = u"P";
    im.custom[0].SetBoolean(true);
    im.protection.SetPassword(u"secret", 6, true);
    auto out = im.Output(0);
    ReturnDocumentInfo(&r.raw, out);
    EXPECT_EQ(r.raw.pageWidth, 11906u);
    EXPECT_EQ(r.raw.pageHeight, 16838u);
    EXPECT_EQ(r.raw.margins[0], 1000);
    EXPECT_EQ(r.raw.margins[1], 1100);
    EXPECT_EQ(r.raw.margins[2], 1200);
    EXPECT_EQ(r.raw.margins[3], 1300);
    EXPECT_EQ(r.raw.pageColour, 0x00FF8040u);
    // Was 77 before the call: this field is zeroed even when no flag is set.
    EXPECT_EQ(r.raw.cleared48, 0u);
    for (uint32_t at : {kTitle, kDocumentInfo, kCustomProperties, kProtectionMarker})
        EXPECT_EQ(r.params.U64(at), Record::kSentinel) << at;
    EXPECT_EQ(r.raw.protectionFlags, 0xABCDu);
    // Without its flag the property list is not consumed either.
    EXPECT_EQ(im.custom.size(), 1u);
    // Without a record nothing happens at all.
    EXPECT_NO_THROW(ReturnDocumentInfo(nullptr, out));
}

TEST(ReturnDocumentInfo, TitleHandleOnlyForATitle) {
    Import im;
    {
        Record r;
        auto out = im.Output(kFlagTitle);
        ReturnDocumentInfo(&r.raw, out);
        // A requested title that is empty clears the slot instead of leaving the old value, while
        // a slot that was not requested keeps its sentinel.
        EXPECT_EQ(r.params.U64(kTitle), 0u);
        EXPECT_EQ(r.params.U64(kDocumentInfo), Record::kSentinel);
    }
    im.docData.SetSecondString(u"Report");
    Record r;
    auto out = im.Output(kFlagTitle);
    ReturnDocumentInfo(&r.raw, out);
    ASSERT_NE(r.At(kTitle), nullptr);
    // Six letters and a terminator, 7 units of 2 bytes.
    EXPECT_EQ(GlobalSize(r.At(kTitle)), 14u);
    EXPECT_EQ(HandleText(r.At(kTitle)), std::u16string(u"Report\0", 7));
}

TEST(ReturnDocumentInfo, DocumentInformationStrings) {
    Import im;
    {
        Record r;
        auto out = im.Output(kFlagDocumentInfo);
        ReturnDocumentInfo(&r.raw, out);
        ASSERT_NE(r.At(kDocumentInfo), nullptr);
        EXPECT_EQ(GlobalSize(r.At(kDocumentInfo)), 14u);
        // The block holds seven strings, each with its terminator; with nothing set, that is seven
        // zeros.
        EXPECT_EQ(HandleText(r.At(kDocumentInfo)), std::u16string(7, u'\0'));
    }
    ASSERT_TRUE(im.info.created.Parse(u"2021-03-04T05:06:07Z", 0));
    im.info.creator = u"Ann";
    // Eight units with a zero in the middle. The text must be cut there, or "here" would count as
    // a string of its own and shift all that follow.
    im.info.subject = std::u16string(u"cut\0here", 8);
    im.info.application = u"App";
    im.info.keywords = u"a,b,,c";
    Record r;
    auto out = im.Output(kFlagDocumentInfo);
    ReturnDocumentInfo(&r.raw, out);
    // The second and seventh strings are empty; the seventh is the literal's own terminator, which
    // std::size counts. Commas in the keywords become tabs, and the empty keyword keeps its place
    // as two tabs in a row. The date loses its zone letter.
    const char16_t expected[] = u"2021-03-04T05:06:07\0\0Ann\0cut\0App\0a\tb\t\tc\0";
    EXPECT_EQ(HandleText(r.At(kDocumentInfo)), std::u16string(expected, std::size(expected)));
}

TEST(ReturnDocumentInfo, CustomPropertiesGoToTheHost) {
    Import im;
    {
        Record r;
        auto out = im.Output(kFlagCustomProperties);
        ReturnDocumentInfo(&r.raw, out);
        EXPECT_EQ(r.params.U64(kCustomProperties), 0u);
    }
    im.custom.resize(1);
    im.custom[0].name = u"Project";
    im.custom[0].SetBoolean(true);
    Record r;
    auto out = im.Output(kFlagCustomProperties);
    ReturnDocumentInfo(&r.raw, out);
    ASSERT_NE(r.At(kCustomProperties), nullptr);
    EXPECT_EQ(GlobalSize(r.At(kCustomProperties)), 46u);
    // Handing over empties the caller's list, so the same Import cannot supply the properties
    // twice.
    EXPECT_TRUE(im.custom.empty());
}

// The rows show how the word is formed. Allowing for formatting clears 0x100: trackedChanges goes
// from 0x7FF to 0x6FF. Mode "none" is handed over only when formatting is set, and then gives the
// same word as trackedChanges with formatting. `declaredNone` overrides the edit mode: readOnly
// then gives 0x3FF and reads back as no editing restriction.
TEST(ReturnDocumentInfo, ProtectionWordByEditMode) {
    struct Case {
        const char16_t* edit;
        bool formatting;
        bool declaredNone;
        bool handed;
        uint32_t word;
    } cases[] = {
        {u"readOnly", false, false, true, 0x7D0},
        {u"comments", true, false, true, 0x6D0},
        {u"forms", false, false, true, 0x7D7},
        {u"none", false, false, false, 0},
        {u"none", true, false, true, 0x6FF},
        {u"trackedChanges", false, false, true, 0x7FF},
        {u"trackedChanges", true, false, true, 0x6FF},
        {u"readOnly", false, true, true, 0x3FF},
    };
    for (const auto& c : cases) {
        Import im;
        // The password supplies the hash; without one nothing is handed over, whatever the mode.
        ASSERT_EQ(S_OK, im.protection.SetPassword(u"secret", 6, true));
        im.protection.SetEditMode(c.edit);
        im.protection.SetFormatting(c.formatting);
        Record r;
        auto out = im.Output(kFlagProtection);
        out.protection.declaredNone = c.declaredNone;
        ReturnDocumentInfo(&r.raw, out);
        SCOPED_TRACE(std::string(c.edit, c.edit + std::char_traits<char16_t>::length(c.edit)));
        if (!c.handed) {
            EXPECT_EQ(r.params.U64(kProtectionMarker), 0u);
            EXPECT_EQ(r.raw.protectionFlags, 0xABCDu);
            continue;
        }
        ASSERT_NE(r.At(kProtectionMarker), nullptr);
        EXPECT_EQ(r.raw.protectionFlags, c.word);
        std::u16string marker = HandleText(r.At(kProtectionMarker));
        ProtectionRecord back;
        // Parsing the marker back shows that the string alone carries the edit mode and enough to
        // check the password.
        ASSERT_EQ(S_OK, back.FromMarkerString(marker.c_str(), false));
        EXPECT_EQ(back.EditMode(), c.declaredNone ? kEditNone : im.protection.EditMode());
        EXPECT_EQ(S_OK, back.CheckPassword(u"secret", 6));
    }
    // A record without a hash hands nothing over.
    Import im;
    Record r;
    auto out = im.Output(kFlagProtection);
    ReturnDocumentInfo(&r.raw, out);
    EXPECT_EQ(r.params.U64(kProtectionMarker), 0u);
    EXPECT_EQ(r.raw.protectionFlags, 0xABCDu);
}

MW_HOST_WINDOW MakeWindow(UINT (*dpi)(void*)) {
    MW_HOST_WINDOW w{};
    // The tests pass lambdas without captures, which convert to this plain function pointer.
    w.getDpi = dpi;
    return w;
}

TEST(ReadHostParameters, RecordValuesAndResolution) {
    HostParameters p;
    ReadHostParameters(nullptr, p);
    EXPECT_FALSE(p.hasRecord);
    EXPECT_EQ(p.dpiX, 96u);
    // Two pixels in twips at 1440 to the inch: 2 * 1440 / 96 = 30, and 20 at 144 dpi.
    EXPECT_EQ(p.twoPixelTwips, 30u);

    MW_HOST_WINDOW window = MakeWindow([](void*) -> UINT { return 144; });
    // The list ends at the first empty string, so IGNORED, which follows two zeros, must not be
    // read.
    const char16_t keywords[] = u"DATE\0PAGE\0\0IGNORED\0";
    MW_FILTER_PARAMS raw{};
    raw.hostVersion = 1800;
    raw.hostFlags = kFlagFieldKeywords | kFlagTitle;
    raw.hostUri = u"http://host/";
    raw.location = u"C:\\docs\\a.docx";
    raw.location2 = nullptr;
    raw.window = &window;
    raw.hostValue = 42;
    raw.memorySize = 1000;
    raw.fieldKeywords = keywords;
    ReadHostParameters(&raw, p);
    EXPECT_TRUE(p.hasRecord);
    EXPECT_EQ(p.version, 1800);
    EXPECT_EQ(p.window, &window);
    EXPECT_EQ(p.hostValue, 42u);
    EXPECT_EQ(p.memorySize, 1000u);
    EXPECT_EQ(p.hostUri, u"http://host/");
    EXPECT_EQ(p.location, u"C:\\docs\\a.docx");
    EXPECT_TRUE(p.location2.empty());
    EXPECT_EQ(p.fieldKeywords, (std::vector<std::u16string>{u"DATE", u"PAGE"}));
    EXPECT_EQ(p.dpiX, 144u);
    EXPECT_EQ(p.twoPixelTwips, 20u);
    // Without the flag the keyword list is not read.
    raw.hostFlags = 0;
    // `p` still holds two keywords from the previous read, so this also shows that the list is
    // emptied and not just left alone.
    ReadHostParameters(&raw, p);
    EXPECT_TRUE(p.fieldKeywords.empty());
}

// Candidates are tried in the order location, hyperlink base, location2, and the first that is an
// absolute URI is used. File URIs become Windows paths with escapes decoded, or UNC paths when
// they name a server; a trailing file name is cut off.
TEST(SetDocumentPaths, FirstUriWinsAndFilePathsComeBack) {
    struct Case {
        std::u16string location, hyperlinkBase, location2, expected, hostUri;
    } cases[] = {
        {u"file:///C:/My%20Docs/", u"", u"", u"C:\\My Docs\\", u"mailto:x"},
        {u"file://server/share/dir/", u"", u"", u"\\\\server\\share\\dir\\", u"http://h/"},
        {u"http://example.com/docs/", u"", u"", u"http://example.com/docs/", u""},
        {u"not a uri", u"https://base.example/x/", u"", u"https://base.example/x/", u""},
        {u"", u"", u"http://two.example/d/file.docx", u"http://two.example/d/", u""},
        {u"", u"relative/only", u"rel", u"", u""},
    };
    for (auto c : cases) {
        HostParameters p;
        p.location = c.location;
        p.location2 = c.location2;
        p.hostUri = c.hostUri;
        CDocData d;
        // With no usable candidate the result is empty, so the old string must not survive.
        d.SetFirstString(u"old");
        SetDocumentPaths(p, c.hyperlinkBase, d);
        EXPECT_EQ(d.FirstString(), c.expected) << std::string(c.location.begin(), c.location.end());
    }
    HostParameters p;
    p.hostUri = u"mailto:x";
    CDocData d;
    SetDocumentPaths(p, u"", d);
    EXPECT_TRUE(p.hostUri.empty());  // an opaque URI is no base
    p.hostUri = u"http://h/a";
    SetDocumentPaths(p, u"", d);
    EXPECT_FALSE(p.hostUri.empty());
}

// Indexes start at 1 and 0 stands for no author. The match on "unknown" ignores case but covers
// the whole name, so "unknown1" is added. A repeated name gives its earlier index.
TEST(AddAuthorName, UnknownIsNoAuthor) {
    CStringTable t;
    EXPECT_EQ(AddAuthorName(t, u"unknown"), 0u);
    EXPECT_EQ(AddAuthorName(t, u"UnKnOwN"), 0u);
    EXPECT_EQ(AddAuthorName(t, u""), 0u);
    EXPECT_EQ(AddAuthorName(t, u"Ann"), 1u);
    EXPECT_EQ(AddAuthorName(t, u"unknown1"), 2u);
    EXPECT_EQ(AddAuthorName(t, u"Ann"), 1u);
    EXPECT_EQ(t.Count(), 2u);
}

// The prefix is `_mv_id_`, at least one digit and an underscore. A match changes the caller's id
// to an entry for the rest of the name; the old pool entry stays as it was. If nothing follows the
// prefix, the id becomes 0. Index 0 and the out-of-range 99 are refused and left alone.
TEST(StripIdPrefixOfName, GeneratedPrefixOnly) {
    CStringTable pool;
    const uint32_t chart = pool.Add(u"_mv_id_12_Chart");
    const uint32_t noDigits = pool.Add(u"_mv_id__Chart");
    const uint32_t noUnderscore = pool.Add(u"_mv_id_12Chart");
    const uint32_t bare = pool.Add(u"_mv_id_7_");
    uint32_t id = chart;
    EXPECT_TRUE(StripIdPrefixOfName(pool, id));
    EXPECT_EQ(pool.At(id), u"Chart");
    EXPECT_EQ(pool.At(chart), u"_mv_id_12_Chart");
    for (uint32_t keep : {noDigits, noUnderscore, 0u, 99u}) {
        id = keep;
        EXPECT_FALSE(StripIdPrefixOfName(pool, id));
        EXPECT_EQ(id, keep);
    }
    id = bare;
    EXPECT_TRUE(StripIdPrefixOfName(pool, id));
    EXPECT_EQ(id, 0u);
}

// Stops are placed at multiples of the interval while they stay below 32767, up to 14. For 3000
// the tenth is at 30000 and an eleventh would be at 33000, so four end entries follow. Interval 0
// gives no stops.
TEST(DefaultTabStops, StopsThenEndEntries) {
    struct Case {
        uint32_t interval;
        uint32_t stops;
    } cases[] = {{3000, 10}, {0, 0},     {720, 14},  {1134, 14},
                 {32766, 1}, {32767, 0}, {20000, 1}, {0xFFFFFFFF, 0}};
    for (const auto& c : cases) {
        DefaultTabStops t;
        SetDefaultTabStops(t, c.interval);
        EXPECT_EQ(t.interval, c.interval);
        for (uint32_t i = 0; i < 14; ++i) {
            for (const auto* table : {&t.left, &t.right}) {
                const uint8_t* e = table->data() + 4 * i;
                EXPECT_EQ(e[0], 0);
                if (i < c.stops) {
                    // Real stops carry 1 in the left table and 2 in the right; end entries carry 1
                    // in both.
                    EXPECT_EQ(e[1], table == &t.left ? 1 : 2);
                    EXPECT_EQ(hostfmt::Ld16(e + 2), c.interval * (i + 1));
                } else {
                    EXPECT_EQ(e[1], 1) << c.interval << " " << i;
                    EXPECT_EQ(hostfmt::Ld16(e + 2), 32767);
                }
            }
        }
    }
}

struct PngImage {
    uint32_t width = 0, height = 0;
    int bitDepth = 0, colourType = 0;
    std::vector<png_color> palette;
    png_uint_32 xppm = 0, yppm = 0;
    std::vector<std::vector<uint8_t>> rows;  // palette indices
};

bool DecodePng(const uint8_t* data, size_t size, PngImage& out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    struct Source {
        const uint8_t* p;
        size_t left;
    } src{data, size};
    // libpng reports errors by jumping back here, so a damaged or short image ends in false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &src, [](png_structp p, png_bytep to, png_size_t n) {
        auto* s = static_cast<Source*>(png_get_io_ptr(p));
        // png_error does not return, so the copy below never runs past the source.
        if (n > s->left) png_error(p, "short");
        std::memcpy(to, s->p, n);
        s->p += n;
        s->left -= n;
    });
    png_read_info(png, info);
    out.width = png_get_image_width(png, info);
    out.height = png_get_image_height(png, info);
    out.bitDepth = png_get_bit_depth(png, info);
    out.colourType = png_get_color_type(png, info);
    png_colorp pal = nullptr;
    int n = 0;
    if (png_get_PLTE(png, info, &pal, &n)) out.palette.assign(pal, pal + n);
    int unit = 0;
    png_get_pHYs(png, info, &out.xppm, &out.yppm, &unit);
    // Spreads 1-bit pixels to a byte each, so a row can be indexed by x. It must come before
    // png_read_update_info, which recomputes the row size: 800 bytes here instead of 100.
    png_set_packing(png);
    png_read_update_info(png, info);
    out.rows.assign(out.height, std::vector<uint8_t>(png_get_rowbytes(png, info)));
    for (auto& row : out.rows) png_read_row(png, row.data(), nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

TEST(PlaceholderPicture, RecordAroundTheBuiltInPng) {
    SharedBuffer b;
    b.Resize(10);
    // Filler, so that stale bytes in the part that must be zero would be noticed.
    std::memset(b.Data(), 0xEE, 10);
    EXPECT_EQ(MakePlaceholderPicture(b), placeholder::kRecordSize);
    ASSERT_GE(b.Size(), placeholder::kRecordSize);
    const uint8_t* p = b.Data();
    EXPECT_EQ(hostfmt::Ld16(p), 0);
    EXPECT_EQ(hostfmt::Ld16(p + 2), 220);
    EXPECT_EQ(hostfmt::Ld16(p + 4), placeholder::kRecordSize);
    EXPECT_EQ(0, std::memcmp(p + 20, "png", 3));
    for (uint32_t i = 6; i < 20; ++i) EXPECT_EQ(p[i], 0) << i;
    EXPECT_TRUE(IsPlaceholderPng(p + 26, placeholder::kPngSize));
    // The length has to match exactly; a prefix of the image is not recognised.
    EXPECT_FALSE(IsPlaceholderPng(p + 26, placeholder::kPngSize - 1));

    PngImage img;
    ASSERT_TRUE(DecodePng(PlaceholderPng(), placeholder::kPngSize, img));
    EXPECT_EQ(img.width, 800u);
    EXPECT_EQ(img.height, 400u);
    EXPECT_EQ(img.colourType, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(img.bitDepth, 1);
    ASSERT_EQ(img.palette.size(), 2u);
    // A sum of 765 is possible only if all three channels are 255, so index 0 is white.
    EXPECT_EQ(img.palette[0].red + img.palette[0].green + img.palette[0].blue, 3 * 255);
    EXPECT_EQ(img.palette[1].red + img.palette[1].green + img.palette[1].blue, 0);
    // Pixels per metre: 300 dpi / 0.0254 is about 11811.
    EXPECT_EQ(img.xppm, 11811u);
    EXPECT_EQ(img.yppm, 11811u);
    // The drawing must exist and lie wholly within the top left 100 by 100 pixels.
    size_t black = 0, blackFarAway = 0;
    for (uint32_t y = 0; y < img.height; ++y) {
        for (uint32_t x = 0; x < img.width; ++x) {
            if (img.rows[y][x] != 1) continue;
            ++black;
            if (x >= 100 || y >= 100) ++blackFarAway;
        }
    }
    EXPECT_GT(black, 0u);
    EXPECT_EQ(blackFarAway, 0u);
    EXPECT_EQ(img.rows[0][0], 0);
}

}  // namespace
