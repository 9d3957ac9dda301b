// The section readers: w:sectPr of the main story into section records, their
// normalisation, and the section entries of the host document.
#include <gtest/gtest.h>

#include <string>

#include "host/le_bytes.h"
#include "import/parts/section_record.h"
#include "import/parts/sections.h"
#include "import/props/border_readers.h"
#include "support/docx_fixture.h"
#include "support/imported_document.h"

namespace {

using mw::HostSectionRecord;
using mw::SectionRecord;
using mw::hostfmt::Ld16;
using mw::hostfmt::Ld32;
using mwtest::ImportedDocument;

// The namespace of the r:id attributes. The constant below differs only by its final slash and is
// the start of a relationship type, so the two must not be exchanged.
constexpr const char* kRelNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kRelTypes =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// One paragraph with one run. The properties, which can carry a w:sectPr and so end a section, are
// written only when given.
std::string Para(const std::string& text, const std::string& pPr = "") {
    return "<w:p>" + (pPr.empty() ? "" : "<w:pPr>" + pPr + "</w:pPr>") + "<w:r><w:t>" + text +
           "</w:t></w:r></w:p>";
}

// Wraps the body and declares the r prefix besides w, because the header and footer references
// name their parts by r:id.
std::string Document(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
           "<w:document xmlns:w=\"" +
           std::string(mwtest::kWordNs) + "\" xmlns:r=\"" + kRelNs + "\"><w:body>" + body +
           "</w:body></w:document>";
}

std::string Relationships(const std::string& rels) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
           "<Relationships "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
           rels + "</Relationships>";
}

// Takes the short type, such as "header" or "theme", and completes it with the common prefix. The
// target is relative to the main document's folder.
std::string Rel(const std::string& id, const std::string& type, const std::string& target) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + kRelTypes + type + "\" Target=\"" + target +
           "\"/>";
}

// The root is given without its prefix. The same name has to close the element, so it is pasted in
// twice.
std::string HeaderPart(const std::string& root, const std::string& text) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:" + root +
           " xmlns:w=\"" + std::string(mwtest::kWordNs) + "\">" + Para(text) + "</w:" + root + ">";
}

// The fields of one decoded host section entry.
struct SectionView {
    // Bits that tell which optional blocks follow the entry. The vectors below stay empty when
    // their block is absent.
    uint16_t parts = 0;
    uint32_t flags = 0;
    uint32_t pageWidth = 0, pageHeight = 0;
    uint16_t left = 0, top = 0, right = 0, bottom = 0;
    uint16_t headerDistance = 0, footerDistance = 0;
    uint16_t columnCount = 0, separator = 0;
    uint32_t columnSpacing = 0;
    std::vector<uint32_t> widths, spacings;
    std::vector<uint8_t> pageBorderBytes;  // the page-border block, when present
};

// Reads the packed bytes of each section entry field by field at the offsets of HostSectionRecord,
// so the tests check what the host receives and not the importer's own records.
std::vector<SectionView> SectionsOf(const ImportedDocument& doc) {
    std::vector<SectionView> out;
    for (const mw::DecodedSection& d : doc.View().sections) {
        SectionView v;
        const uint8_t* r = d.record.data();
        v.parts = Ld16(r + HostSectionRecord::kParts);
        v.flags = Ld32(r + HostSectionRecord::kFlags);
        v.pageWidth = Ld32(r + HostSectionRecord::kPageWidth);
        v.pageHeight = Ld32(r + HostSectionRecord::kPageHeight);
        v.left = Ld16(r + HostSectionRecord::kLeft);
        v.top = Ld16(r + HostSectionRecord::kTop);
        v.right = Ld16(r + HostSectionRecord::kRight);
        v.bottom = Ld16(r + HostSectionRecord::kBottom);
        v.headerDistance = Ld16(r + HostSectionRecord::kHeaderDistance);
        v.footerDistance = Ld16(r + HostSectionRecord::kFooterDistance);
        // The column block has the count at byte 0, the separator at 2 and the spacing at 8.
        v.columnCount = Ld16(d.columns.data());
        v.separator = Ld16(d.columns.data() + 2);
        v.columnSpacing = Ld32(d.columns.data() + 8);
        // Present for unequal columns only, with one 4-byte width for each column.
        if (d.columnWidths != nullptr)
            for (uint32_t i = 0; i < v.columnCount; ++i)
                v.widths.push_back(Ld32(d.columnWidths + 4 * i));
        // There is one spacing fewer than columns. The condition is written as i + 1 < count
        // because count - 1 would be wrong for a count of 0.
        if (d.columnSpacings != nullptr)
            for (uint32_t i = 0; i + 1 < v.columnCount; ++i)
                v.spacings.push_back(Ld32(d.columnSpacings + 4 * i));
        if (d.pageBorder != nullptr)
            v.pageBorderBytes.assign(d.pageBorder,
                                     d.pageBorder + HostSectionRecord::kPageBorderSize);
        out.push_back(std::move(v));
    }
    return out;
}

