// The export's reading of the host's parameter record: the hyperlink base
// taken from the document location, and the custom properties taken from the
// host's custom-property block.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/global_memory_owner.h"
#include "export/exporter.h"
#include "host/custom_properties.h"
#include "mwdocx/mwdocx.h"
#include "support/host_doc_fixture.h"

namespace {

struct HyperlinkBaseCase {
    std::u16string location;
    std::u16string base;  // empty: no hyperlink base
};

class HyperlinkBase : public testing::TestWithParam<HyperlinkBaseCase> {};

TEST_P(HyperlinkBase, FromLocation) {
    EXPECT_EQ(mw::LocationToHyperlinkBase(GetParam().location), GetParam().base);
}

INSTANTIATE_TEST_SUITE_P(
    Locations, HyperlinkBase,
    testing::Values(
        // File URIs of drive paths: the path, decoded, with backslashes.
        HyperlinkBaseCase{u"file:///C:/a%20b/doc.docx", u"C:\\a b\\doc.docx"},
        HyperlinkBaseCase{u"file:///c|/docs/", u"c:\\docs\\"},
        HyperlinkBaseCase{u"file://localhost/D:/x.docx", u"D:\\x.docx"},
        HyperlinkBaseCase{u"FILE:///C:/%C3%A9t%C3%A9.docx", u"C:\\\u00E9t\u00E9.docx"},
        // File URIs of network paths keep their server and share.
        HyperlinkBaseCase{u"file://server/share/x.docx", u"\\\\server\\share\\x.docx"},
        HyperlinkBaseCase{u"file:////server/share/x.docx", u"\\\\server\\share\\x.docx"},
        HyperlinkBaseCase{u"file://///server/share/a%20b", u"\\\\server\\share\\a b"},
        // Plain drive and network paths get backslashes.
        HyperlinkBaseCase{u"C:/docs/a.docx", u"C:\\docs\\a.docx"},
        HyperlinkBaseCase{u"C:\\docs\\a.docx", u"C:\\docs\\a.docx"},
        HyperlinkBaseCase{u"\\\\server\\share\\a.docx", u"\\\\server\\share\\a.docx"},
        // Other URIs stay as they are.
        HyperlinkBaseCase{u"http://example.com/a%20b/", u"http://example.com/a%20b/"},
        HyperlinkBaseCase{u"https://example.com/docs", u"https://example.com/docs"},
        // Texts that do not parse as a location give none.
        HyperlinkBaseCase{u"docs/a.docx", u""}, HyperlinkBaseCase{u"mailto:someone", u""},
        HyperlinkBaseCase{u"\\\\\\bad", u""}, HyperlinkBaseCase{u"#", u""}),
    [](const testing::TestParamInfo<HyperlinkBaseCase>& info) {
        return std::to_string(info.index);
    });

// Runs OpenInput of an exporter over a small host document and `params`.
class ParamsReader {
  public:
    explicit ParamsReader(MW_FILTER_PARAMS& params) {
        mwtest::HostDocBuilder builder;
        builder.Paragraph(u"text");
        doc_ = builder.BuildHandle();
        exporter_ =
            std::make_unique<mw::CExporter>(doc_, INVALID_HANDLE_VALUE, &package_, &params, &size_);
        exporter_->OpenInput();
    }
    ~ParamsReader() {
        exporter_.reset();
        GlobalFree(doc_);
    }
    mw::CExporter& Exporter() { return *exporter_; }

  private:
    HGLOBAL doc_ = nullptr;
    HGLOBAL package_ = nullptr;
    uint32_t size_ = 0;
    std::unique_ptr<mw::CExporter> exporter_;
};

mw::CustomProperty Property(std::u16string_view name, uint32_t type, const std::u16string& value) {
    mw::CustomProperty p;
    p.name = std::u16string(name);
    EXPECT_TRUE(p.SetType(type));
    EXPECT_TRUE(p.SetValueText(value));
    return p;
}

TEST(ExportParams, CustomPropertiesComeFromTheHostBlock) {
    const std::vector<mw::CustomProperty> properties = {
        Property(u"Approved", mw::CustomProperty::kBoolean, u"True"),
        Property(u"Draft", mw::CustomProperty::kBoolean, u"False"),
        Property(u"Ratio", mw::CustomProperty::kDouble, u"0.5"),
        Property(u"Count", mw::CustomProperty::kInt32, u"42"),
        Property(u"Owner", mw::CustomProperty::kString, u"Alice\tB."),
    };
    mw::GlobalMemory block;
    mw::WriteCustomProperties(properties, block);
    MW_FILTER_PARAMS params;
    std::memset(&params, 0, sizeof params);
    params.hostFlags = MW_HOST_CUSTOM_PROPERTIES;
    params.customProperties = block.Handle();

    ParamsReader reader(params);
    const auto& got = reader.Exporter().customProperties;
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].name, u"Approved");
    EXPECT_EQ(got[0].type, 0);
    EXPECT_TRUE(got[0].boolean);
    EXPECT_EQ(got[1].type, 0);
    EXPECT_FALSE(got[1].boolean);
    EXPECT_EQ(got[2].type, 1);
    EXPECT_EQ(got[2].value, u"0.5");
    EXPECT_EQ(got[3].type, 2);
    EXPECT_EQ(got[3].value, u"42");
    EXPECT_EQ(got[4].type, 3);
    EXPECT_EQ(got[4].typeName, u"String");
    EXPECT_EQ(got[4].value, u"Alice\tB.");
    EXPECT_NE(reader.Exporter().infoBits & 0x400, 0u);
    // The host's block is only read: it stays valid and unchanged.
    std::vector<mw::CustomProperty> again;
    mw::ParseCustomProperties(again, block.Handle());
    EXPECT_EQ(again.size(), 5u);
}

TEST(ExportParams, CustomPropertiesNeedTheirFlagAndAProperty) {
    const std::vector<mw::CustomProperty> properties = {
        Property(u"Count", mw::CustomProperty::kInt32, u"1")};
    mw::GlobalMemory block;
    mw::WriteCustomProperties(properties, block);
    MW_FILTER_PARAMS params;
    std::memset(&params, 0, sizeof params);
    params.customProperties = block.Handle();
    {
        ParamsReader reader(params);  // no MW_HOST_CUSTOM_PROPERTIES
        EXPECT_TRUE(reader.Exporter().customProperties.empty());
        EXPECT_EQ(reader.Exporter().infoBits & 0x400, 0u);
    }
    // A block that holds no sound property gives none and no bit.
    const std::u16string junk = u"name\u0001NoSuchType\u0001\u0001value";
    mw::GlobalMemory bad;
    auto* p = static_cast<char16_t*>(bad.AllocateLocked(GHND, (junk.size() + 2) * 2));
    std::memcpy(p, junk.data(), junk.size() * 2);
    bad.Unlock();
    params.hostFlags = MW_HOST_CUSTOM_PROPERTIES;
    params.customProperties = bad.Handle();
    ParamsReader reader(params);
    EXPECT_TRUE(reader.Exporter().customProperties.empty());
    EXPECT_EQ(reader.Exporter().infoBits & 0x400, 0u);
}

}  // namespace
