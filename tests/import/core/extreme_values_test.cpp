// Extreme and malformed numbers in every numeric attribute the import reads:
// each attribute, alone in a small package, takes each value of
// ExtremeNumbers() (±2^31 and beyond, 10^20, -1, empty, "abc", ...). The
// import must convert the document; run under the sanitizers this also shows
// arithmetic on such values that overflows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/docx_fixture.h"
#include "support/hostile_inputs.h"

namespace {

// Names the part that receives a row's markup. kBody puts it in the main document's body; the
// others add one secondary part to the package, related to the main document, and leave a small
// fixed body beside it.
enum class Where { kBody, kStyles, kSettings, kNumbering, kComments, kHeader };

// One row of the table. The markup is a fragment without its root element, and a row may hold
// several marks: they take the same value in one import, so related attributes such as a border's
// size and space are extreme together. A failure names the row and not the single attribute, so
// unrelated attributes are easier to trace in rows of their own.
struct NumericAttribute {
    const char* label;
    Where where;
    const char* xml;  // '@' stands for the value
};

// clang-format off
constexpr NumericAttribute kAttributes[] = {
    // Run properties.
    {"sz", Where::kBody, "<w:p><w:r><w:rPr><w:sz w:val=\"@\"/><w:szCs w:val=\"@\"/></w:rPr><w:t>x</w:t></w:r></w:p>"},
    {"position", Where::kBody, "<w:p><w:r><w:rPr><w:position w:val=\"@\"/></w:rPr><w:t>x</w:t></w:r></w:p>"},
    {"spacing", Where::kBody, "<w:p><w:r><w:rPr><w:spacing w:val=\"@\"/></w:rPr><w:t>x</w:t></w:r></w:p>"},
    {"w", Where::kBody, "<w:p><w:r><w:rPr><w:w w:val=\"@\"/></w:rPr><w:t>x</w:t></w:r></w:p>"},
    {"kern", Where::kBody, "<w:p><w:r><w:rPr><w:kern w:val=\"@\"/></w:rPr><w:t>x</w:t></w:r></w:p>"},
    {"run bdr", Where::kBody, "<w:p><w:r><w:rPr><w:bdr w:val=\"single\" w:sz=\"@\" w:space=\"@\"/></w:rPr><w:t>x</w:t></w:r></w:p>"},
    {"fitText", Where::kBody, "<w:p><w:r><w:rPr><w:fitText w:val=\"@\" w:id=\"@\"/></w:rPr><w:t>x</w:t></w:r></w:p>"},
    {"lang", Where::kBody, "<w:p><w:r><w:rPr><w:lang w:val=\"@\"/></w:rPr><w:t>x</w:t></w:r></w:p>"},
    {"eastAsianLayout", Where::kBody, "<w:p><w:r><w:rPr><w:eastAsianLayout w:id=\"@\"/></w:rPr><w:t>x</w:t></w:r></w:p>"},
    {"sym", Where::kBody, "<w:p><w:r><w:sym w:font=\"Symbol\" w:char=\"@\"/></w:r></w:p>"},
    {"color", Where::kBody, "<w:p><w:r><w:rPr><w:color w:val=\"@\" w:themeShade=\"@\" w:themeTint=\"@\"/></w:rPr><w:t>x</w:t></w:r></w:p>"},
    // Paragraph properties.
    {"ind", Where::kBody, "<w:p><w:pPr><w:ind w:left=\"@\" w:right=\"@\" w:start=\"@\" w:end=\"@\" w:hanging=\"@\" w:firstLine=\"@\"/></w:pPr><w:r><w:t>x</w:t></w:r></w:p>"},
    {"ind chars", Where::kBody, "<w:p><w:pPr><w:ind w:leftChars=\"@\" w:rightChars=\"@\" w:hangingChars=\"@\" w:firstLineChars=\"@\"/></w:pPr><w:r><w:t>x</w:t></w:r></w:p>"},
    {"para spacing", Where::kBody, "<w:p><w:pPr><w:spacing w:before=\"@\" w:after=\"@\" w:line=\"@\" w:lineRule=\"auto\"/></w:pPr><w:r><w:t>x</w:t></w:r></w:p>"},
    {"para spacing exact", Where::kBody, "<w:p><w:pPr><w:spacing w:line=\"@\" w:lineRule=\"exact\" w:beforeLines=\"@\" w:afterLines=\"@\"/></w:pPr><w:r><w:t>x</w:t></w:r></w:p>"},
    {"tab", Where::kBody, "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"@\"/><w:tab w:val=\"decimal\" w:pos=\"@\"/></w:tabs></w:pPr><w:r><w:t>x</w:t></w:r></w:p>"},
    {"pBdr", Where::kBody, "<w:p><w:pPr><w:pBdr><w:top w:val=\"single\" w:sz=\"@\" w:space=\"@\"/><w:left w:val=\"double\" w:sz=\"@\" w:space=\"@\"/><w:between w:val=\"triple\" w:sz=\"@\"/></w:pBdr></w:pPr><w:r><w:t>x</w:t></w:r></w:p>"},
    {"shd", Where::kBody, "<w:p><w:pPr><w:shd w:val=\"pct25\" w:fill=\"@\" w:color=\"@\" w:themeFillShade=\"@\"/></w:pPr><w:r><w:t>x</w:t></w:r></w:p>"},
    {"outlineLvl", Where::kBody, "<w:p><w:pPr><w:outlineLvl w:val=\"@\"/></w:pPr><w:r><w:t>x</w:t></w:r></w:p>"},
    {"numPr", Where::kBody, "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"@\"/><w:numId w:val=\"@\"/></w:numPr></w:pPr><w:r><w:t>x</w:t></w:r></w:p>"},
    {"framePr", Where::kBody, "<w:p><w:pPr><w:framePr w:w=\"@\" w:h=\"@\" w:x=\"@\" w:y=\"@\" w:hSpace=\"@\" w:vSpace=\"@\" w:lines=\"@\" w:dropCap=\"drop\"/></w:pPr><w:r><w:t>x</w:t></w:r></w:p>"},
    {"divId", Where::kBody, "<w:p><w:pPr><w:divId w:val=\"@\"/><w:textboxTightWrap w:val=\"@\"/></w:pPr><w:r><w:t>x</w:t></w:r></w:p>"},
    // Range markers, comments, fields.
    {"bookmark", Where::kBody, "<w:p><w:bookmarkStart w:id=\"@\" w:name=\"b\" w:colFirst=\"@\" w:colLast=\"@\"/><w:r><w:t>x</w:t></w:r><w:bookmarkEnd w:id=\"@\"/></w:p>"},
    {"permission", Where::kBody, "<w:p><w:permStart w:id=\"@\" w:ed=\"a\" w:colFirst=\"@\" w:colLast=\"@\"/><w:r><w:t>x</w:t></w:r><w:permEnd w:id=\"@\"/></w:p>"},
    {"comment range", Where::kBody, "<w:p><w:commentRangeStart w:id=\"@\"/><w:r><w:t>x</w:t></w:r><w:commentRangeEnd w:id=\"@\"/><w:r><w:commentReference w:id=\"@\"/></w:r></w:p>"},
    {"revision", Where::kBody, "<w:p><w:ins w:id=\"@\" w:author=\"a\" w:date=\"2020-01-01T00:00:00Z\"><w:r><w:t>x</w:t></w:r></w:ins><w:del w:id=\"@\" w:author=\"a\"><w:r><w:delText>y</w:delText></w:r></w:del></w:p>"},
    {"form field", Where::kBody, "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"><w:ffData><w:name w:val=\"f\"/><w:textInput><w:maxLength w:val=\"@\"/><w:default w:val=\"@\"/></w:textInput></w:ffData></w:fldChar></w:r><w:r><w:instrText>FORMTEXT</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>v</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>"},
    {"check box", Where::kBody, "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"><w:ffData><w:name w:val=\"c\"/><w:checkBox><w:size w:val=\"@\"/><w:default w:val=\"@\"/></w:checkBox></w:ffData></w:fldChar></w:r><w:r><w:instrText>FORMCHECKBOX</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>"},
    {"drop-down", Where::kBody, "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"><w:ffData><w:name w:val=\"d\"/><w:ddList><w:result w:val=\"@\"/><w:default w:val=\"@\"/><w:listEntry w:val=\"a\"/></w:ddList></w:ffData></w:fldChar></w:r><w:r><w:instrText>FORMDROPDOWN</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>"},
    {"symbol field", Where::kBody, "<w:p><w:fldSimple w:instr=\"SYMBOL @ \\f Symbol \\s @\"><w:r><w:t>x</w:t></w:r></w:fldSimple></w:p>"},
    {"content control", Where::kBody, "<w:sdt><w:sdtPr><w:id w:val=\"@\"/><w:date><w:lid w:val=\"@\"/></w:date></w:sdtPr><w:sdtContent><w:p><w:r><w:t>x</w:t></w:r></w:p></w:sdtContent></w:sdt>"},
    {"paraId", Where::kBody, "<w:p xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\" w14:paraId=\"@\" w14:textId=\"@\"><w:r><w:t>x</w:t></w:r></w:p>"},
    // Tables.
    {"table widths", Where::kBody, "<w:tbl><w:tblPr><w:tblW w:w=\"@\" w:type=\"dxa\"/><w:tblInd w:w=\"@\" w:type=\"dxa\"/><w:tblCellSpacing w:w=\"@\" w:type=\"dxa\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"@\"/></w:tblGrid><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl><w:p/>"},
    {"table pct", Where::kBody, "<w:tbl><w:tblPr><w:tblW w:w=\"@\" w:type=\"pct\"/></w:tblPr><w:tr><w:tc><w:tcPr><w:tcW w:w=\"@\" w:type=\"pct\"/></w:tcPr><w:p/></w:tc></w:tr></w:tbl><w:p/>"},
    {"cell", Where::kBody, "<w:tbl><w:tr><w:trPr><w:trHeight w:val=\"@\"/><w:gridBefore w:val=\"@\"/><w:gridAfter w:val=\"@\"/></w:trPr><w:tc><w:tcPr><w:tcW w:w=\"@\" w:type=\"dxa\"/><w:gridSpan w:val=\"@\"/><w:tcBorders><w:top w:val=\"single\" w:sz=\"@\" w:space=\"@\"/></w:tcBorders></w:tcPr><w:p/></w:tc></w:tr></w:tbl><w:p/>"},
    {"cell margins", Where::kBody, "<w:tbl><w:tblPr><w:tblCellMar><w:top w:w=\"@\" w:type=\"dxa\"/><w:left w:w=\"@\" w:type=\"dxa\"/></w:tblCellMar><w:tblpPr w:leftFromText=\"@\" w:tblpX=\"@\" w:tblpY=\"@\"/></w:tblPr><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl><w:p/>"},
    {"table look", Where::kBody, "<w:tbl><w:tblPr><w:tblStyleRowBandSize w:val=\"@\"/><w:tblStyleColBandSize w:val=\"@\"/><w:tblLook w:val=\"@\"/></w:tblPr><w:tr><w:tc><w:p/></w:tc></w:tr></w:tbl><w:p/>"},
    // Sections.
    {"pgSz pgMar", Where::kBody, "<w:p/><w:sectPr><w:pgSz w:w=\"@\" w:h=\"@\" w:code=\"@\"/><w:pgMar w:top=\"@\" w:left=\"@\" w:bottom=\"@\" w:right=\"@\" w:header=\"@\" w:footer=\"@\" w:gutter=\"@\"/></w:sectPr>"},
    {"cols", Where::kBody, "<w:p/><w:sectPr><w:cols w:num=\"@\" w:space=\"@\" w:equalWidth=\"0\"><w:col w:w=\"@\" w:space=\"@\"/><w:col w:w=\"@\"/></w:cols></w:sectPr>"},
    {"page numbers", Where::kBody, "<w:p/><w:sectPr><w:pgNumType w:start=\"@\" w:chapStyle=\"@\"/><w:lnNumType w:countBy=\"@\" w:start=\"@\" w:distance=\"@\"/></w:sectPr>"},
    {"docGrid", Where::kBody, "<w:p/><w:sectPr><w:docGrid w:type=\"lines\" w:linePitch=\"@\" w:charSpace=\"@\"/></w:sectPr>"},
    {"pgBorders", Where::kBody, "<w:p/><w:sectPr><w:pgBorders w:offsetFrom=\"page\"><w:top w:val=\"single\" w:sz=\"@\" w:space=\"@\"/><w:left w:val=\"apples\" w:sz=\"@\" w:space=\"@\"/></w:pgBorders></w:sectPr>"},
    // Other parts.
    {"style", Where::kStyles, "<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val=\"@\"/><w:position w:val=\"@\"/><w:spacing w:val=\"@\"/><w:bdr w:val=\"single\" w:sz=\"@\" w:space=\"@\"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after=\"@\" w:line=\"@\"/><w:ind w:left=\"@\"/><w:pBdr><w:top w:val=\"single\" w:sz=\"@\" w:space=\"@\"/></w:pBdr></w:pPr></w:pPrDefault></w:docDefaults>"
                                  "<w:style w:type=\"paragraph\" w:styleId=\"S\"><w:name w:val=\"S\"/><w:uiPriority w:val=\"@\"/><w:pPr><w:outlineLvl w:val=\"@\"/><w:numPr><w:numId w:val=\"@\"/></w:numPr><w:tabs><w:tab w:val=\"left\" w:pos=\"@\"/></w:tabs></w:pPr><w:rPr><w:kern w:val=\"@\"/><w:w w:val=\"@\"/></w:rPr></w:style>"},
    {"table style", Where::kStyles, "<w:style w:type=\"table\" w:styleId=\"T\"><w:name w:val=\"T\"/><w:tblPr><w:tblInd w:w=\"@\" w:type=\"dxa\"/><w:tblCellMar><w:left w:w=\"@\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr><w:tblStylePr w:type=\"firstRow\"><w:tcPr><w:shd w:val=\"clear\" w:fill=\"@\"/></w:tcPr></w:tblStylePr></w:style>"},
    {"settings", Where::kSettings, "<w:defaultTabStop w:val=\"@\"/><w:zoom w:percent=\"@\"/><w:documentProtection w:edit=\"readOnly\" w:enforcement=\"1\" w:cryptSpinCount=\"@\" w:cryptAlgorithmSid=\"@\" w:hash=\"AAAA\" w:salt=\"AAAA\"/><w:characterSpacingControl w:val=\"@\"/>"},
    {"settings mv", Where::kSettings, "<mv25:mvProtect xmlns:mv25=\"http://www.mwdocx.org/mv/2500\" perm=\"@\" doch=\"@\"/>"},
    {"numbering", Where::kNumbering, "<w:abstractNum w:abstractNumId=\"@\"><w:lvl w:ilvl=\"@\"><w:start w:val=\"@\"/><w:lvlRestart w:val=\"@\"/><w:numFmt w:val=\"upperRoman\"/><w:lvlText w:val=\"%1.\"/><w:pPr><w:ind w:left=\"@\" w:hanging=\"@\"/></w:pPr></w:lvl></w:abstractNum><w:num w:numId=\"@\"><w:abstractNumId w:val=\"@\"/><w:lvlOverride w:ilvl=\"@\"><w:startOverride w:val=\"@\"/></w:lvlOverride></w:num>"},
    {"comment", Where::kComments, "<w:comment w:id=\"@\" w:author=\"a\" w:initials=\"@\"><w:p><w:r><w:t>c</w:t></w:r></w:p></w:comment>"},
    {"header", Where::kHeader, "<w:p><w:pPr><w:ind w:left=\"@\"/><w:spacing w:line=\"@\"/></w:pPr><w:r><w:rPr><w:position w:val=\"@\"/><w:sz w:val=\"@\"/></w:rPr><w:t>h</w:t></w:r></w:p>"},
};
// clang-format on

std::string Replace(std::string_view xml, std::string_view value) {
    // Each mark is replaced, so the w:sz and w:szCs of one row both become -1 for the value -1. An
    // empty value leaves an attribute with an empty string, not a missing attribute. The mark has
    // no escape, so a row cannot contain a literal one.
    std::string out;
    for (char c : xml) {
        if (c == '@') {
            // The value goes in as it is, without XML escaping, and is not scanned again. Values
            // must therefore hold no quotes, ampersands or angle brackets, or the part could stop
            // being well formed and the test would measure something else.
            out += value;
        } else {
            out += c;
        }
    }
    return out;
}

std::string Part(const char* root, const std::string& content) {
    // The root name is used for both tags, so they always match. Of the prefixes, just w is bound
    // here; a row that needs another one declares it on its own element, as the mvProtect row
    // does.
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<w:") + root +
           " xmlns:w=\"" + std::string(mwtest::kWordNs) + "\">" + content + "</w:" + root + ">";
}

std::string Package(const NumericAttribute& a, std::string_view value) {
    // The value is filled in before the switch because kBody uses the result as the body, while
    // the other cases wrap it in a part of its own.
    const std::string xml = Replace(a.xml, value);
    // These three are set together or not at all. A file that stays null means that no extra part
    // and no relationships of the main document are added below.
    const char* file = nullptr;
    const char* type = nullptr;
    const char* root = nullptr;
    // Used where the row does not supply the body, so that the document still has text to convert.
    // It refers to neither numbering nor comments: rows for those parts test the reading of the
    // part, not its use from the text.
    std::string body = "<w:p><w:r><w:t>body</w:t></w:r></w:p>";
    switch (a.where) {
        case Where::kBody:
            // The fragment takes the place of the whole body, so rows bring their own paragraphs.
            // Section rows place their section properties last, and table rows end with an empty
            // paragraph after the table.
            body = xml;
            break;
        case Where::kStyles:
            file = "styles.xml", type = "styles", root = "styles";
            // The paragraph asks for style S, so the style row's values belong to a style that is
            // in use and not just defined. The table style row defines T instead; there the
            // reference names a style the part does not contain.
            body = "<w:p><w:pPr><w:pStyle w:val=\"S\"/></w:pPr><w:r><w:t>x</w:t></w:r></w:p>";
            break;
        case Where::kSettings:
            file = "settings.xml", type = "settings", root = "settings";
            break;
        case Where::kNumbering:
            file = "numbering.xml", type = "numbering", root = "numbering";
            break;
        case Where::kComments:
            file = "comments.xml", type = "comments", root = "comments";
            break;
        case Where::kHeader:
            // The three names differ here: the part is header1.xml, its relationship type ends in
            // header and its root element is hdr.
            file = "header1.xml", type = "header", root = "hdr";
            // A header is tied to a section, so the body gets section properties that refer to it.
            // They come after the paragraph, as the last child of the body, and rId9 has to equal
            // the id written in the relationships below.
            body += "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId9\"/></w:sectPr>";
            break;
    }
    std::string document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<w:document xmlns:w=\"" +
        std::string(mwtest::kWordNs) +
        "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<w:body>" + body + "</w:body></w:document>";
    std::vector<std::pair<std::string, std::string>> parts = {{"word/document.xml", document}};
    if (file != nullptr) {
        parts.emplace_back(std::string("word/") + file, Part(root, xml));
        // One relationship suffices, as a row adds at most one part. Type and target are completed
        // from the case: for the header the type ends in /header and the target is header1.xml,
        // given relative to the word folder where the main document lies. The same rId9 serves
        // each case, though just the header is referred to by id from the body.
        parts.emplace_back(
            "word/_rels/document.xml.rels",
            std::string("<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas."
                        "openxmlformats.org/package/2006/relationships\"><Relationship "
                        "Id=\"rId9\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                        "2006/relationships/") +
                type + "\" Target=\"" + file + "\"/></Relationships>");
    }
    return mwtest::MakeDocx(parts);
}

// Goes through each pair of row and value and builds a new package for it, so the trace names the
// exact pair that failed. The pairs multiply: a new row costs one import for each value, and a new
// value one for each row.
TEST(ExtremeValues, EveryNumericAttributeTakesEveryExtremeValue) {
    for (const NumericAttribute& a : kAttributes) {
        for (std::string_view v : mwtest::ExtremeNumbers()) {
            // The value is printed in quotes so that the empty one can be seen in the trace.
            SCOPED_TRACE(std::string(a.label) + " = \"" + std::string(v) + "\"");
            // EXPECT lets the loop go on, so one run can list several failing pairs. Code 0 is
            // success; what the import made of the value is not examined, so limiting it and
            // dropping it are equally accepted here.
            EXPECT_EQ(mwtest::ImportFromHGlobal(Package(a, v)), 0);
        }
    }
}

}  // namespace