// Builds a package from the body and the extra parts, imports it and decodes its sections. A
// failed import is reported here and gives an empty list, so callers assert the size before they
// index it.
std::vector<SectionView> ImportSections(const std::string& body,
                                        std::vector<std::pair<std::string, std::string>> extra = {},
                                        std::vector<mw::DecodedSection>* raw = nullptr) {
    // The main document goes in front of the extra parts, which name it only through their
    // relationships.
    extra.insert(extra.begin(), {"word/document.xml", Document(body)});
    ImportedDocument doc(mwtest::MakeDocx(extra));
    EXPECT_EQ(doc.Code(), 0);
    if (doc.Code() != 0) return {};
    if (raw != nullptr) *raw = doc.View().sections;
    return SectionsOf(doc);
}

// ---------------------------------------------------------------------------
// Whole documents

TEST(Sections, BodyWithoutSectPrHasOneDefaultSection) {
    // Neither the body nor the paragraph has a w:sectPr, so everything below is a default.
    const auto sections = ImportSections(Para("text"));
    ASSERT_EQ(sections.size(), 1u);
    const SectionView& s = sections[0];
    // Lengths are in twips, 1440 to the inch: 12240 by 15840 is 8.5 by 11 inches.
    EXPECT_EQ(s.pageWidth, 12240u);
    EXPECT_EQ(s.pageHeight, 15840u);
    EXPECT_EQ(s.left, 1440);
    EXPECT_EQ(s.top, 1440);
    EXPECT_EQ(s.right, 1440);
    EXPECT_EQ(s.bottom, 1440);
    EXPECT_EQ(s.headerDistance, 720);
    EXPECT_EQ(s.footerDistance, 720);
    EXPECT_EQ(s.columnCount, 1);
    // Portrait, new page, equal columns, numbering continues.
    EXPECT_EQ(s.flags & 0xC0000F20u, 0x80000000u | 0x200u | 0x20u | 0x800u);
    // The page-border block is written even when the document has no page borders.
    EXPECT_TRUE(s.parts & HostSectionRecord::kPageBorder);
    ASSERT_EQ(s.pageBorderBytes.size(), HostSectionRecord::kPageBorderSize);
    EXPECT_EQ(Ld32(s.pageBorderBytes.data() + 34),
              0x7u);  // from the text, surrounds header and footer
}

