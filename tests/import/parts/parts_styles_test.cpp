// The styles step: the styles part read into style records (names, parents,
// built-in rows, inheritance, table conditions), the host style records made
// from them, and whole documents whose paragraphs take their styles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_style_record.h"
#include "host/le_bytes.h"
#include "import/core/cimport.h"
#include "support/docx_fixture.h"
#include "support/fake_fonts.h"
#include "support/imported_document.h"
#include "xml/builtin_styles.h"

namespace mwtest {
namespace {

// ---------------------------------------------------------------------------
// Reader level

class StylesImport : public mw::CImport {
  public:
    // Puts the importer into the state the styles reader needs without opening a package. The
    // default fonts go into styleCharAttrs_ first, because charAttrs_ is then copied from it;
    // swapped, charAttrs_ would miss them. Fonts are set up during construction, so a test creates
    // its ScopedFakeFonts before the first StylesImport.
    StylesImport() : mw::CImport(mw::ImportArguments{}) {
        CreateXmlWriter();
        NewTextStore();
        fonts_.SetupDefaultFonts(styleCharAttrs_);
        charAttrs_.Assign(styleCharAttrs_);
    }
    // Reads `inner` as the children of w:styles the way the styles step does
    // with a part's bytes; false when the parse failed.
    bool Read(const std::u16string& inner) {
        // Both flags mark what is read as style definitions rather than document content. They are
        // raised before parsing starts and have to be lowered again together at the end.
        styles_.definitionMode = true;
        paraFormatState_.definitionMode = true;
        phase_ = mw::kPhaseStyles;
        InstallRootHandler(&CImport::OnStylesRoot);
        bool ok = true;
        try {
            RunSaxReader(u"<w:styles" + kNs + u">" + inner + u"</w:styles>");
            // A part that parses but defines no style is treated as if there were no styles: the
            // state is cleared and nothing is sent. This still counts as a successful read, so the
            // result stays true.
            if (styles_.Records().empty()) {
                ClearStyles();
            } else {
                SendStylesToHost();
            }
        } catch (...) {
            // Catches failures of the parse and of the sending alike. Records collected before the
            // failure are dropped too, so a half-read part never leaves some of its styles behind.
            ClearStyles();
            ok = false;
        }
        // Reached on success and on failure, since the handler above swallows the exception; the
        // importer does not stay in definition mode after a broken part.
        styles_.definitionMode = false;
        paraFormatState_.definitionMode = false;
        return ok;
    }
    // Looks up a read record by its style id. Index 0 means "no such style", so real indices start
    // at 1. A missing id fails the test but does not stop it: the caller gets an empty static
    // record, which keeps the returned reference valid.
    const mw::StyleRecord& Style(const std::u16string& id) {
        const uint32_t index = styles_.FindIndex(id);
        EXPECT_NE(index, 0u) << Utf8(id);
        static const mw::StyleRecord kNone;
        return index != 0 ? *styles_.At(index) : kNone;
    }
    std::u16string NameOf(const mw::StyleRecord& s) { return styles_.NameOf(s); }
    std::u16string IdOf(uint32_t id) { return styles_.IdText(id); }
    uint32_t FindStyleIndex(const std::u16string& id) { return styles_.FindIndex(id); }
    // The host style records in block order.
    std::vector<mw::HostStyleRecord> HostRecords() {
        // The host block is a run of packed records of varying length with no table of offsets.
        // The only way to record n is to decode those before it and step by each one's size.
        std::vector<mw::HostStyleRecord> out;
        const uint8_t* p = styles_.HostBlock().Data();
        const uint8_t* limit = p + styles_.HostBlock().Size();
        // The count comes from the number of styles sent, not from the block's length, so the two
        // can be checked against each other once the walk is over.
        for (uint32_t i = 0; i < styles_.StylesSent(); ++i) {
            mw::HostStyleRecord r;
            if (!mw::HostStyleRecord::DecodeFrom(p, limit, &r)) {
                ADD_FAILURE() << "record " << i << " does not fit";
                break;
            }
            out.push_back(r);
            p += r.size;
        }
        // The walk has to end exactly at the end of the block. Spare bytes, a wrong size in a
        // record or a count that is too low all show up here, and so does the early exit above.
        EXPECT_EQ(p, limit);
        return out;
    }

