// MV_Import with a host parameter record: what the import reads from it and
// what it hands back (page geometry and colour, title, document information,
// custom properties, protection marker).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/cdoc_data.h"
#include "host/le_bytes.h"
#include "mwdocx/mwdocx.h"
#include "support/docx_fixture.h"
#include "support/imported_document.h"

namespace {

using mwtest::ImportedDocument;
using mwtest::MakeSimpleDocx;

const char* const kPara = "<w:p><w:r><w:t>Hello</w:t></w:r></w:p>";

// Values the import must not write over unless asked to.
HGLOBAL Sentinel(uintptr_t v) {
    return reinterpret_cast<HGLOBAL>(v);
}

// A copy of a field of the packed record (the assertions take references,
// which a packed field cannot give).
template <typename T>
T Val(T value) {
    return value;
}

MW_FILTER_PARAMS FreshParams(uint32_t hostFlags) {
    MW_FILTER_PARAMS params;
    std::memset(&params, 0xEE, sizeof(params));
    params.hostVersion = 1800;
    params.hostUri = nullptr;
    params.location = nullptr;
    params.location2 = nullptr;
    params.window = nullptr;
    params.fieldKeywords = nullptr;
    params.memorySize = 0;
    params.hostFlags = hostFlags;
    params.title = Sentinel(0x1111);
    params.documentInfo = Sentinel(0x2222);
    params.customProperties = Sentinel(0x3333);
    params.protectionMarker = Sentinel(0x4444);
    params.protectionFlags = 0x5555;
    return params;
}

TEST(HostExchange, GeometryAndColourHandedBackWithoutFlags) {
    MW_FILTER_PARAMS params = FreshParams(0);
    const std::string body = kPara;
    const std::string doc =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<w:document xmlns:w=\"" +
        std::string(mwtest::kWordNs) + "\"><w:background w:color=\"FF8000\"/><w:body>" + body +
        "</w:body></w:document>";
    ImportedDocument imported(mwtest::MakeDocx({{"word/document.xml", doc}}), &params);
    ASSERT_EQ(imported.Code(), 0);
    // The geometry of the document data: the first (here the default)
    // section's page.
    EXPECT_EQ(Val(params.pageWidth), 12240u);
    EXPECT_EQ(Val(params.pageHeight), 15840u);
    EXPECT_EQ(Val(params.margins[0]), 1440);
    EXPECT_EQ(Val(params.margins[1]), 1440);
    EXPECT_EQ(Val(params.margins[2]), 1440);
    EXPECT_EQ(Val(params.margins[3]), 1440);
    EXPECT_EQ(Val(params.pageColour), 0x000080FFu);  // the COLORREF of w:background
    EXPECT_EQ(Val(params.cleared48), 0u);
    // No flag asked for a handle: none of them changed.
    EXPECT_EQ(Val(params.title), Sentinel(0x1111));
    EXPECT_EQ(Val(params.documentInfo), Sentinel(0x2222));
    EXPECT_EQ(Val(params.customProperties), Sentinel(0x3333));
    EXPECT_EQ(Val(params.protectionMarker), Sentinel(0x4444));
    EXPECT_EQ(Val(params.protectionFlags), 0x5555u);
}

TEST(HostExchange, HandlesTheFlagsAskFor) {
    MW_FILTER_PARAMS params = FreshParams(MW_HOST_TITLE | MW_HOST_DOCUMENT_INFO |
                                          MW_HOST_CUSTOM_PROPERTIES | MW_HOST_PROTECTION);
    ImportedDocument imported(MakeSimpleDocx(kPara), &params);
    ASSERT_EQ(imported.Code(), 0);
    EXPECT_EQ(Val(params.pageColour), 0x80000000u);  // no background: no page colour
    // No title, no custom properties and no protection in the document: the
    // offsets are cleared and no handle is made.
    EXPECT_EQ(Val(params.title), nullptr);
    EXPECT_EQ(Val(params.customProperties), nullptr);
    EXPECT_EQ(Val(params.protectionMarker), nullptr);
    EXPECT_EQ(Val(params.protectionFlags), 0x5555u);
    // The document information handle: six empty strings and the final NUL.
    ASSERT_NE(Val(params.documentInfo), nullptr);
    ASSERT_EQ(GlobalSize(params.documentInfo), 14u);
    const auto* info = static_cast<const uint8_t*>(GlobalLock(params.documentInfo));
    for (int i = 0; i < 14; ++i) EXPECT_EQ(info[i], 0) << i;
    GlobalUnlock(params.documentInfo);
    GlobalFree(params.documentInfo);
}

TEST(HostExchange, FailedImportHandsNothingBack) {
    MW_FILTER_PARAMS params = FreshParams(MW_HOST_DOCUMENT_INFO);
    params.pageWidth = 7;
    ImportedDocument imported(
        mwtest::MakeDocx({{"word/document.xml", mwtest::DocumentXml(kPara) + "<x/>"}}), &params);
    EXPECT_EQ(imported.Code(), 2);
    EXPECT_EQ(Val(params.pageWidth), 7u);
    EXPECT_EQ(Val(params.documentInfo), Sentinel(0x2222));
}

TEST(HostExchange, DocumentLocationReachesTheDocumentData) {
    struct Case {
        const char16_t* location;
        const char16_t* location2;
        std::u16string expected;
    };
    const Case cases[] = {
        // A file URI of a drive folder becomes that folder's path.
        {u"file:///C:/Docs/My%20Files/", nullptr, u"C:\\Docs\\My Files\\"},
        // Neither the location nor a hyperlink base: the second location.
        {u"", u"http://example.com/base/", u"http://example.com/base/"},
        // Nothing that parses: no location.
        {nullptr, nullptr, u""},
    };
    for (const Case& c : cases) {
        MW_FILTER_PARAMS params = FreshParams(0);
        params.location = c.location;
        params.location2 = c.location2;
        ImportedDocument imported(MakeSimpleDocx(kPara), &params);
        ASSERT_EQ(imported.Code(), 0);
        const mw::DocDataView& view = imported.View().docDataView;
        std::u16string first;
        for (uint32_t i = 0; i + 1 < view.firstLength / 2; ++i) {
            first += static_cast<char16_t>(mw::hostfmt::Ld16(view.firstString + 2 * i));
        }
        EXPECT_EQ(mwtest::Utf8(first), mwtest::Utf8(c.expected));
    }
}

TEST(HostExchange, UnreadableRecordIsNoRecord) {
    // A record pointer into unmapped memory is taken as no record: the import
    // works with the version of the result slot.
    ImportedDocument imported(MakeSimpleDocx(kPara), reinterpret_cast<void*>(uintptr_t{16}));
    EXPECT_EQ(imported.Code(), 0);
}

}  // namespace