// Each case puts one peculiar w:sectPr after a paragraph and checks the whole geometry, so that a
// correction of one value is also seen not to disturb the others.
TEST(Sections, GeometryOfTheSectPr) {
    struct Case {
        const char* name;
        std::string sectPr;
        // A size of 0 or one that cannot be read gives the default. Units are converted: 792pt is
        // 792 * 20 = 15840 and 8.5in is 8.5 * 1440 = 12240. The two huge sizes both stand at
        // 2147483647, the largest signed 32-bit number.
        uint32_t width, height;
        // Left and right margins that together fill the page both become 0: 7000 + 6000 = 13000 is
        // more than 12240. Negative margins become 0, and 99999 stands at 65535. Fractions are
        // dropped: 1.5cm is 850.4 twips and gives 850.
        uint16_t left, top, right, bottom, header, footer;
        // A mask of 0 with flags 0 leaves the flags of that case unchecked.
        uint32_t flagsMask, flags;
    };
    // An unknown word counts as if it were absent: "sideways" gives a new-page section and the
    // orientation "x" gives portrait. A page-number start that is no number likewise leaves the
    // numbering continuing, 0x800, where a good one restarts it, 0x400.
    const Case cases[] = {
        {"margins filling the width", "<w:pgMar w:left=\"7000\" w:right=\"6000\"/>", 12240, 15840,
         0, 1440, 0, 1440, 720, 720, 0, 0},
        {"header distance of half the page", "<w:pgMar w:header=\"8000\" w:footer=\"7920\"/>",
         12240, 15840, 1440, 1440, 1440, 1440, 720, 720, 0, 0},
        {"header distance on a low page",
         "<w:pgSz w:h=\"1200\"/><w:pgMar w:top=\"100\" w:bottom=\"100\" w:header=\"8000\"/>", 12240,
         1200, 1440, 100, 1440, 100, 0, 0, 0, 0},
        {"negative margins", "<w:pgMar w:left=\"-500\" w:top=\"-1\"/>", 12240, 15840, 0, 0, 1440,
         1440, 720, 720, 0, 0},
        {"landscape continuous",
         "<w:type w:val=\"continuous\"/><w:pgSz w:w=\"15840\" w:h=\"12240\" "
         "w:orient=\"landscape\"/>",
         15840, 12240, 1440, 1440, 1440, 1440, 720, 720, 0xC0000300u, 0x40000100u},
        {"unknown type and orientation", "<w:type w:val=\"sideways\"/><w:pgSz w:orient=\"x\"/>",
         12240, 15840, 1440, 1440, 1440, 1440, 720, 720, 0xC0000300u, 0x80000200u},
        {"zero and bad page sizes", "<w:pgSz w:w=\"0\" w:h=\"abc\"/>", 12240, 15840, 1440, 1440,
         1440, 1440, 720, 720, 0, 0},
        {"huge margins",
         "<w:pgSz w:w=\"4000000000\" w:h=\"99999999999\"/><w:pgMar w:left=\"99999\"/>", 2147483647,
         2147483647, 65535, 1440, 1440, 1440, 720, 720, 0, 0},
        {"measures with units, as Strict writes them",
         "<w:pgSz w:w=\"792pt\" w:h=\"8.5in\"/><w:pgMar w:top=\"0.75in\" w:right=\"12.7mm\" "
         "w:bottom=\"54pt\" w:left=\"1.5cm\" w:header=\"0.25in\" w:footer=\"3pc\"/>",
         15840, 12240, 850, 1080, 720, 1080, 360, 720, 0, 0},
        {"page numbering restarts", "<w:pgNumType w:fmt=\"upperRoman\" w:start=\"3\"/>", 12240,
         15840, 1440, 1440, 1440, 1440, 720, 720, 0xC00u, 0x400u},
        {"bad page-number start", "<w:pgNumType w:start=\"x3\"/>", 12240, 15840, 1440, 1440, 1440,
         1440, 720, 720, 0xC00u, 0x800u},
    };
    for (const Case& c : cases) {
        const auto sections = ImportSections(Para("a") + "<w:sectPr>" + c.sectPr + "</w:sectPr>");
        ASSERT_EQ(sections.size(), 1u) << c.name;
        const SectionView& s = sections[0];
        EXPECT_EQ(s.pageWidth, c.width) << c.name;
        EXPECT_EQ(s.pageHeight, c.height) << c.name;
        EXPECT_EQ(s.left, c.left) << c.name;
        EXPECT_EQ(s.top, c.top) << c.name;
        EXPECT_EQ(s.right, c.right) << c.name;
        EXPECT_EQ(s.bottom, c.bottom) << c.name;
        // A distance must be less than half the page height, or 720 takes its place. With 15840
        // the half is 7920, so 8000 and 7920 itself both fall back. On a page 1200 high the half
        // is 600, 720 does not fit either, and both distances become 0.
        EXPECT_EQ(s.headerDistance, c.header) << c.name;
        EXPECT_EQ(s.footerDistance, c.footer) << c.name;
        EXPECT_EQ(s.flags & c.flagsMask, c.flags) << c.name;
    }
}