    // The leading space separates the declaration from the element name it is appended to. Single
    // quotes keep the XML readable inside C++ literals, and the fixtures that follow use them too.
    static inline const std::u16string kNs =
        u" xmlns:w='http://schemas.openxmlformats.org/wordprocessingml/2006/main'";
};

// Builds the XML of one style; the member of the same name on StylesImport looks up the record
// read from it. An empty name leaves w:name out altogether, which differs from an empty w:name
// element. Nothing is escaped, so arguments must be valid inside single quotes, and `extra` must
// bring its own leading space.
std::u16string Style(const std::u16string& type, const std::u16string& id,
                     const std::u16string& name, const std::u16string& inner = u"",
                     const std::u16string& extra = u"") {
    return u"<w:style w:type='" + type + u"' w:styleId='" + id + u"'" + extra + u">" +
           (name.empty() ? u"" : u"<w:name w:val='" + name + u"'/>") + inner + u"</w:style>";
}

// Covers two rules that meet: names must be unique, and recognised built-in styles get fixed
// names. C asks for "TOC_Level3" first, yet TOC3 ends up with it, because "toc 3" maps to that
// name; C becomes "TOC_Level31". Built-in names therefore win over user names regardless of their
// order in the part.
TEST(StylesReader, NamesAreMadeUniqueAndBuiltinStylesRecognised) {
    ScopedFakeFonts fonts;
    StylesImport im;
    ASSERT_TRUE(
        im.Read(Style(u"paragraph", u"A", u"My Style") + Style(u"paragraph", u"B", u"My Style") +
                Style(u"paragraph", u"C", u"TOC_Level3") + Style(u"paragraph", u"TOC3", u"toc 3") +
                Style(u"paragraph", u"TOCHeading", u"TOC Heading") +
                Style(u"paragraph", u"Heading1", u"heading 1") +
                // A built-in paragraph name on a character style is taken by nobody.
                Style(u"character", u"D", u"heading 2") +
                // No name: the id finds the built-in row.
                Style(u"paragraph", u"Title", u"")));
    // One expected record: the name after renaming, the built-in row or -1 for a user style, and
    // the table-of-contents flag if the style has one.
    struct Case {
        std::u16string id, name;
        int32_t builtin;
        uint32_t tocFlags;
    };
    // A suffix is the first free number put straight after the name: the second "My Style" becomes
    // "My Style1", and "heading 2" on a character style becomes "heading 21". The row for Title is
    // looked up rather than written out, so the case follows the built-in table.
    const Case cases[] = {
        {u"A", u"My Style", -1, 0},
        {u"B", u"My Style1", -1, 0},
        {u"C", u"TOC_Level31", -1, 0},
        {u"TOC3", u"TOC_Level3", 21, mw::kStyleTocLevel},
        {u"TOCHeading", u"TOC_Title", 266, mw::kStyleTocTitle},
        {u"Heading1", u"Heading 1", 1, 0},
        {u"D", u"heading 21", -1, 0},
        {u"Title", u"Title", int32_t(mw::FindBuiltinStyleById(u"Title", 5)), 0},
    };
    for (const Case& c : cases) {
        const mw::StyleRecord& s = im.Style(c.id);
        EXPECT_EQ(im.NameOf(s), c.name) << Utf8(c.id);
        EXPECT_EQ(s.builtin, c.builtin) << Utf8(c.id);
        // Only the two table-of-contents bits are compared; other flags a style may carry do not
        // matter here.
        EXPECT_EQ(s.flags & (mw::kStyleTocLevel | mw::kStyleTocTitle), c.tocFlags) << Utf8(c.id);
    }
}

// A parent link survives only if it names an existing style of a fitting type and does not lead
// back to the style itself. Links that fail are removed and the style is kept.
TEST(StylesReader, ParentsAreResolvedCheckedAndCut) {
    ScopedFakeFonts fonts;
    StylesImport im;
    ASSERT_TRUE(
        im.Read(Style(u"character", u"Char", u"Char") +
                Style(u"paragraph", u"OnChar", u"On char", u"<w:basedOn w:val='Char'/>") +
                // A parent defined later is found at the end of the part.
                Style(u"paragraph", u"Early", u"Early", u"<w:basedOn w:val='Late'/>") +
                Style(u"paragraph", u"Late", u"Late") +
                Style(u"paragraph", u"Missing", u"Missing", u"<w:basedOn w:val='Nobody'/>") +
                Style(u"paragraph", u"Self", u"Self", u"<w:basedOn w:val='Self'/>") +
                Style(u"paragraph", u"CycA", u"Cycle A", u"<w:basedOn w:val='CycB'/>") +
                Style(u"paragraph", u"CycB", u"Cycle B", u"<w:basedOn w:val='CycA'/>") +
                Style(u"numbering", u"Num", u"Num", u"<w:basedOn w:val='Late'/>")));
    // A paragraph style cannot build on a character style. The index and the id are both zeroed,
    // so no later step can find the rejected parent again through the id.
    EXPECT_EQ(im.Style(u"OnChar").basedOnIndex, 0u);
    EXPECT_EQ(im.Style(u"OnChar").basedOnId, 0u);
    // Early names a style that has not been read yet at that point, so links can only be settled
    // once the whole part is known.
    EXPECT_EQ(im.Style(u"Early").basedOnIndex, im.FindStyleIndex(u"Late"));
    EXPECT_EQ(im.Style(u"Missing").basedOnIndex, 0u);
    EXPECT_EQ(im.Style(u"Missing").basedOnId, 0u);
    EXPECT_EQ(im.Style(u"Self").basedOnIndex, 0u);
    // Late exists, but it is a paragraph style, so the numbering style ends up without a parent.
    EXPECT_EQ(im.Style(u"Num").basedOnIndex, 0u);
    // Which of the two links is cut is left open on purpose. The test asks only that one is cut
    // and the other kept: cutting none would leave a loop for the merge, and cutting both would
    // lose more inheritance than needed.
    const bool aKeeps = im.Style(u"CycA").basedOnIndex != 0;
    const bool bKeeps = im.Style(u"CycB").basedOnIndex != 0;
    EXPECT_NE(aKeeps, bKeeps) << "exactly one style of the cycle loses its parent";
    // Both cycle styles are sent, each with the host number of its parent or none.
    EXPECT_NE(im.Style(u"CycA").hostNumber, 0u);
    // Breaking the cycle costs a link, not a style: both still get a host number, and 0 would mean
    // not sent.
    EXPECT_NE(im.Style(u"CycB").hostNumber, 0u);
}

// Values come from three layers: document defaults, then Base, then Child, with the later layer
// winning where it sets something. Font size shows it: the defaults give 22, Base sets 40, Child
// sets 28, and Plain, which sets nothing, stays at 22.
TEST(StylesReader, FormattingIsInheritedParentsFirst) {
    ScopedFakeFonts fonts;
    StylesImport im;
    ASSERT_TRUE(
        im.Read(u"<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val='22'/></w:rPr></w:rPrDefault>"
                u"<w:pPrDefault><w:pPr><w:spacing w:after='160'/></w:pPr></w:pPrDefault>"
                u"</w:docDefaults>"
                // The child comes first: merging does not depend on the order in the part.
                u"" +
                Style(u"paragraph", u"Child", u"Child",
                      u"<w:basedOn w:val='Base'/><w:pPr><w:jc w:val='center'/></w:pPr>"
                      u"<w:rPr><w:i/><w:sz w:val='28'/></w:rPr>") +
                Style(u"paragraph", u"Base", u"Base",
                      u"<w:pPr><w:ind w:left='720'/><w:jc w:val='right'/></w:pPr>"
                      u"<w:rPr><w:b/><w:sz w:val='40'/></w:rPr>") +
                Style(u"paragraph", u"Plain", u"Plain")));
    const mw::StyleRecord& base = im.Style(u"Base");
    const mw::StyleRecord& child = im.Style(u"Child");
    EXPECT_EQ(base.charAttrs.size, 40u);
    EXPECT_EQ(child.charAttrs.size, 28u);
    // Bold comes from Base and italic is Child's own. The check on Base below proves that merging
    // runs one way only and does not write a child's settings back into its parent.
    EXPECT_NE(child.charAttrs.flags & mw::kRunBold, 0u);
    EXPECT_NE(child.charAttrs.flags & mw::kRunItalic, 0u);
    EXPECT_EQ(base.charAttrs.flags & mw::kRunItalic, 0u);
    // Child sets only its alignment, so the indent of 720 can only have come from Base.
    EXPECT_EQ(child.paraAttrs.start, 720);
    // Both styles set an alignment, so an equal value here would mean that the parent overwrote
    // the child's choice.
    EXPECT_NE(child.paraAttrs.jc, base.paraAttrs.jc);
    // Document defaults under both.
    EXPECT_EQ(child.paraAttrs.after, 160u);
    EXPECT_EQ(im.Style(u"Plain").charAttrs.size, 22u);
    // The child's run masks hold the parent's.
    EXPECT_EQ(child.runMasks[0] & base.runMasks[0], base.runMasks[0]);
}

// Three separate parts, each with a fresh importer, because defaults and made styles are state
// that one read would carry into the next.
TEST(StylesReader, DefaultsNormalAndDefaultParagraphFont) {
    ScopedFakeFonts fonts;
    {
        StylesImport im;
        ASSERT_TRUE(im.Read(Style(u"paragraph", u"P1", u"First", u"", u" w:default='1'") +
                            Style(u"paragraph", u"P2", u"Second", u"", u" w:default='1'") +
                            Style(u"character", u"DefaultParagraphFont", u"Default Paragraph Font",
                                  u"", u" w:default='1'")));
        // When two paragraph styles both claim to be the default, the later one wins and the
        // earlier one loses its flag, so at most one record is marked.
        EXPECT_EQ(im.styles_.DefaultParagraphStyle(), im.FindStyleIndex(u"P2"));
        EXPECT_EQ(im.Style(u"P1").flags & mw::kStyleDefault, 0u);
        EXPECT_EQ(im.styles_.DefaultCharacterStyle(), im.FindStyleIndex(u"DefaultParagraphFont"));
        // Not sent; runs of it take their paragraph's style.
        EXPECT_EQ(im.Style(u"DefaultParagraphFont").hostNumber, 0u);
        // The two records are P1 and P2. The character default is held back, and no Normal is
        // added because the part already names a default paragraph style.
        EXPECT_EQ(im.HostRecords().size(), 2u);
    }
    {
        // No default and nothing mapping to Normal: a "Normal" style is made,
        // its name numbered past a user style that holds "Normal" as an id only.
        StylesImport im;
        ASSERT_TRUE(im.Read(Style(u"paragraph", u"Body", u"Body")));
        // Body takes index 1, so a style made by the importer is appended at index 2 and becomes
        // the default. It also comes last in the host block.
        const uint32_t normal = im.styles_.DefaultParagraphStyle();
        ASSERT_EQ(normal, 2u);
        EXPECT_EQ(im.NameOf(*im.styles_.At(normal)), u"Normal");
        const std::vector<mw::HostStyleRecord> records = im.HostRecords();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[1].Name(), u"Normal");
    }
    {
        // No w:style at all: no host styles, and the styles count as absent.
        StylesImport im;
        // Latent styles only describe built-in styles and define none, so no record is created.
        // Without a record there is no Normal made either, and the host header must show a count
        // of zero.
        ASSERT_TRUE(im.Read(u"<w:latentStyles><w:lsdException w:name='Normal'/></w:latentStyles>"));
        EXPECT_TRUE(im.styles_.Records().empty());
        EXPECT_TRUE(im.styles_.unavailable);
        EXPECT_EQ(im.docData_.Header()[mw::CDocData::kHdrBlobCount], 0u);
    }
}

// Checks the translation from internal records to host numbers. Host numbers start at 1 and follow
// the order of the records, so r[0] is style 1 and a BasedOn() of 1 points at Normal. A 0 stands
// for no style.
TEST(StylesReader, HostRecordsCarryTypesParentsNextAndMasks) {
    ScopedFakeFonts fonts;
    StylesImport im;
    ASSERT_TRUE(im.Read(Style(u"paragraph", u"Normal", u"Normal",
                              u"<w:next w:val='Normal'/><w:rPr><w:sz w:val='24'/></w:rPr>",
                              u" w:default='1'") +
                        Style(u"paragraph", u"Heading1", u"heading 1",
                              u"<w:basedOn w:val='Normal'/><w:next w:val='Normal'/>"
                              u"<w:pPr><w:outlineLvl w:val='0'/></w:pPr>") +
                        Style(u"character", u"Loud", u"Loud Words", u"<w:rPr><w:b/></w:rPr>") +
                        Style(u"paragraph", u"Orphan", u"Orphan", u"<w:next w:val='Nobody'/>") +
                        Style(u"table", u"Grid", u"Grid")));
    const std::vector<mw::HostStyleRecord> r = im.HostRecords();
    ASSERT_EQ(r.size(), 4u);  // the table style is not sent
    EXPECT_EQ(r[0].Name(), u"Normal");
    EXPECT_EQ(r[0].Type(), mw::hoststyle::kTypeParagraph);
    EXPECT_EQ(r[0].Flags(), 3u);
    EXPECT_EQ(r[0].BuiltinIndex(), 0u);
    // The part names Normal as its own next style. The record says this with 0, not with its own
    // number 1, whereas Heading1 below really does point to 1.
    EXPECT_EQ(r[0].Next(), 0u) << "a style that is its own next style";
    EXPECT_EQ(r[1].Name(), u"Heading 1");
    EXPECT_EQ(r[1].BasedOn(), 1);
    EXPECT_EQ(r[1].Next(), 1u);
    EXPECT_EQ(r[1].BuiltinIndex(), 1u);
    // Only Heading1 sets an outline level. Comparing it with Normal shows that level 0, the
    // topmost one, is not confused with having no level.
    EXPECT_NE(r[1].Outline(), r[0].Outline());
    mw::HostCharFormat heading;
    r[1].CharFormat(heading);
    // Sizes in the part are half-points and the host height is a negative number of twips: 24
    // half-points are 12 points, or 240 twips, stored as -240. The field is read as unsigned, so
    // it is cast to a signed 16-bit value before comparing.
    EXPECT_EQ(int16_t(mw::hostfmt::Ld16(&heading.bytes[mw::HostCharFormat::kHeight])), -240)
        << "the parent's size is inherited";

    // A character style with only bold: mask 0x0004, the rest cleared.
    EXPECT_EQ(r[2].Type(), mw::hoststyle::kTypeCharacter);
    // A character style is sent with just what it sets itself, so that applying it leaves the
    // other properties of the text alone. Height 0, an empty face name and the colour and scale
    // below are the values for properties this style does not set.
    EXPECT_EQ(r[2].PropertyMask(), 0x0004u);
    EXPECT_EQ(r[2].Flags(), 0u);
    mw::HostCharFormat strong;
    r[2].CharFormat(strong);
    EXPECT_EQ(mw::hostfmt::Ld16(&strong.bytes[mw::HostCharFormat::kWeight]), 700u);
    EXPECT_EQ(mw::hostfmt::Ld16(&strong.bytes[mw::HostCharFormat::kHeight]), 0u);
    EXPECT_EQ(strong.WideFaceName(), u"");
    EXPECT_EQ(r[2].Colour(), 0x40000000u);
    EXPECT_EQ(r[2].Scale(), 100u);

    // An unknown next style costs only that link; the record itself is still sent, as the fourth.
    EXPECT_EQ(r[3].Next(), 0u) << "a next style that names no style is dropped";
    EXPECT_EQ(r[3].BasedOn(), 0);
}

// Conditional formatting is gathered per condition, with masks telling which conditions have run,
// cell, table or paragraph properties. Of the three conditions only firstRow has a lasting effect:
// oddRows is not a condition name the format knows, and the paragraph list of lastCol is empty.
TEST(StylesReader, TableStyleConditionsAreCollected) {
    ScopedFakeFonts fonts;
    StylesImport im;
    ASSERT_TRUE(
        im.Read(Style(u"table", u"T", u"T",
                      u"<w:tblPr><w:tblInd w:w='100' w:type='dxa'/></w:tblPr>"
                      u"<w:tblStylePr w:type='firstRow'><w:rPr><w:b/></w:rPr>"
                      u"<w:tcPr><w:shd w:val='clear' w:fill='FF0000'/></w:tcPr></w:tblStylePr>"
                      u"<w:tblStylePr w:type='oddRows'><w:rPr><w:i/></w:rPr></w:tblStylePr>"
                      u"<w:tblStylePr w:type='lastCol'><w:pPr/></w:tblStylePr>")));
    const mw::StyleRecord& t = im.Style(u"T");
    EXPECT_EQ(t.type, mw::kStyleTable);
    EXPECT_FALSE(t.tblPr.empty());
    // The exact value matters: it is the bit of firstRow alone. The italic given under oddRows
    // would show up as a further bit if the unknown name were accepted.
    EXPECT_EQ(t.rPrMask, 0x0800u);
    EXPECT_EQ(t.tcPrMask, 0x0800u);
    EXPECT_EQ(t.tablePartsMask, 0x0800u);
    EXPECT_EQ(t.pPrMask, 0u) << "an empty list sets no bit";
    EXPECT_FALSE(t.condRPr[mw::kCondFirstRow].empty());
    // The bold of the first row must not leak into the style's own run list, or it would apply to
    // the whole table.
    EXPECT_TRUE(t.rPr.empty()) << "conditional lists stay out of the style's own";
    // Table styles are read and kept for use during the import but get no host number.
    EXPECT_EQ(t.hostNumber, 0u);
}

// Feeds input that is wrong in type, structure, number range, length or attribute value. Some of
// it still parses and some does not, so the result of Read is ignored in the loop and only the
// state left behind is examined.
TEST(StylesReader, MalformedStylesNeverBreakTheReader) {
    ScopedFakeFonts fonts;
    const std::u16string cases[] = {
        Style(u"bogus", u"X", u"X"),
        u"<w:style/><w:style w:type='paragraph'><w:name/><w:basedOn/></w:style>",
        Style(u"paragraph", u"X", u"X", u"<w:rPr><w:sz w:val='99999999999'/></w:rPr>"),
        Style(u"paragraph", u"X", std::u16string(40000, u'n')),
        Style(u"paragraph", u"X", u"X", u"", u" w:default='maybe' w:customStyle=''"),
        u"<w:style w:type='paragraph' w:styleId='X'><w:name w:val='X'/>",  // not well-formed
    };
    for (const std::u16string& xml : cases) {
        StylesImport im;
        im.Read(xml);
        // The walk itself is the main check: HostRecords fails if a record does not decode or the
        // block has bytes left over. The length bound covers the case with a name of 40000
        // characters, which may be shortened but not grow.
        for (const mw::HostStyleRecord& r : im.HostRecords()) EXPECT_LE(r.Name().size(), 40000u);
    }
    // An unknown type is kept but not sent.
    StylesImport im;
    // The type alone is unknown, so the XML is still well formed and the read succeeds. The record
    // can be found by its id but has no host number.
    ASSERT_TRUE(im.Read(Style(u"bogus", u"X", u"X")));
    EXPECT_EQ(im.Style(u"X").type, mw::kStyleUnknown);
    EXPECT_EQ(im.Style(u"X").hostNumber, 0u);
    // The broken part leaves no styles.
    StylesImport broken;
    // The open w:style meets the closing w:styles, which is a parse error. The style begun before
    // the error must be gone as well, leaving the same state as a part without styles.
    EXPECT_FALSE(broken.Read(u"<w:style w:type='paragraph' w:styleId='X'>"));
    EXPECT_TRUE(broken.styles_.Records().empty());
    EXPECT_TRUE(broken.styles_.unavailable);
}

// std::to_string yields plain ASCII, so each char can be widened to one UTF-16 unit without any
// conversion.
std::u16string Decimal(int n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// S0 is the first to ask for "Same" and keeps it. S1 would become "Same1", which U already holds,
// so it moves on to "Same2", S2 gets "Same3", and so on: Sn ends as "Same" followed by n+1, which
// makes S2999 "Same3000".
TEST(StylesReader, ManyStylesOfOneNameAreNumberedInTurn) {
    ScopedFakeFonts fonts;
    StylesImport im;
    // A user style already holds the first variant.
    std::u16string xml = Style(u"paragraph", u"U", u"Same1");
    const int kCount = 3000;
    for (int i = 0; i < kCount; ++i) xml += Style(u"paragraph", u"S" + Decimal(i), u"Same");
    ASSERT_TRUE(im.Read(xml));
    EXPECT_EQ(im.NameOf(im.Style(u"S0")), u"Same");
    EXPECT_EQ(im.NameOf(im.Style(u"S1")), u"Same2");
    EXPECT_EQ(im.NameOf(im.Style(u"S2")), u"Same3");
    EXPECT_EQ(im.NameOf(im.Style(u"S" + Decimal(kCount - 1))), u"Same" + Decimal(kCount));
}

// Builds one chain in which Sa0 is based on Sa1, and so on up to Sa2999. Each style stands before
// its parent in the part, so every link points forward. Merging by a recursive call per link would
// need thousands of nested calls.
TEST(StylesReader, LongChainsAreMergedWithoutRecursion) {
    ScopedFakeFonts fonts;
    StylesImport im;
    std::u16string xml;
    const int kDepth = 3000;
    for (int i = 0; i < kDepth; ++i) {
        const std::u16string id = u"Sa" + Decimal(i);
        // The last style has no parent and carries the bold instead, the only formatting in the
        // chain.
        const std::u16string parent = i + 1 < kDepth
                                          ? u"<w:basedOn w:val='Sa" + Decimal(i + 1) + u"'/>"
                                          : u"<w:rPr><w:b/></w:rPr>";
        xml += Style(u"paragraph", id, id, parent);
    }
    ASSERT_TRUE(im.Read(xml));
    // Bold has to pass through all 2999 links to get here, so a limit on depth or a link skipped
    // on the way would lose it.
    EXPECT_NE(im.Style(u"Sa0").charAttrs.flags & mw::kRunBold, 0u);
}

// ---------------------------------------------------------------------------
// Whole documents

const std::string kRelBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Builds a package around a body, with styles and numbering as optional parts. The relationships
// always name both targets, so an empty string gives a document that points to a part the package
// does not contain, which is how a missing styles part is tested.
std::string PackageWithStyles(const std::string& body, const std::string& styles,
                              const std::string& numbering = {}) {
    std::vector<std::pair<std::string, std::string>> parts = {
        {"word/document.xml", DocumentXml(body)},
        {"word/_rels/document.xml.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" +
             kRelBase + "styles\" Target=\"styles.xml\"/><Relationship Id=\"rId2\" Type=\"" +
             kRelBase + "numbering\" Target=\"numbering.xml\"/></Relationships>"},
    };
    if (!styles.empty()) parts.emplace_back("word/styles.xml", styles);
    if (!numbering.empty()) parts.emplace_back("word/numbering.xml", numbering);
    return MakeDocx(parts);
}

// The content goes in unchecked, so tests can also use this to make a part that is not well
// formed.
std::string StylesXml(const std::string& inner) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:styles xmlns:w=\"" + std::string(kWordNs) +
           "\">" + inner + "</w:styles>";
}

// Follows a style through the whole import: from the styles part into the host's block, and from
// w:pStyle into the paragraph's style number and the formatting of its run.
TEST(StylesDocument, ParagraphsTakeTheirStylesAndTheHostGetsTheRecords) {
    ScopedFakeFonts fonts;
    const std::string styles = StylesXml(
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">"
        "<w:name w:val=\"Normal\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Loud\"><w:name w:val=\"Loud\"/>"
        "<w:basedOn w:val=\"Normal\"/><w:rPr><w:b/><w:sz w:val=\"36\"/></w:rPr></w:style>");
    ImportedDocument doc(
        PackageWithStyles("<w:p><w:r><w:t>plain</w:t></w:r></w:p>"
                          "<w:p><w:pPr><w:pStyle w:val=\"Loud\"/></w:pPr>"
                          "<w:r><w:t>loud</w:t></w:r></w:p>",
                          styles));
    ASSERT_EQ(doc.Code(), 0);
    const mw::DocDataView& data = doc.View().docDataView;
    ASSERT_EQ(data.blobCount, 2u);
    std::vector<std::u16string> names;
    const uint8_t* p = data.blob;
    // The same walk over packed records as at reader level, but over the block handed to the host.
    // An assertion stops the test on a bad record, since without its size the next one cannot be
    // found.
    for (uint32_t i = 0; i < data.blobCount; ++i) {
        mw::HostStyleRecord r;
        ASSERT_TRUE(mw::HostStyleRecord::DecodeFrom(p, data.blob + data.blobBytes, &r));
        names.push_back(r.Name());
        p += r.size;
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Normal", u"Loud"}));

    const std::vector<HostParagraph> paragraphs = doc.Paragraphs();
    ASSERT_GE(paragraphs.size(), 2u);
    // A paragraph refers to a style by its one-based place in the block. The first paragraph names
    // no style and gets the default, Normal, as 1; the second gets Loud as 2.
    EXPECT_EQ(paragraphs[0].record.style, 1u);
    EXPECT_EQ(paragraphs[1].record.style, 2u);
    mw::TextRun run;
    mw::HostCharFormat format;
    // The run has no properties of its own, so weight and height can only come from its paragraph
    // style. Size 36 is 18 points, or 360 twips, hence -360.
    ASSERT_TRUE(doc.RunAt(uint32_t(paragraphs[1].record.start) + 1, run, format));
    EXPECT_EQ(mw::hostfmt::Ld16(&format.bytes[mw::HostCharFormat::kWeight]), 700u);
    EXPECT_EQ(int16_t(mw::hostfmt::Ld16(&format.bytes[mw::HostCharFormat::kHeight])), -360);
}

// The same w:rPr given directly, by a paragraph style and by a character
// style gives the same host run, and the paragraph style's host record holds
// that run's character part.
TEST(StylesDocument, RunPropertiesMeanTheSameDirectAndInStyles) {
    ScopedFakeFonts fonts;
    // The cases list no expected values, since each is judged by whether the three ways of giving
    // it agree. Besides plain settings they include properties switched off, zero sizes, an
    // unknown underline and complex-script variants, where direct formatting and styles could
    // easily take different paths.
    const char* const cases[] = {
        "<w:u w:val=\"single\"/>",
        "<w:u w:val=\"double\"/>",
        "<w:u w:val=\"thick\"/>",
        "<w:u w:val=\"words\"/>",
        "<w:u w:val=\"dotted\"/>",
        "<w:u w:val=\"bogus\"/>",
        "<w:u w:val=\"none\"/>",
        "<w:sz w:val=\"28\"/>",
        "<w:sz w:val=\"0\"/>",
        "<w:sz w:val=\"0\"/><w:szCs w:val=\"0\"/><w:rtl/>",
        "<w:szCs w:val=\"30\"/><w:cs/>",
        "<w:b/><w:i/>",
        "<w:b w:val=\"0\"/><w:i w:val=\"false\"/>",
        "<w:bCs/><w:iCs/><w:rtl/>",
        "<w:strike/>",
        "<w:dstrike/>",
        "<w:caps/>",
        "<w:smallCaps/>",
        "<w:vertAlign w:val=\"superscript\"/>",
        "<w:vertAlign w:val=\"subscript\"/>",
        "<w:color w:val=\"FF0000\"/>",
        "<w:color w:val=\"auto\"/>",
        "<w:highlight w:val=\"yellow\"/>",
        "<w:shd w:val=\"clear\" w:fill=\"00FF00\"/>",
        "<w:position w:val=\"6\"/>",
        "<w:spacing w:val=\"40\"/>",
        "<w:w w:val=\"150\"/>",
        "<w:lang w:val=\"de-DE\"/>",
        "<w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\"/>",
        "<w:rFonts w:ascii=\"Courier New\"/><w:sz w:val=\"18\"/><w:b/><w:u w:val=\"double\"/>",
    };
    for (const char* rPr : cases) {
        SCOPED_TRACE(rPr);
        const std::string props = std::string("<w:rPr>") + rPr + "</w:rPr>";
        // Normal sets nothing, so P adds just the properties under test to the defaults, and C
        // sets them with no parent at all. That keeps the three results comparable.
        const std::string styles = StylesXml(
            "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">"
            "<w:name w:val=\"Normal\"/></w:style>"
            "<w:style w:type=\"paragraph\" w:styleId=\"P\"><w:name w:val=\"P\"/>"
            "<w:basedOn w:val=\"Normal\"/>" +
            props +
            "</w:style>"
            "<w:style w:type=\"character\" w:styleId=\"C\"><w:name w:val=\"C\"/>" +
            props + "</w:style>");
        // Three paragraphs with the same text: properties given directly, through the paragraph
        // style P, and through the character style C. The first is the yardstick for the other
        // two.
        ImportedDocument doc(PackageWithStyles(
            "<w:p><w:r>" + props + "<w:t>xyz</w:t></w:r></w:p>" +
                "<w:p><w:pPr><w:pStyle w:val=\"P\"/></w:pPr><w:r><w:t>xyz</w:t></w:r></w:p>" +
                "<w:p><w:r><w:rPr><w:rStyle w:val=\"C\"/></w:rPr><w:t>xyz</w:t></w:r></w:p>",
            styles));
        ASSERT_EQ(doc.Code(), 0);
        const std::vector<HostParagraph> paragraphs = doc.Paragraphs();
        ASSERT_GE(paragraphs.size(), 3u);
        mw::TextRun runs[3];
        mw::HostCharFormat formats[3];
        for (size_t i = 0; i < 3; ++i) {
            ASSERT_TRUE(doc.RunAt(uint32_t(paragraphs[i].record.start) + 1, runs[i], formats[i]));
        }
        for (size_t i = 1; i < 3; ++i) {
            SCOPED_TRACE(i == 1 ? "paragraph style" : "character style");
            // Compares the character format as a whole, so a difference in any field counts. The
            // values kept outside it, such as colours, spacing and language, follow one by one.
            EXPECT_EQ(formats[i].bytes, formats[0].bytes);
            EXPECT_EQ(runs[i].textColour, runs[0].textColour);
            EXPECT_EQ(runs[i].shading, runs[0].shading);
            EXPECT_EQ(runs[i].shift, runs[0].shift);
            EXPECT_EQ(runs[i].scale, runs[0].scale);
            EXPECT_EQ(runs[i].spacing, runs[0].spacing);
            EXPECT_EQ(runs[i].flags, runs[0].flags);
            EXPECT_EQ(runs[i].language, runs[0].language);
        }

        // The paragraph style's record (the second sent) against the direct run.
        const mw::DocDataView& data = doc.View().docDataView;
        ASSERT_EQ(data.blobCount, 3u);
        mw::HostStyleRecord normal, style;
        ASSERT_TRUE(
            mw::HostStyleRecord::DecodeFrom(data.blob, data.blob + data.blobBytes, &normal));
        // Records vary in length, so the start of P is known only after Normal has been decoded
        // and its size can be added.
        ASSERT_TRUE(mw::HostStyleRecord::DecodeFrom(data.blob + normal.size,
                                                    data.blob + data.blobBytes, &style));
        ASSERT_EQ(style.Name(), u"P");
        mw::HostCharFormat recorded;
        style.CharFormat(recorded);
        // The record's charset is the font choice for a Latin letter outside
        // any paragraph; a run's is chosen for its own text and direction.
        recorded.bytes[mw::HostCharFormat::kCharset] =
            formats[0].bytes[mw::HostCharFormat::kCharset];
        EXPECT_EQ(recorded.bytes, formats[0].bytes);
        EXPECT_EQ(style.Colour(), runs[0].textColour);
        EXPECT_EQ(style.Shading(), runs[0].shading);
        EXPECT_EQ(style.Position(), runs[0].shift);
        EXPECT_EQ(style.Scale(), runs[0].scale);
        // The cast brings the record's spacing to the unsigned 16-bit form that the run uses, so
        // the same bits compare as equal even for a negative value.
        EXPECT_EQ(uint16_t(style.Spacing()), runs[0].spacing);
        EXPECT_EQ(style.Effects(), runs[0].flags);
        EXPECT_EQ(style.Language(), runs[0].language);
    }
}

TEST(StylesDocument, ABrokenOrMissingStylesPartLeavesTheDocumentWithoutStyles) {
    ScopedFakeFonts fonts;
    // Three ways of having no usable styles: an empty string leaves the part out of the package,
    // the second has a start tag that is never closed, and the third is not XML at all. None of
    // them may make the import itself fail.
    for (const std::string& styles :
         {std::string(), StylesXml("<w:style w:type=\"paragraph\""), std::string("\x01\x02")}) {
        ImportedDocument doc(
            PackageWithStyles("<w:p><w:pPr><w:pStyle w:val=\"X\"/></w:pPr>"
                              "<w:r><w:t>text</w:t></w:r></w:p>",
                              styles));
        ASSERT_EQ(doc.Code(), 0);
        // Not even a Normal style is made in this case. The paragraph's reference to X leads
        // nowhere, and its text has to arrive all the same.
        EXPECT_EQ(doc.View().docDataView.blobCount, 0u);
        EXPECT_EQ(doc.MainText().substr(0, 4), u"text");
    }
}

// A style sheet over the host's 0x7FFF styles keeps the first ones in
// document order (with a place for the Normal style made from the defaults);
// paragraphs and runs naming a style left out take the defaults.
TEST(StylesDocument, AStyleSheetOverTheHostLimitKeepsItsFirstStyles) {
    // The host limit 0x7FFF is 32767. The sheet marks no default, so one place goes to a Normal
    // that is made, leaving 32766 for the sheet: Cin and P1 to P32765. With Cin as host style 1,
    // Pn becomes n + 1, and Normal comes last as 32767.
    ScopedFakeFonts fonts;
    const int kCount = 32800;
    std::string inner =
        "<w:style w:type=\"character\" w:styleId=\"Cin\"><w:name w:val=\"Cin\"/></w:style>";
    // Runs from P1 to P32798; with Cin in front and Cout behind, the sheet holds exactly kCount
    // styles. Cin is placed to be kept and Cout to be left out.
    for (int i = 1; i + 1 < kCount; ++i) {
        const std::string id = "P" + std::to_string(i);
        inner += "<w:style w:type=\"paragraph\" w:styleId=\"" + id + "\"><w:name w:val=\"" + id +
                 "\"/></w:style>";
    }
    inner += "<w:style w:type=\"character\" w:styleId=\"Cout\"><w:name w:val=\"Cout\"/></w:style>";
    auto para = [](const std::string& style, const std::string& runStyle) {
        return "<w:p><w:pPr><w:pStyle w:val=\"" + style + "\"/></w:pPr><w:r><w:rPr><w:rStyle " +
               "w:val=\"" + runStyle + "\"/></w:rPr><w:t>xyz</w:t></w:r></w:p>";
    };
    // P32765 is the last style sent; P32766 is read but has no room left
    // beside Normal; P32798 lies beyond the styles one part may give.
    ImportedDocument doc(PackageWithStyles(para("P1", "Cin") + para("P32765", "Cout") +
                                               para("P32766", "Cin") + para("P32798", "Cout"),
                                           StylesXml(inner)));
    ASSERT_EQ(doc.Code(), 0);
    const mw::DocDataView& data = doc.View().docDataView;
    ASSERT_EQ(data.blobCount, 0x7FFFu);
    std::vector<std::u16string> names;
    const uint8_t* p = data.blob;
    for (uint32_t i = 0; i < data.blobCount; ++i) {
        mw::HostStyleRecord r;
        ASSERT_TRUE(mw::HostStyleRecord::DecodeFrom(p, data.blob + data.blobBytes, &r)) << i;
        names.push_back(r.Name());
        p += r.size;
    }
    // The block must hold nothing behind the last counted record, such as remains of styles that
    // were left out.
    EXPECT_EQ(p, data.blob + data.blobBytes);
    // List positions start at 0 and Cin is first, so Pn stands at position n, one less than its
    // host number.
    EXPECT_EQ(names[0], u"Cin");
    EXPECT_EQ(names[1], u"P1");
    EXPECT_EQ(names[32765], u"P32765");
    EXPECT_EQ(names[32766], u"Normal");

    const std::vector<HostParagraph> paragraphs = doc.Paragraphs();
    ASSERT_GE(paragraphs.size(), 4u);
    // {paragraph style, run style} as host numbers; a run without a style of
    // its own carries its paragraph's.
    const uint32_t expected[4][2] = {{2, 1}, {32766, 32766}, {32767, 1}, {32767, 32767}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(paragraphs[i].record.style, expected[i][0]) << i;
        mw::TextRun run;
        mw::HostCharFormat format;
        ASSERT_TRUE(doc.RunAt(uint32_t(paragraphs[i].record.start) + 1, run, format)) << i;
        EXPECT_EQ(run.style, expected[i][1]) << i;
    }
}

// Table and numbering styles are not stored by the host: a sheet that gives
// them first still sends every paragraph style up to the host's limit.
TEST(StylesDocument, TableAndNumberingStylesTakeNoPlaceOfHostStyles) {
    // The 40 table styles and one numbering style come first, where they would do the most harm if
    // they counted. Were they given places, the last 41 paragraph styles would not fit and the
    // sheet would end at P32725.
    ScopedFakeFonts fonts;
    std::string inner;
    for (int i = 0; i < 40; ++i)
        inner += "<w:style w:type=\"table\" w:styleId=\"T" + std::to_string(i) +
                 "\"><w:name w:val=\"T" + std::to_string(i) + "\"/></w:style>";
    inner += "<w:style w:type=\"numbering\" w:styleId=\"N\"><w:name w:val=\"N\"/></w:style>";
    const int kParagraphStyles = 32766;  // with Normal, all the host holds
    for (int i = 1; i <= kParagraphStyles; ++i) {
        const std::string id = "P" + std::to_string(i);
        inner += "<w:style w:type=\"paragraph\" w:styleId=\"" + id + "\"><w:name w:val=\"" + id +
                 "\"/></w:style>";
    }
    ImportedDocument doc(PackageWithStyles(
        "<w:p><w:pPr><w:pStyle w:val=\"P32766\"/></w:pPr><w:r><w:t>xyz</w:t></w:r></w:p>",
        StylesXml(inner)));
    ASSERT_EQ(doc.Code(), 0);
    const mw::DocDataView& data = doc.View().docDataView;
    // The 32766 paragraph styles plus the Normal that is made fill the host exactly.
    ASSERT_EQ(data.blobCount, 0x7FFFu);
    const uint8_t* p = data.blob;
    std::u16string last;
    // Stops one record before the end of the block, so that `last` holds the last style of the
    // sheet and not the Normal behind it.
    for (uint32_t i = 0; i < kParagraphStyles; ++i) {
        mw::HostStyleRecord r;
        ASSERT_TRUE(mw::HostStyleRecord::DecodeFrom(p, data.blob + data.blobBytes, &r)) << i;
        last = r.Name();
        p += r.size;
    }
    EXPECT_EQ(last, u"P32766");
    const std::vector<HostParagraph> paragraphs = doc.Paragraphs();
    ASSERT_FALSE(paragraphs.empty());
    // No style before it has taken a host number, so P32766 keeps its own number as host number.
    EXPECT_EQ(paragraphs[0].record.style, uint32_t(kParagraphStyles));
}

// List levels can pool more texts than the host's string table holds; the
// table keeps its first 0xFFFF strings and the styles still reach the host.
TEST(StylesDocument, MoreListTextsThanTheHostHoldsKeepTheStyles) {
    ScopedFakeFonts fonts;
    // 3700 lists with 9 levels and 2 texts each give 66,600 strings, more than the table's 65,535.
    const int kLists = 3700;  // two texts of their own per level: 66,600
    std::string inner;
    for (int i = 0; i < kLists; ++i) {
        inner += "<w:abstractNum w:abstractNumId=\"" + std::to_string(i) + "\">";
        for (int l = 0; l < 9; ++l) {
            // The tag makes the texts of each level unique, so pooling equal strings cannot bring
            // the count down. Level 3 of list 12 gets "a12_3%4z12_3", which the number placeholder
            // splits into "a12_3" and "z12_3". The placeholder counts levels from 1 while w:ilvl
            // counts from 0, hence the l + 1.
            const std::string tag = std::to_string(i) + "_" + std::to_string(l);
            inner += "<w:lvl w:ilvl=\"" + std::to_string(l) +
                     "\"><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"a" + tag + "%" +
                     std::to_string(l + 1) + "z" + tag + "\"/></w:lvl>";
        }
        inner += "</w:abstractNum>";
    }
    // Only the first definition is used by a list. The others are never referenced, yet their
    // texts still fill the table.
    inner += "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>";
    const std::string numbering = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:numbering xmlns:w=\"" +
                                  std::string(kWordNs) + "\">" + inner + "</w:numbering>";
    const std::string styles = StylesXml(
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">"
        "<w:name w:val=\"Normal\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"Loud\"><w:name w:val=\"Loud\"/></w:style>");
    ImportedDocument doc(PackageWithStyles(
        "<w:p><w:pPr><w:pStyle w:val=\"Loud\"/><w:numPr><w:ilvl w:val=\"0\"/>"
        "<w:numId w:val=\"1\"/></w:numPr></w:pPr><w:r><w:t>item</w:t></w:r></w:p>",
        styles, numbering));
    ASSERT_EQ(doc.Code(), 0);
    const mw::DocDataView& data = doc.View().docDataView;
    // Running out of room for strings must not touch the styles: both are there, the string count
    // stops at its maximum, and the import still reports success.
    EXPECT_EQ(data.blobCount, 2u);
    EXPECT_EQ(data.stringCount, 0xFFFFu);
    const std::vector<HostParagraph> paragraphs = doc.Paragraphs();
    ASSERT_GE(paragraphs.size(), 1u);
    // The paragraph is a list item as well as styled, and it still refers to Loud, the second
    // record.
    EXPECT_EQ(paragraphs[0].record.style, 2u);
}

}  // namespace
}  // namespace mwtest
