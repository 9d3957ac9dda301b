// Damaged secondary parts: a part the import reads whose bytes cannot be had
// (checksum, compression method) or whose XML is refused (a DOCTYPE,
// malformed markup) fails the import with the code the same damage gives in
// the main document. Two parts fall back to their defaults instead: the
// styles part on any failure, the settings part when its bytes cannot be
// read; the text then imports as usual.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/docx_fixture.h"
#include "support/imported_document.h"
#include "support/zip_fixture.h"

namespace {

using mwtest::ZipEntryInput;

constexpr const char* kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* kOfficeRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// The first two damages after kNone touch the entry's zip fields and leave its bytes whole; the
// last two leave those fields alone and change the XML text.
enum class Damage { kNone, kChecksum, kMethod, kDoctype, kMalformed };

struct PartInput {
    const char* name;
    const char* relType;  // under kOfficeRel unless it starts with "http"
    bool packageLevel;    // named by _rels/.rels rather than the main part's relationships
    std::string xml;
};

// Wraps content in a root element with the w prefix bound to kW. The content is inserted as
// markup, without escaping, so callers pass well-formed XML.
std::string W(const std::string& root, const std::string& content) {
    return std::string(kXmlHead) + "<w:" + root + " xmlns:w=\"" + kW + "\">" + content + "</w:" +
           root + ">";
}

// The order matters: Package numbers the relationships from 10 in this order and points the main
// document's header reference at the fifth entry. An entry added in front of the header shifts
// that number.
std::vector<PartInput> SecondaryParts() {
    return {
        {"word/styles.xml", "styles", false,
         W("styles", "<w:style w:type=\"paragraph\" w:styleId=\"Big\"><w:name w:val=\"Big\"/>"
                     "<w:rPr><w:sz w:val=\"48\"/></w:rPr></w:style>")},
        {"word/settings.xml", "settings", false, W("settings", "<w:defaultTabStop w:val=\"360\"/>")},
        {"word/fontTable.xml", "fontTable", false, W("fonts", "<w:font w:name=\"Arial\"/>")},
        {"word/comments.xml", "comments", false,
         W("comments", "<w:comment w:id=\"0\" w:author=\"A\"><w:p><w:r><w:t>note</w:t></w:r>"
                       "</w:p></w:comment>")},
        {"word/header1.xml", "header", false,
         W("hdr", "<w:p><w:r><w:t>head</w:t></w:r></w:p>")},
        {"word/theme/theme1.xml", "theme", false,
         std::string(kXmlHead) +
             "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
             "name=\"T\"><a:themeElements><a:fontScheme name=\"F\"><a:majorFont>"
             "<a:latin typeface=\"Arial\"/></a:majorFont><a:minorFont><a:latin "
             "typeface=\"Arial\"/></a:minorFont></a:fontScheme></a:themeElements></a:theme>"},
        {"docProps/core.xml",
         "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
         true,
         std::string(kXmlHead) +
             "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/"
             "metadata/core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
             "<dc:title>Title</dc:title></cp:coreProperties>"},
        {"docProps/app.xml", "extended-properties", true,
         std::string(kXmlHead) +
             "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/"
             "extended-properties\"><Company>C</Company></Properties>"},
        {"word/numbering.xml", "numbering", false,
         W("numbering", "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:numFmt "
                        "w:val=\"decimal\"/><w:lvlText w:val=\"%1.\"/></w:lvl></w:abstractNum>"
                        "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>")},
    };
}

// Targets are relative to the part that owns the relationships, so a main-part target loses its
// word/ prefix: word/theme/theme1.xml becomes theme/theme1.xml, while docProps/core.xml stays
// whole at package level. The prefix is cut by length without a check, so each entry that is not
// at package level must have a name under word/.
std::string Relationship(int id, const PartInput& p, bool packageLevel) {
    const std::string type = std::string(p.relType).starts_with("http")
                                 ? std::string(p.relType)
                                 : std::string(kOfficeRel) + p.relType;
    std::string target = p.name;
    if (!packageLevel) target = target.substr(std::string("word/").size());
    return "<Relationship Id=\"rId" + std::to_string(id) + "\" Type=\"" + type +
           "\" Target=\"" + target + "\"/>";
}

void Apply(Damage damage, ZipEntryInput& entry) {
    switch (damage) {
        case Damage::kNone:
            break;
        case Damage::kChecksum:
            entry.crc = 0x12345678;
            break;
        case Damage::kMethod:
            entry.method = 99;
            break;
        case Damage::kDoctype: {
            // A DOCTYPE has to stand between the XML declaration and the root element, and the
            // search relies on the part beginning with kXmlHead. The result is still well-formed
            // XML and nothing uses the entity, so a refusal is due to the DOCTYPE itself.
            const size_t at = entry.bytes.find("?>") + 2;
            entry.bytes.insert(at, "<!DOCTYPE x [<!ENTITY e \"expanded\">]>");
            break;
        }
        case Damage::kMalformed:
            // Cuts into the closing root tag and leaves a start tag unfinished: the end tag of
            // w:styles is 11 characters long, so its first 4 remain, followed by the opening of a
            // w:p that has no closing bracket.
            entry.bytes.resize(entry.bytes.size() - 7);
            entry.bytes += "<w:p";
            break;
    }
}

// A package with every secondary part; `damaged` names the entry to damage.
std::string Package(const std::string& damaged, Damage damage) {
    // The zip is assembled from sound entries, and the one whose name equals damaged is altered
    // just before it is added; an empty name matches no entry and gives the sound package.
    const std::vector<PartInput> parts = SecondaryParts();
    std::string packageRels = std::string(kXmlHead) +
                              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
                              "2006/relationships\"><Relationship Id=\"rId1\" Type=\"" +
                              kOfficeRel + "officeDocument\" Target=\"word/document.xml\"/>";
    std::string mainRels = std::string(kXmlHead) +
                           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
                           "2006/relationships\">";
    // One counter serves both relationship lists, so a list can have gaps but no repeated id, and
    // starting at 10 keeps clear of the rId1 taken by the main document.
    int id = 10;
    for (const PartInput& p : parts) {
        (p.packageLevel ? packageRels : mainRels) += Relationship(id++, p, p.packageLevel);
    }
    packageRels += "</Relationships>";
    mainRels += "</Relationships>";
    // The header is at index 4 of SecondaryParts, so its relationship is rId14.
    const std::string rHeader = "rId" + std::to_string(10 + 4);  // word/header1.xml
    // The body refers to the Big style, comment 0 and the header, so those parts are used from the
    // text and not merely present in the package.
    const std::string document =
        std::string(kXmlHead) + "<w:document xmlns:w=\"" + kW +
        "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<w:body><w:p><w:pPr><w:pStyle w:val=\"Big\"/></w:pPr><w:commentRangeStart w:id=\"0\"/>"
        "<w:r><w:t>Body text</w:t></w:r><w:commentRangeEnd w:id=\"0\"/><w:r>"
        "<w:commentReference w:id=\"0\"/></w:r></w:p><w:sectPr><w:headerReference "
        "w:type=\"default\" r:id=\"" +
        rHeader + "\"/></w:sectPr></w:body></w:document>";

    std::vector<ZipEntryInput> entries;
    auto add = [&](std::string name, std::string bytes) {
        ZipEntryInput e;
        e.name = std::move(name);
        e.bytes = std::move(bytes);
        entries.push_back(std::move(e));
    };
    // Secondary parts fall under the application/xml default; the main document alone has an
    // override with its own content type.
    add("[Content_Types].xml",
        std::string(kXmlHead) +
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" "
            "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Override "
            "PartName=\"/word/document.xml\" ContentType=\"application/"
            "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>");
    add("_rels/.rels", packageRels);
    add("word/_rels/document.xml.rels", mainRels);
    add("word/document.xml", document);
    for (const PartInput& p : parts) add(p.name, p.xml);

    mwtest::ZipBuilder zip;
    for (ZipEntryInput& e : entries) {
        if (e.name == damaged) Apply(damage, e);
        zip.Add(std::move(e));
    }
    return zip.Build();
}

struct DamageCase {
    const char* label;
    Damage damage;
    bool xmlDamage;  // the bytes read, the XML is refused
};

constexpr DamageCase kDamages[] = {
    {"checksum", Damage::kChecksum, false},
    {"method", Damage::kMethod, false},
    {"doctype", Damage::kDoctype, true},
    {"malformed", Damage::kMalformed, true},
};

// Baseline for the other tests: without it, a fault in the package itself would look like an
// effect of the damage.
TEST(DamagedParts, SoundPackageImports) {
    mwtest::ImportedDocument doc(Package("", Damage::kNone));
    ASSERT_EQ(doc.Code(), 0);
    EXPECT_NE(doc.MainText().find(u"Body text"), std::u16string::npos);
}

// This also gives the next test its footing: as the main document's codes are nonzero, equality
// with them cannot mean that both imports succeeded.
TEST(DamagedParts, MainDocumentDamageFails) {
    for (const DamageCase& d : kDamages) {
        SCOPED_TRACE(d.label);
        EXPECT_NE(mwtest::ImportedDocument(Package("word/document.xml", d.damage)).Code(), 0);
    }
}

// Every part without a documented fallback fails as the main document does.
TEST(DamagedParts, DamagedSecondaryPartFailsLikeTheMainDocument) {
    for (const DamageCase& d : kDamages) {
        // The expected code is measured for each kind of damage instead of written down, so the
        // test compares the parts with the main document and not with particular numbers.
        const uint16_t mainCode =
            mwtest::ImportedDocument(Package("word/document.xml", d.damage)).Code();
        for (const PartInput& p : SecondaryParts()) {
            const std::string name = p.name;
            // Styles are left out for each damage and settings for the two that make the bytes
            // unreadable, which the last test takes. Of the 36 pairs of nine parts and four
            // damages, 30 are checked here and 6 there.
            if (name == "word/styles.xml") continue;
            if (name == "word/settings.xml" && !d.xmlDamage) continue;
            SCOPED_TRACE(name + " " + d.label);
            EXPECT_EQ(mwtest::ImportedDocument(Package(name, d.damage)).Code(), mainCode);
        }
    }
}

TEST(DamagedParts, DamagedStylesOrUnreadableSettingsKeepTheDefaults) {
    for (const std::string name : {"word/styles.xml", "word/settings.xml"}) {
        for (const DamageCase& d : kDamages) {
            if (name == "word/settings.xml" && d.xmlDamage) continue;
            SCOPED_TRACE(name + " " + d.label);
            mwtest::ImportedDocument doc(Package(name, d.damage));
            ASSERT_EQ(doc.Code(), 0);
            // A zero code alone would not show that the text survived, so the body text is looked
            // for too.
            EXPECT_NE(doc.MainText().find(u"Body text"), std::u16string::npos);
        }
    }
}

}  // namespace