TEST(Sections, Columns) {
    struct Case {
        const char* name;
        std::string cols;
        uint16_t count, separator;
        // The common spacing of equal columns, 720 when none is given; 18pt is 18 * 20 = 360. It
        // is 0 for a single column and for unequal columns, which have their own spacings.
        uint32_t spacing;
        // Filled for unequal columns only. The spacing after the last column is not stored, so two
        // widths go with one spacing.
        std::vector<uint32_t> widths, spacings;
        bool equal;
    };
    // The count is held between 1 and 45. For unequal columns the w:col elements decide and not
    // w:num: with widths 3000, 0 and 5000 the middle one is skipped together with its spacing 999,
    // which leaves two columns 400 apart. Unequal columns without a w:col become one equal column.
    const Case cases[] = {
        {"equal with separator",
         "<w:cols w:num=\"3\" w:space=\"360\" w:sep=\"1\"/>",
         3,
         15,
         360,
         {},
         {},
         true},
        {"too many", "<w:cols w:num=\"60\"/>", 45, 0, 720, {}, {}, true},
        {"spacing with a unit", "<w:cols w:num=\"2\" w:space=\"18pt\"/>", 2, 0, 360, {}, {},
         true},
        {"unequal widths with units",
         "<w:cols w:equalWidth=\"0\"><w:col w:w=\"2in\" w:space=\"0.5in\"/>"
         "<w:col w:w=\"216pt\"/></w:cols>",
         2,
         0,
         0,
         {2880, 4320},
         {720},
         false},
        {"none", "<w:cols w:num=\"0\"/>", 1, 0, 0, {}, {}, true},
        {"unequal, a zero width skipped",
         "<w:cols w:equalWidth=\"0\" w:num=\"3\"><w:col w:w=\"3000\" w:space=\"400\"/>"
         "<w:col w:w=\"0\" w:space=\"999\"/><w:col w:w=\"5000\"/></w:cols>",
         2,
         0,
         0,
         {3000, 5000},
         {400},
         false},
        {"unequal without columns", "<w:cols w:equalWidth=\"false\"/>", 1, 0, 0, {}, {}, true},
    };
    for (const Case& c : cases) {
        const auto sections = ImportSections(Para("a") + "<w:sectPr>" + c.cols + "</w:sectPr>");
        ASSERT_EQ(sections.size(), 1u) << c.name;
        const SectionView& s = sections[0];
        EXPECT_EQ(s.columnCount, c.count) << c.name;
        EXPECT_EQ(s.separator, c.separator) << c.name;
        EXPECT_EQ(s.columnSpacing, c.spacing) << c.name;
        EXPECT_EQ(s.widths, c.widths) << c.name;
        EXPECT_EQ(s.spacings, c.spacings) << c.name;
        // The expected kind is the one after correction, so "unequal without columns" counts as
        // equal.
        EXPECT_EQ((s.flags & 0x20) != 0, c.equal) << c.name;
        // For unequal columns both bits must be set, one for the widths and one for the spacings.
        // For equal columns this rules out only that both are set at once.
        EXPECT_EQ((s.parts & 0x3000) == 0x3000, !c.equal) << c.name;
    }
}

TEST(Sections, ParagraphSectionsInDocumentOrder) {
    // A w:sectPr in a paragraph's properties ends a section with that paragraph, and the one at
    // the end of the body describes the last section.
    const std::string body =
        Para("one", "<w:sectPr><w:pgSz w:w=\"10000\"/></w:sectPr>") +
        // Inside a table cell a w:sectPr makes no section.
        "<w:tbl><w:tr><w:tc>" + Para("cell", "<w:sectPr><w:pgSz w:w=\"9000\"/></w:sectPr>") +
        "</w:tc></w:tr></w:tbl>" + Para("two") +
        "<w:sectPr><w:pgSz w:w=\"11000\"/><w:pgNumType w:start=\"5\"/></w:sectPr>";
    const auto sections = ImportSections(body);
    // The width 9000 from the table cell must turn up in neither section, so the text after the
    // table still belongs to the second one.
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].pageWidth, 10000u);
    EXPECT_EQ(sections[1].pageWidth, 11000u);
    // Page numbering is a matter of each section: the first gives no start and continues, the
    // second restarts at its own number.
    EXPECT_EQ(sections[0].flags & 0xC00u, 0x800u);
    EXPECT_EQ(sections[1].flags & 0xC00u, 0x400u);
}

TEST(Sections, DocumentGeometryComesFromTheFirstSection) {
    // Passed into the import and read back afterwards. The import writes the page size and margins
    // of the document into it.
    MW_FILTER_PARAMS params{};
    params.hostVersion = 1800;
    const std::string body = Para("one",
                                  "<w:sectPr><w:pgSz w:w=\"10000\" w:h=\"14000\"/>"
                                  "<w:pgMar w:left=\"1000\" w:top=\"900\" w:right=\"800\" "
                                  "w:bottom=\"700\"/></w:sectPr>") +
                             Para("two") + "<w:sectPr><w:pgSz w:w=\"11000\"/></w:sectPr>";
    ImportedDocument doc(mwtest::MakeDocx({{"word/document.xml", Document(body)}}), &params);
    ASSERT_EQ(doc.Code(), 0);
    // The first section's 10000 and not the 11000 of the last, although the w:sectPr of the last
    // is the one that belongs to the body.
    EXPECT_EQ(params.pageWidth, 10000u);
    EXPECT_EQ(params.pageHeight, 14000u);
    // The margins stand in the order left, top, right, bottom.
    EXPECT_EQ(params.margins[0], 1000);
    EXPECT_EQ(params.margins[1], 900);
    EXPECT_EQ(params.margins[2], 800);
    EXPECT_EQ(params.margins[3], 700);
}

