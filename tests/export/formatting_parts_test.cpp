// The styles, numbering and font table parts, which the export writes entry
// by entry as each one is finished: a document with many styles, lists and
// fonts goes through the whole round trip, and each part must hold every
// entry once, in order, with the package still valid.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "package/zip_archive.h"
#include "support/docx_validator.h"
#include "support/numbering_fixture.h"
#include "support/round_trip.h"

namespace {

// The values of `attribute` on every `element` of `xml`, in order.
std::vector<std::string> Values(const std::string& xml, const std::string& element,
                                const std::string& attribute) {
    std::vector<std::string> out;
    const std::regex e("<" + element + "\\b[^>]*\\b" + attribute + "=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), e);
         it != std::sregex_iterator(); ++it) {
        out.push_back((*it)[1].str());
    }
    return out;
}

std::string PartOf(const std::string& package, const char* name) {
    ZipPackage zip;
    Part part;
    std::vector<uint8_t> data;
    if (!zip.Open(reinterpret_cast<const uint8_t*>(package.data()), uint32_t(package.size())) ||
        zip.GetPartUtf8(name, part) != 1 || part.GetData(data) != 0) {
        ADD_FAILURE() << "no " << name;
        return {};
    }
    return std::string(data.begin(), data.end());
}

TEST(FormattingParts, ManyStylesListsAndFontsAreWrittenWholeAndInOrder) {
    constexpr int kStyles = 60, kLists = 5, kFonts = 12;
    std::string styles =
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">"
        "<w:name w:val=\"Normal\"/></w:style>";
    std::string body;
    for (int i = 0; i < kStyles; ++i) {
        const std::string id = "Chain" + std::to_string(i);
        const std::string base = i == 0 ? "Normal" : "Chain" + std::to_string(i - 1);
        styles += "<w:style w:type=\"paragraph\" w:styleId=\"" + id + "\"><w:name w:val=\"" + id +
                  "\"/><w:basedOn w:val=\"" + base + "\"/><w:rPr><w:rFonts w:ascii=\"Face" +
                  std::to_string(i % kFonts) + "\"/></w:rPr></w:style>";
        body += mwtest::StyledPara(id, "styled " + std::to_string(i));
    }
    std::string numbering;
    for (int l = 0; l < kLists; ++l) {
        numbering += mwtest::Abstract(l, mwtest::Level(0, l % 2 ? "decimal" : "lowerLetter",
                                                       "%1."));
    }
    for (int l = 0; l < kLists; ++l) {
        numbering += mwtest::Num(l + 1, l);
        body += mwtest::Para(l + 1, 0, "item " + std::to_string(l));
    }
    const std::string package =
        mwtest::RoundTripPackage(mwtest::NumberingPackage(body, numbering, styles));
    ASSERT_FALSE(package.empty());

    // Every style once, in host order, each closed before the next opens.
    const std::string stylesXml = PartOf(package, "word/styles.xml");
    const std::vector<std::string> ids = Values(stylesXml, "w:style", "w:styleId");
    std::vector<std::string> chain;
    for (const std::string& id : ids) {
        if (id.rfind("Chain", 0) == 0) chain.push_back(id);
    }
    ASSERT_EQ(chain.size(), size_t(kStyles)) << stylesXml;
    for (int i = 0; i < kStyles; ++i) EXPECT_EQ(chain[size_t(i)], "Chain" + std::to_string(i));
    EXPECT_EQ(Values(stylesXml, "w:style", "w:type").size(), ids.size());
    EXPECT_NE(stylesXml.find("</w:docDefaults>"), std::string::npos);

    // Definitions first, then the instances that use them.
    const std::string numberingXml = PartOf(package, "word/numbering.xml");
    const std::vector<std::string> definitions =
        Values(numberingXml, "w:abstractNum", "w:abstractNumId");
    const std::vector<std::string> instances = Values(numberingXml, "w:num", "w:numId");
    EXPECT_GE(definitions.size(), size_t(kLists)) << numberingXml;
    EXPECT_GE(instances.size(), size_t(kLists)) << numberingXml;
    EXPECT_LT(numberingXml.rfind("<w:abstractNum "), numberingXml.find("<w:num "));
    for (size_t i = 0; i < definitions.size(); ++i) EXPECT_EQ(definitions[i], std::to_string(i));
    for (size_t i = 0; i < instances.size(); ++i) EXPECT_EQ(instances[i], std::to_string(i + 1));

    // Every face the styles name, once each.
    const std::string fontsXml = PartOf(package, "word/fontTable.xml");
    const std::vector<std::string> faces = Values(fontsXml, "w:font", "w:name");
    for (int f = 0; f < kFonts; ++f) {
        const std::string face = "Face" + std::to_string(f);
        EXPECT_EQ(std::count(faces.begin(), faces.end(), face), 1) << face << "\n" << fontsXml;
    }

    EXPECT_EQ(mwtest::ValidateDocx(package), "");
}

}  // namespace