TEST(Sections, HeaderAndFooterReferences) {
    // Four references, of which one is usable. The default footer points at a relationship of
    // header type, and the first-page footer at an id that no relationship has. Neither may fail
    // the import.
    const std::string sectPr =
        "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rH\"/>"
        "<w:headerReference w:type=\"even\" r:id=\"rE\"/>"
        "<w:footerReference w:type=\"default\" r:id=\"rH\"/>"  // a header part
        "<w:footerReference w:type=\"first\" r:id=\"rMissing\"/></w:sectPr>";
    const std::string rels =
        Relationships(Rel("rH", "header", "header1.xml") + Rel("rE", "header", "header2.xml"));
    // The view built by SectionsOf leaves out the header and footer slots, so this test asks for
    // the decoded sections as well.
    std::vector<mw::DecodedSection> raw;
    const auto sections = ImportSections(Para("a") + sectPr,
                                         {{"word/_rels/document.xml.rels", rels},
                                          {"word/header1.xml", HeaderPart("hdr", "Head")},
                                          {"word/header2.xml", HeaderPart("hdr", "Even")}},
                                         &raw);
    ASSERT_EQ(sections.size(), 1u);
    // The default header has its own block; the even header is ignored
    // without w:evenAndOddHeaders, the footer of the header type is ignored.
    EXPECT_TRUE(sections[0].parts & HostSectionRecord::kDefaultHeader);
    EXPECT_FALSE(sections[0].parts & HostSectionRecord::kEvenHeader);
    EXPECT_FALSE(sections[0].parts & HostSectionRecord::kDefaultFooter);
    EXPECT_FALSE(sections[0].parts & HostSectionRecord::kFirstFooter);
    // The flag alone does not show that any content was written, so the block and its size are
    // checked too.
    ASSERT_NE(raw[0].slots[0].block, nullptr);
    EXPECT_GT(raw[0].slots[0].blockBytes, 0u);
}

// The counterpart of the case above: the same kind of reference to an even header now counts,
// because the settings part has w:evenAndOddHeaders.
TEST(Sections, EvenHeaderWithEvenAndOddHeaders) {
    const std::string sectPr =
        "<w:sectPr><w:headerReference w:type=\"even\" r:id=\"rE\"/></w:sectPr>";
    const std::string rels =
        Relationships(Rel("rE", "header", "header2.xml") + Rel("rS", "settings", "settings.xml"));
    const std::string settings =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:settings xmlns:w=\"" +
        std::string(mwtest::kWordNs) + "\"><w:evenAndOddHeaders/></w:settings>";
    const auto sections =
        ImportSections(Para("a") + sectPr, {{"word/_rels/document.xml.rels", rels},
                                            {"word/settings.xml", settings},
                                            {"word/header2.xml", HeaderPart("hdr", "Even")}});
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_TRUE(sections[0].parts & HostSectionRecord::kEvenHeader);
}

TEST(Sections, PageBorders) {
    // Borders on two sides only, so the sides without one can be seen to stay 0. The z-order is an
    // unknown word and must do no harm.
    const std::string sectPr =
        "<w:sectPr><w:pgBorders w:display=\"firstPage\" w:offsetFrom=\"text\" "
        "w:zOrder=\"nonsense\"><w:top w:val=\"single\" w:sz=\"8\" w:space=\"24\" "
        "w:color=\"FF0000\"/><w:right w:val=\"double\" w:sz=\"4\" w:color=\"auto\"/>"
        "</w:pgBorders></w:sectPr>";
    const auto sections = ImportSections(Para("a") + sectPr);
    ASSERT_EQ(sections.size(), 1u);
    ASSERT_EQ(sections[0].pageBorderBytes.size(), HostSectionRecord::kPageBorderSize);
    const uint8_t* b = sections[0].pageBorderBytes.data();
    // The block starts with its own length, the 44 bytes that are also part of hostLength in the
    // record test below.
    EXPECT_EQ(Ld16(b), 44);
    // Widths left, top, right, bottom.
    EXPECT_EQ(Ld16(b + 2), 0);
    // Only the presence of a width is checked here and not the conversion of w:sz.
    EXPECT_GT(Ld16(b + 4), 0);
    EXPECT_GT(Ld16(b + 6), 0);
    EXPECT_EQ(Ld16(b + 8), 0);
    // w:space is in points: 24 * 20 = 480. The spacings follow in the same order as the widths, so
    // the top's is the second.
    EXPECT_EQ(Ld16(b + 12), 480);          // the top's spacing, twips
    // A COLORREF has red in its lowest byte, so the FF0000 of the document becomes 0x0000FF. The
    // four colours start at byte 18, 4 bytes each, in the order left, top, right, bottom.
    EXPECT_EQ(Ld32(b + 22), 0x0000FFu);    // top colour as COLORREF
    // An automatic colour has a mark of its own, so it cannot be mistaken for black, which is 0.
    EXPECT_EQ(Ld32(b + 26), 0x40000000u);  // right: automatic
    // The default 0x7 of a section without borders, plus 0x8, which comes with this w:pgBorders.
    EXPECT_EQ(Ld32(b + 34), 0x1u | 0x6u | 0x8u);
}

TEST(Sections, PageBorderThemeColour) {
    // A small theme whose accent 1 is red, a colour that appears nowhere in the borders
    // themselves. If it is found in the block, it came from the theme.
    const std::string theme =
        "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">"
        "<a:themeElements><a:clrScheme name=\"S\">"
        "<a:dk1><a:srgbClr val=\"000000\"/></a:dk1><a:lt1><a:srgbClr val=\"FFFFFF\"/></a:lt1>"
        "<a:accent1><a:srgbClr val=\"FF0000\"/></a:accent1></a:clrScheme>"
        "</a:themeElements></a:theme>";
    const std::string sectPr =
        "<w:sectPr><w:pgBorders><w:left w:val=\"single\" w:sz=\"4\" w:color=\"auto\" "
        "w:themeColor=\"accent1\"/><w:bottom w:val=\"single\" w:sz=\"4\" "
        "w:color=\"00FF00\" w:themeColor=\"nonsense\"/></w:pgBorders></w:sectPr>";
    const auto sections = ImportSections(
        Para("a") + sectPr,
        {{"word/_rels/document.xml.rels", Relationships(Rel("rT", "theme", "theme/theme1.xml"))},
         {"word/theme/theme1.xml", theme}});
    ASSERT_EQ(sections.size(), 1u);
    ASSERT_EQ(sections[0].pageBorderBytes.size(), HostSectionRecord::kPageBorderSize);
    const uint8_t* b = sections[0].pageBorderBytes.data();
    // A known theme colour wins over the border's own colour, here "auto". Red stands in the low
    // byte.
    EXPECT_EQ(Ld32(b + 18), 0x0000FFu);  // left: the theme's accent 1
    // An unknown theme colour name is passed over, and the border keeps its own 00FF00.
    EXPECT_EQ(Ld32(b + 30), 0x00FF00u);  // bottom: its own colour
}

// ---------------------------------------------------------------------------
// The record

TEST(SectionRecordTest, PageNumberFormat) {
    // Pairs of the index set and the format expected. 0, 61 and 62 are kept. -1 and 63 lie outside
    // the range and become 13, and so do 5 and 48, although they lie inside it.
    const std::pair<int32_t, uint32_t> cases[] = {{61, 61}, {0, 0},   {5, 13}, {48, 13},
                                                  {-1, 13}, {63, 13}, {62, 62}};
    for (const auto& [index, expected] : cases) {
        SectionRecord s;
        s.SetPageNumberFormat(index);
        EXPECT_EQ(s.pageNumberFormat, expected) << index;
    }
}

TEST(SectionRecordTest, UnequalColumnsFillTheHostBlock) {
    SectionRecord s;
    // A new record starts with equal columns, so the flag has to be cleared before the column
    // lists count.
    s.flags &= ~SectionRecord::kEqualColumns;
    s.columnCount = 3;
    s.columnWidths = {100, 200, 300};
    // As many spacings as columns, though only those between columns reach the host.
    s.columnSpacings = {10, 20, 30};
    s.Normalise(0);
    // The length depends on the columns: three widths and two spacings make 5 * 4 = 20 bytes, so
    // the sum is 50 + 28 + 20 + 44 = 142. The 44 is the page-border block.
    EXPECT_EQ(s.hostLength, 50u + 28u + (2 * 3 - 1) * 4u + 44u);
    EXPECT_EQ(s.host.parts & 0x7000, 0x7000);
    EXPECT_EQ(s.hostColumnWidths, (std::vector<uint32_t>{100, 200, 300}));
    // The 30 after the last column is dropped.
    EXPECT_EQ(s.hostColumnSpacings, (std::vector<uint32_t>{10, 20}));
    EXPECT_EQ(s.host.flags & 0x20u, 0u);
}

// The host keeps margins and distances in u16 fields: a larger value stands at
// the field's limit instead of wrapping to a small one.
TEST(SectionRecordTest, LengthsBeyondTheHostFieldsStandAtTheirLimit) {
    SectionRecord s;
    // The page is this large so that the other corrections do not interfere: a left margin of
    // 70000 does not fill a width of 200000, and a header distance of 100000 is below half of
    // 300000.
    s.pageWidth = 200000;
    s.pageHeight = 300000;
    s.left = 70000;
    s.right = 0;
    s.top = 66000;
    s.headerDistance = 100000;
    s.Normalise(0);
    // The page size has 32-bit fields in the host and passes unchanged.
    EXPECT_EQ(s.host.pageWidth, 200000u);
    EXPECT_EQ(s.host.leftMargin, 0xFFFFu);
    EXPECT_EQ(s.host.rightMargin, 0u);
    // Cut to 16 bits, 66000 would come out as 464, which looks like a valid margin.
    EXPECT_EQ(s.host.topMargin, 0xFFFFu);
    EXPECT_EQ(s.host.headerDistance, 0xFFFFu);
}

// Section numbers are u16 in the host: breaks past the last number add no
// section and fail nothing.
TEST(Sections, BreaksPastTheLastHostSectionAddNone) {
    std::string body;
    const std::string breakPara = "<w:p><w:pPr><w:sectPr/></w:pPr></w:p>";
    // The body has tens of thousands of paragraphs, so its space is set aside at once. The two
    // extra paragraphs and the 64 bytes cover the end of the body.
    body.reserve((mw::kMaxHostSections + 2) * breakPara.size() + 64);
    // One break more than the limit, and the body's own w:sectPr comes on top, so the document
    // asks for two sections more than the host can number.
    for (uint32_t i = 0; i < mw::kMaxHostSections + 1; ++i) body += breakPara;
    body += Para("last") + "<w:sectPr/>";
    ImportedDocument doc(mwtest::MakeDocx({{"word/document.xml", Document(body)}}));
    ASSERT_EQ(doc.Code(), 0);
    EXPECT_EQ(doc.View().sections.size(), mw::kMaxHostSections);
}

// ---------------------------------------------------------------------------
// The section list

TEST(ImportSectionsTest, HeaderFooterSlotLinksToEarlierSections) {
    // One slot stands for the rest, since the rule works on the slot's bit and its link flag, both
    // taken from tables by slot index.
    constexpr uint32_t kSlot = 1;  // default header
    const uint32_t bit = mw::kSlotBits[kSlot];
    const uint32_t link = mw::kSlotLinkFlags[kSlot];
    // Sections 1 and 2 before the section tested (3), which names "h.xml".
    struct Earlier {
        const char16_t* part;
        // Used as yes or no. The loop below turns any value but 0 into the bit of the tested slot.
        uint16_t ownSlots;
        uint32_t linkFlags;
        // The number, counted from 1, of the section whose content this slot uses, or 0 for none.
        uint16_t source;
    };
    struct Case {
        const char* name;
        Earlier first, second;
        // What the call returns, followed by the link flag and the source expected in the tested
        // section. When it links, just one of the two is set.
        bool linked;
        uint32_t linkFlags;
        uint32_t source;
    };
    // `holds` names the part and has its content, `names` only names it, and `other` has the
    // content of a different part.
    const Earlier holds{u"h.xml", 1, 0, 0}, names{u"h.xml", 0, 0, 0}, other{u"x.xml", 1, 0, 0};
    // A previous section that holds the part, or is itself linked to the one before it, gives the
    // link flag. If it uses the content of another section, that number is taken over, here 7,
    // even though the list has no section 7. Otherwise the sections further back are searched, and
    // the one that holds the part is named by its number.
    const Case cases[] = {
        {"the previous section holds it", other, holds, true, link, 0},
        {"the previous section links to it", holds, {u"h.xml", 0, link, 0}, true, link, 0},
        {"the previous section uses another's", names, {u"h.xml", 0, 0, 7}, true, 0, 7},
        {"a section further back holds it", holds, other, true, 0, 1},
        // The previous section names the part without holding it (its read
        // gave nothing): the one before holds it but is not the previous.
        {"the previous section names it without holding it", holds, names, true, 0, 1},
        {"nobody holds it", names, other, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mw::ImportSections sections;
        for (const Earlier& e : {c.first, c.second}) {
            // The position given to Append plays no part in linking, so it is 0 for all three.
            SectionRecord& r = sections.Append(0);
            r.slotParts[kSlot] = e.part;
            r.ownSlots = static_cast<uint16_t>(e.ownSlots != 0 ? bit : 0);
            r.linkFlags = e.linkFlags;
            r.SetSourceOf(kSlot, e.source);
        }
        sections.Append(0).slotParts[kSlot] = u"h.xml";
        // The argument is an index from 0, so 2 is the third section, while a source of 1 means
        // the first one.
        EXPECT_EQ(sections.LinkToEarlierSection(2, kSlot), c.linked);
        const SectionRecord& tested = sections.Records()[2];
        EXPECT_EQ(tested.linkFlags, c.linkFlags);
        EXPECT_EQ(tested.SourceOf(kSlot), c.source);
        // A slot counts as in use only when a link was found. Otherwise the bit stays clear, and
        // the part has no content to use yet.
        EXPECT_EQ(tested.slotsInUse, c.linked ? bit : 0u);
    }
}

TEST(ImportSectionsTest, CurrentSectionThroughTheContentPass) {
    mw::ImportSections sections;
    // Without any record there is no current section. The number of formats is returned as the
    // format then, a value past the last index, and the page-number start is 0.
    EXPECT_EQ(sections.PageNumberFormat(), mw::kNumberFormatCount);
    EXPECT_EQ(sections.PageNumberStart(), 0u);
    // The 4 is the position that LabelSuppressed compares with further down, that of the paragraph
    // carrying the break.
    SectionRecord& first = sections.Append(4);
    first.pageNumberStart = 9;
    // Sets a format that SetPageNumberFormat keeps as it is, so that the 61 read back below is
    // known to come from this record.
    first.SetPageNumberFormat(61);
    // A new record continues the page-number start of the one before.
    EXPECT_EQ(sections.Append(8).pageNumberStart, 9u);
    // Section numbers count from 1 while the records are indexed from 0.
    EXPECT_EQ(sections.Records()[1].number, 2u);

    // Makes the first section current and starts it at position 1. It needs the records to be
    // there already, so the sections are collected before the content is read.
    sections.BeginContentPass();
    EXPECT_EQ(sections.Records()[0].startPosition, 1u);
    EXPECT_EQ(sections.PageNumberFormat(), 61u);
    // The label of the paragraph carrying a section break (not the last
    // section) is left out while the section has no text of its own.
    EXPECT_TRUE(sections.LabelSuppressed(4));
    EXPECT_FALSE(sections.LabelSuppressed(5));
    // Once the section has text, the same paragraph keeps its label.
    sections.Records()[0].flags |= SectionRecord::kHasText;
    EXPECT_FALSE(sections.LabelSuppressed(4));

    // Closes the current section at 20 and moves on to the next, which starts right after it at
    // 21, so no position is left out or shared.
    SectionRecord* next = sections.EndCurrent(20);
    ASSERT_EQ(next, &sections.Records()[1]);
    EXPECT_EQ(sections.Records()[0].endPosition, 20u);
    EXPECT_EQ(next->startPosition, 21u);
    // 8 is the position this record was given, so only its being the last section keeps the label.
    EXPECT_FALSE(sections.LabelSuppressed(8));  // the last section
    // The last section stays current.
    EXPECT_EQ(sections.EndCurrent(30), nullptr);
    EXPECT_EQ(sections.CurrentIndex(), 1u);
    EXPECT_EQ(next->endPosition, 30u);

    // An index beyond the records has no current section.
    sections.SetCurrentIndex(5);
    EXPECT_EQ(sections.Current(), nullptr);
    EXPECT_EQ(sections.PageNumberStart(), 0u);
    EXPECT_EQ(sections.EndCurrent(40), nullptr);
}

}  // namespace
