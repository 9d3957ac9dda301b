/*
 * Generates documents that strain the import and the export, and runs them. Each generator returns
 * finished inputs as byte strings, and most of the sizes grow with `scale`. The DOCX generators
 * write XML text through Para, Document and WPart, and Package adds the relationships before
 * MakeDocx zips it all. HostileCases pairs each generator with its target, and RunHostileInput
 * hands one input to that target and returns the result code, which the caller has to judge.
 */
#include "hostile_inputs.h"

#include <algorithm>
#include <cstring>

#include "docx_fixture.h"
#include "imported_document.h"
#include "mwdocx/mwdocx.h"
#include "zip_fixture.h"

namespace mwtest {

namespace {

constexpr const char* kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* kRelsHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
    "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
// The closing slash lets Rel append a type directly; WPart cuts it off to get the namespace of the
// `r` prefix.
constexpr const char* kOfficeRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// The arguments go into the attributes unescaped, so they must hold no quotes, ampersands or angle
// brackets.
std::string Rel(const std::string& id, const std::string& type, const std::string& target) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + kOfficeRel + type + "\" Target=\"" +
           target + "\"/>";
}

// `root` is given without its prefix, and `content` must already be well-formed XML. Both `w` and
// `r` are declared on the root, so content may use either.
std::string WPart(const std::string& root, const std::string& content) {
    return std::string(kHead) + "<w:" + root + " xmlns:w=\"" + std::string(kWordNs) +
           "\" xmlns:r=\"" + std::string(kOfficeRel).substr(0, std::strlen(kOfficeRel) - 1) +
           "\">" + content + "</w:" + root + ">";
}

std::string Document(const std::string& body) {
    return WPart("document", "<w:body>" + body + "</w:body>");
}

// A package with a main document of `body` and word/ parts (file name,
// relationship type, root element, content).
struct WordPart {
    // `file` is relative to word/: it serves as the relationship target as it stands and as the
    // entry name with the folder in front. `type` is only the last segment of the relationship
    // type.
    std::string file, type, root, content;
};

// Writes the relationships part even when `parts` is empty; it then holds no relationship.
std::string Package(const std::string& body, const std::vector<WordPart>& parts = {}) {
    std::vector<std::pair<std::string, std::string>> entries = {
        {"word/document.xml", Document(body)}};
    std::string rels = kRelsHead;
    // Ids count up from rId100 in the order of `parts`. The bodies built in this file never refer
    // to them.
    int id = 100;
    for (const WordPart& p : parts) {
        rels += Rel("rId" + std::to_string(id++), p.type, p.file);
        entries.emplace_back("word/" + p.file, WPart(p.root, p.content));
    }
    rels += "</Relationships>";
    entries.emplace_back("word/_rels/document.xml.rels", rels);
    return MakeDocx(entries);
}

// The text is not escaped, so callers pass plain characters only.
std::string Para(const std::string& text) {
    return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

// ---------------------------------------------------------------------------
// Deep nesting

std::vector<std::string> DeepElements(uint32_t scale) {
    // Scale 1 nests 2000 levels. Openings and closings are equal in number, so the XML is
    // well-formed and depth is the only strain.
    const uint32_t depth = 2000 * scale;
    std::string open, close;
    for (uint32_t i = 0; i < depth; ++i) open += "<w:customXml w:element=\"e\">";
    for (uint32_t i = 0; i < depth; ++i) close += "</w:customXml>";
    // The second package nests inside a paragraph, around a run, where the first nests around a
    // whole paragraph.
    std::string inRun;
    for (uint32_t i = 0; i < depth; ++i) inRun += "<w:smartTag w:element=\"s\">";
    std::string inRunClose;
    for (uint32_t i = 0; i < depth; ++i) inRunClose += "</w:smartTag>";
    return {Package(open + Para("deep") + close),
            Package("<w:p>" + inRun + "<w:r><w:t>x</w:t></w:r>" + inRunClose + "</w:p>")};
}

std::vector<std::string> DeepTables(uint32_t scale) {
    const uint32_t depth = 20 * scale;
    std::string body;
    for (uint32_t i = 0; i < depth; ++i) body += "<w:tbl><w:tr><w:tc>";
    body += Para("cell");
    // WordprocessingML wants a paragraph at the end of a cell, so an empty one follows each inner
    // table; the one behind the outermost table ends the body.
    for (uint32_t i = 0; i < depth; ++i) body += "</w:tc></w:tr></w:tbl><w:p/>";
    return {Package(body)};
}

std::vector<std::string> DeepContentControls(uint32_t scale) {
    const uint32_t depth = 200 * scale;
    // The same nesting twice: `block` wraps a whole paragraph, `run` wraps a run inside one
    // paragraph.
    std::string block, run;
    for (uint32_t i = 0; i < depth; ++i) block += "<w:sdt><w:sdtContent>";
    block += Para("sdt");
    for (uint32_t i = 0; i < depth; ++i) block += "</w:sdtContent></w:sdt>";
    run = "<w:p>";
    for (uint32_t i = 0; i < depth; ++i) run += "<w:sdt><w:sdtContent>";
    run += "<w:r><w:t>x</w:t></w:r>";
    for (uint32_t i = 0; i < depth; ++i) run += "</w:sdtContent></w:sdt>";
    run += "</w:p>";
    return {Package(block), Package(run)};
}

std::vector<std::string> DeepFields(uint32_t scale) {
    const uint32_t depth = 500 * scale;
    std::string p = "<w:p>";
    // The fields have no separator, so each new field, and at last the text run, stands in the
    // code part of the field before it.
    for (uint32_t i = 0; i < depth; ++i)
        p += "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>IF </w:instrText>"
             "</w:r>";
    p += "<w:r><w:t>x</w:t></w:r>";
    // Copied before the end marks are added, so this variant opens 500 fields per scale step and
    // closes none, while its XML remains well-formed.
    std::string unclosed = p + "</w:p>";
    for (uint32_t i = 0; i < depth; ++i) p += "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
    p += "</w:p>";
    // Hyperlinks nested to the same depth, with no field marks involved.
    std::string links = "<w:p>";
    for (uint32_t i = 0; i < depth; ++i) links += "<w:hyperlink w:anchor=\"a\">";
    links += "<w:r><w:t>x</w:t></w:r>";
    for (uint32_t i = 0; i < depth; ++i) links += "</w:hyperlink>";
    links += "</w:p>";
    return {Package(p), Package(unclosed), Package(links)};
}

// ---------------------------------------------------------------------------
// Huge counts

std::vector<std::string> Comments(uint32_t scale) {
    // This and the next three functions turn `scale` into a count, so that the public builders fit
    // the generator signature: scale 3 asks for 3000 comments.
    return {ManyCommentsDocx(1000 * scale)};
}
std::vector<std::string> Sections(uint32_t scale) {
    return {ManySectionsDocx(1000 * scale)};
}
std::vector<std::string> FormFields(uint32_t scale) {
    return {ManyFormFieldsDocx(500 * scale)};
}
std::vector<std::string> Bookmarks(uint32_t scale) {
    return {BookmarksInOneParagraphDocx(700 * scale)};
}

std::vector<std::string> LongText(uint32_t scale) {
    // The cast comes before the multiplication, because a 32-bit product would wrap from scale
    // 21475 on.
    const std::string text(200000 * size_t(scale), 'a');
    std::string runs = "<w:p>";
    // Plain and bold runs alternate, so no two neighbours share a format and could be joined into
    // one.
    for (uint32_t i = 0; i < 5000 * scale; ++i)
        runs += i % 2 ? "<w:r><w:rPr><w:b/></w:rPr><w:t>b</w:t></w:r>" : "<w:r><w:t>a</w:t></w:r>";
    runs += "</w:p>";
    // Names stay below the XML reader's limit on one attribute value (10 MB),
    // which refuses the part.
    const std::string longName(std::min<size_t>(100000 * size_t(scale), 1000000), 'n');
    return {Package(Para(text)), Package(runs),
            Package("<w:p><w:bookmarkStart w:id=\"1\" w:name=\"" + longName +
                    "\"/><w:r><w:t>x</w:t></w:r><w:bookmarkEnd w:id=\"1\"/></w:p>"),
            Package("<w:p><w:r><w:rPr><w:rFonts w:ascii=\"" + longName + "\"/></w:rPr><w:t>f</w:t>"
                    "</w:r></w:p>")};
}

// Each paragraph names its own style and its own font, so every definition is also used: 400
// styles, fonts and paragraphs at scale 1.
std::vector<std::string> ManyStylesAndFonts(uint32_t scale) {
    std::string styles, fonts, body;
    for (uint32_t i = 0; i < 400 * scale; ++i) {
        const std::string n = std::to_string(i);
        styles += "<w:style w:type=\"paragraph\" w:styleId=\"S" + n + "\"><w:name w:val=\"S" + n +
                  "\"/></w:style>";
        fonts += "<w:font w:name=\"F" + n + "\"/>";
        body += "<w:p><w:pPr><w:pStyle w:val=\"S" + n + "\"/></w:pPr><w:r><w:rPr><w:rFonts "
                "w:ascii=\"F" + n + "\"/></w:rPr><w:t>t</w:t></w:r></w:p>";
    }
    return {Package(body, {{"styles.xml", "styles", "styles", styles},
                           {"fontTable.xml", "fontTable", "fonts", fonts}})};
}

// ---------------------------------------------------------------------------
// Absurd numbers

std::vector<std::string> AbsurdNumbers(uint32_t) {
    std::vector<std::string> out;
    for (std::string_view v : ExtremeNumbers()) {
        const std::string x(v);
        // The quotes are part of `a`, so the attributes below end in a bare equals sign.
        const std::string a = "\"" + x + "\"";
        const std::string rPr = "<w:rPr><w:sz w:val=" + a + "/><w:position w:val=" + a +
                                "/><w:spacing w:val=" + a + "/><w:w w:val=" + a +
                                "/><w:kern w:val=" + a + "/><w:bdr w:val=\"single\" w:sz=" + a +
                                " w:space=" + a + "/></w:rPr>";
        // Takes `rPr` in as the format of the paragraph mark, so the value appears there as well
        // as on the run.
        const std::string pPr =
            "<w:pPr><w:ind w:left=" + a + " w:right=" + a + " w:hanging=" + a +
            " w:firstLine=" + a + "/><w:spacing w:before=" + a + " w:after=" + a + " w:line=" + a +
            "/><w:tabs><w:tab w:val=\"left\" w:pos=" + a + "/></w:tabs><w:pBdr><w:top "
            "w:val=\"single\" w:sz=" + a + " w:space=" + a + "/></w:pBdr><w:outlineLvl w:val=" + a +
            "/><w:numPr><w:ilvl w:val=" + a + "/><w:numId w:val=" + a + "/></w:numPr>" + rPr +
            "</w:pPr>";
        // One value goes through a bookmark with column limits, a table and the section
        // properties, so a single package covers the numeric attributes of all three.
        const std::string body =
            "<w:p>" + pPr + "<w:bookmarkStart w:id=" + a + " w:name=\"b\" w:colFirst=" + a +
            " w:colLast=" + a + "/><w:r>" + rPr + "<w:t>v</w:t></w:r><w:bookmarkEnd w:id=" + a +
            "/></w:p><w:tbl><w:tblPr><w:tblW w:w=" + a + " w:type=\"dxa\"/><w:tblInd w:w=" + a +
            "/></w:tblPr><w:tblGrid><w:gridCol w:w=" + a + "/></w:tblGrid><w:tr><w:trPr>"
            "<w:trHeight w:val=" + a + "/></w:trPr><w:tc><w:tcPr><w:tcW w:w=" + a +
            "/><w:gridSpan w:val=" + a + "/></w:tcPr>" + Para("c") +
            "</w:tc></w:tr></w:tbl><w:sectPr><w:pgSz w:w=" + a + " w:h=" + a +
            "/><w:pgMar w:top=" + a + " w:left=" + a + " w:bottom=" + a + " w:right=" + a +
            " w:header=" + a + " w:footer=" + a + " w:gutter=" + a + "/><w:cols w:num=" + a +
            " w:space=" + a + "/><w:pgNumType w:start=" + a + "/><w:lnNumType w:countBy=" + a +
            " w:start=" + a + " w:distance=" + a + "/><w:docGrid w:linePitch=" + a +
            " w:charSpace=" + a + "/><w:pgBorders><w:top w:val=\"single\" w:sz=" + a +
            " w:space=" + a + "/></w:pgBorders></w:sectPr>";
        // The same properties stand in the document defaults, in a style and directly on the
        // paragraph. The paragraph does not name the style, so that one is only defined.
        out.push_back(Package(
            body, {{"styles.xml", "styles", "styles",
                    "<w:docDefaults><w:rPrDefault>" + rPr + "</w:rPrDefault><w:pPrDefault>" + pPr +
                        "</w:pPrDefault></w:docDefaults><w:style w:type=\"paragraph\" "
                        "w:styleId=\"s\"><w:name w:val=\"s\"/>" + pPr + rPr + "</w:style>"},
                   {"settings.xml", "settings", "settings",
                    "<w:defaultTabStop w:val=" + a + "/><w:zoom w:percent=" + a + "/>"}}));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Cycles

std::vector<std::string> StyleCycles(uint32_t scale) {
    // `next` also fills the link, so a cycle in it runs through two kinds of reference at once.
    auto style = [](const std::string& id, const std::string& basedOn, const std::string& next) {
        return "<w:style w:type=\"paragraph\" w:styleId=\"" + id + "\"><w:name w:val=\"" + id +
               "\"/><w:basedOn w:val=\"" + basedOn + "\"/><w:next w:val=\"" + next +
               "\"/><w:link w:val=\"" + next + "\"/><w:rPr><w:b/></w:rPr></w:style>";
    };
    // Shared by the three packages: "A" exists only in the first, "C0" only in the other two, so
    // each body also names a style its package does not define.
    const std::string body = "<w:p><w:pPr><w:pStyle w:val=\"A\"/></w:pPr><w:r><w:t>x</w:t>"
                             "</w:r></w:p><w:p><w:pPr><w:pStyle w:val=\"C0\"/></w:pPr></w:p>";
    // A and B are based on each other, and Self is based on itself: cycles of length two and one.
    std::string two = style("A", "B", "B") + style("B", "A", "A") + style("Self", "Self", "Self");
    std::string ring;
    const uint32_t n = 300 * scale;
    // The modulo closes the ring: with n = 300, C299 is based on C0, and the `next` of C293 is C0.
    for (uint32_t i = 0; i < n; ++i)
        ring += style("C" + std::to_string(i), "C" + std::to_string((i + 1) % n),
                      "C" + std::to_string((i + 7) % n));
    std::string chain;
    // A chain without a cycle: C0 leads through all n styles, and the last one is based on an id
    // that is not defined. Resolving C0, which the body uses, means walking the full length.
    for (uint32_t i = 0; i < n; ++i)
        chain += style("C" + std::to_string(i), "C" + std::to_string(i + 1), "A");
    return {Package(body, {{"styles.xml", "styles", "styles", two}}),
            Package(body, {{"styles.xml", "styles", "styles", ring}}),
            Package(body, {{"styles.xml", "styles", "styles", chain}})};
}

std::vector<std::string> NumberingCycles(uint32_t scale) {
    // Half of the loop: L1 points to num 2 and L2 to num 1, and the abstract definitions below
    // lead back to the styles.
    const std::string styles =
        "<w:style w:type=\"numbering\" w:styleId=\"L1\"><w:name w:val=\"L1\"/><w:pPr><w:numPr>"
        "<w:numId w:val=\"2\"/></w:numPr></w:pPr></w:style><w:style w:type=\"numbering\" "
        "w:styleId=\"L2\"><w:name w:val=\"L2\"/><w:pPr><w:numPr><w:numId w:val=\"1\"/>"
        "</w:numPr></w:pPr></w:style>";
    // From num 1 the path is abstract 1, style L1, num 2, abstract 2, style L2 and num 1 again.
    // Num 3 enters the same loop through abstract 3 and L2.
    std::string numbering =
        "<w:abstractNum w:abstractNumId=\"1\"><w:numStyleLink w:val=\"L1\"/></w:abstractNum>"
        "<w:abstractNum w:abstractNumId=\"2\"><w:styleLink w:val=\"L1\"/><w:numStyleLink "
        "w:val=\"L2\"/></w:abstractNum><w:abstractNum w:abstractNumId=\"3\"><w:numStyleLink "
        "w:val=\"L2\"/><w:styleLink w:val=\"L2\"/></w:abstractNum>";
    numbering += "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"1\"/></w:num><w:num "
                 "w:numId=\"2\"><w:abstractNumId w:val=\"2\"/></w:num><w:num w:numId=\"3\">"
                 "<w:abstractNumId w:val=\"3\"/></w:num>";
    std::string many;
    for (uint32_t i = 0; i < 100 * scale; ++i) {
        // Starts at 10 to keep clear of the ids 1 to 3 used above.
        const std::string n = std::to_string(i + 10);
        // The level text refers to nine levels though only level 0 is defined, and the start
        // override is the largest unsigned 32-bit number, which a signed one cannot hold.
        many += "<w:abstractNum w:abstractNumId=\"" + n + "\"><w:lvl w:ilvl=\"0\"><w:start "
                "w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1%2%3%4%5%6%7%8%9.\"/>"
                "</w:lvl></w:abstractNum><w:num w:numId=\"" + n + "\"><w:abstractNumId w:val=\"" +
                n + "\"/><w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"4294967295\"/>"
                "</w:lvlOverride></w:num>";
    }
    std::string body;
    // Uses the three looping lists and the first of the many plain ones.
    for (const char* id : {"1", "2", "3", "10"})
        body += std::string("<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"") + id +
                "\"/></w:numPr></w:pPr><w:r><w:t>item</w:t></w:r></w:p>";
    return {Package(body, {{"styles.xml", "styles", "styles", styles},
                           {"numbering.xml", "numbering", "numbering", numbering + many}})};
}

// ---------------------------------------------------------------------------
// Damaged zip archives

std::vector<std::string> DamagedZips(uint32_t scale) {
    std::vector<std::string> out;
    // The intact package; the cuts and flips work on copies of it, and its content types and root
    // relationships are reused further down.
    const std::string sound = MakeSimpleDocx("<w:p><w:r><w:t>zip</w:t></w:r></w:p>");
    // Truncated at many points and with bytes flipped through the directory.
    for (size_t cut = 0; cut < sound.size(); cut += std::max<size_t>(1, sound.size() / 40))
        out.push_back(sound.substr(0, cut));
    // A zip archive has its central directory at the end, so the flips go through the last 200
    // bytes, every seventh one. The size test keeps the unsigned subtraction from wrapping.
    for (size_t at = sound.size() > 200 ? sound.size() - 200 : 0; at < sound.size(); at += 7) {
        std::string s = sound;
        // Inverting all bits changes the byte whatever its value was.
        s[at] = char(~s[at]);
        out.push_back(s);
    }
    // Entries whose headers lie about sizes, methods and flags.
    const std::string doc = Document(Para("z"));
    // Returns a fresh entry on every call, so each case below alters one field and leaves the rest
    // alone.
    auto mainEntry = [&] {
        ZipEntryInput e;
        e.name = "word/document.xml";
        e.bytes = doc;
        return e;
    };
    // Puts the given main entry beside two undamaged parts, so the altered entry is the only
    // difference.
    auto withMain = [&](ZipEntryInput main) {
        ZipBuilder z;
        z.Add("[Content_Types].xml", PartText(sound, "[Content_Types].xml"));
        z.Add("_rels/.rels", PartText(sound, "_rels/.rels"));
        z.Add(std::move(main));
        return z.Build();
    };
    // The data stays the same; only the declared size varies, from 0 to the largest 32-bit value.
    for (uint32_t declared : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        ZipEntryInput e = mainEntry();
        e.declaredSize = declared;
        out.push_back(withMain(e));
    }
    // None of these is 0 (stored) or 8 (deflate), the two methods that Open Packaging documents
    // use.
    for (uint16_t method : {1, 6, 9, 12, 14, 99}) {
        ZipEntryInput e = mainEntry();
        e.method = method;
        out.push_back(withMain(e));
    }
    {
        ZipEntryInput e = mainEntry();
        e.localFlags = 1;  // encrypted
        out.push_back(withMain(e));
    }
    // A highly compressible main part (a bomb of blanks inside the body).
    {
        std::string body = "<w:p><w:r><w:t>b</w:t></w:r></w:p>";
        // 1 MiB of blanks, or 64 MiB from kFullScale on. They stand between the last paragraph and
        // the end of the body, so the XML stays well-formed.
        body.append(scale >= kFullScale ? size_t(64) << 20 : size_t(1) << 20, ' ');
        out.push_back(MakeDocx({{"word/document.xml", Document(body)}}));
    }
    // Very many entries, duplicate names and names that fold to each other.
    {
        ZipBuilder z;
        z.Add("[Content_Types].xml", PartText(sound, "[Content_Types].xml"));
        z.Add("_rels/.rels", PartText(sound, "_rels/.rels"));
        z.Add("word/document.xml", doc);
        // The extra entries are empty, so the strain lies in their number, 300 per scale step.
        for (uint32_t i = 0; i < 300 * scale; ++i) z.Add("media/e" + std::to_string(i), "", false);
        out.push_back(z.Build());
        ZipBuilder d;
        d.Add("[Content_Types].xml", PartText(sound, "[Content_Types].xml"));
        d.Add("_rels/.rels", PartText(sound, "_rels/.rels"));
        d.Add("word/document.xml", doc);
        // Open Packaging compares part names without regard to ASCII case, so this entry and the
        // one before it name the same part.
        d.Add("WORD/Document.xml", doc);
        out.push_back(d.Build());
    }
    return out;
}

// ---------------------------------------------------------------------------
// Mutated host documents for the export

std::vector<std::string> MutatedHostDocuments(uint32_t scale) {
    // A small document with a centred paragraph, a bookmark, a field, a table and a section break,
    // so that the edits below can hit several kinds of host record.
    const std::string docx = MakeDocx(
        {{"word/document.xml",
          Document("<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:bookmarkStart w:id=\"1\" "
                   "w:name=\"b\"/><w:r><w:rPr><w:b/></w:rPr><w:t>host</w:t></w:r><w:bookmarkEnd "
                   "w:id=\"1\"/><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText>"
                   "PAGE</w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>"
                   "<w:tbl><w:tr><w:tc>" +
                   Para("cell") + "</w:tc></w:tr></w:tbl><w:p><w:pPr><w:sectPr/></w:pPr></w:p>" +
                   Para("second section"))}});
    ImportedDocument imported(docx);
    // When the import fails there is nothing to mutate, and the caller gets an empty list.
    if (imported.Code() != 0) return {};
    const std::vector<uint8_t>& base = imported.Bytes();
    std::vector<std::string> out;
    // The fixed seed gives the same edits on every run, so a failing input can be produced again.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // The low bits of a generator with a power-of-two modulus repeat after short periods, and
        // the callers take small remainders, so the lowest eight are dropped.
        return seed >> 8;
    };
    for (uint32_t i = 0; i < 50 * scale; ++i) {
        // Every round starts from the unchanged base; the edits add up only within one copy, 1 to
        // 8 of them.
        std::string s(base.begin(), base.end());
        const uint32_t edits = 1 + next() % 8;
        for (uint32_t k = 0; k < edits; ++k) {
            const size_t at = next() % s.size();
            switch (next() % 4) {
                case 0:
                    s[at] = char(next());
                    break;
                case 1:  // a 16-bit count or size made huge
                    s[at] = char(0xFF);
                    // At the last byte there is no second one to set.
                    if (at + 1 < s.size()) s[at + 1] = char(0xFF);
                    break;
                case 2:
                    s[at] = 0;
                    break;
                default:
                    // Keeps at least one byte, because the next edit takes a remainder by
                    // s.size(). Later edits in this round fall into the shortened copy.
                    s.resize(std::max<size_t>(at, 1));
                    break;
            }
        }
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace

// Each comment has one id that stands three times in the body (range start, range end, reference)
// and once in comments.xml; they must match for the comment to have its anchor.
std::string ManyCommentsDocx(uint32_t count) {
    std::string body, comments;
    // The reserves are estimates per item, widened to size_t before multiplying; a wrong guess
    // costs only a reallocation.
    body.reserve(size_t(count) * 160);
    comments.reserve(size_t(count) * 110);
    for (uint32_t i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        body += "<w:p><w:commentRangeStart w:id=\"" + n + "\"/><w:r><w:t>p" + n +
                "</w:t></w:r><w:commentRangeEnd w:id=\"" + n +
                "\"/><w:r><w:commentReference w:id=\"" + n + "\"/></w:r></w:p>";
        comments += "<w:comment w:id=\"" + n + "\" w:author=\"A\"><w:p><w:r><w:t>c" + n +
                    "</w:t></w:r></w:p></w:comment>";
    }
    return Package(body, {{"comments.xml", "comments", "comments", comments}});
}

// Section properties inside a paragraph end the section there, so the closing paragraph forms one
// more: a count of 2 gives s0, s1 and "end" in three sections.
std::string ManySectionsDocx(uint32_t count) {
    std::string body;
    body.reserve(size_t(count) * 64);
    for (uint32_t i = 0; i < count; ++i)
        body += "<w:p><w:pPr><w:sectPr/></w:pPr><w:r><w:t>s" + std::to_string(i) +
                "</w:t></w:r></w:p>";
    return Package(body + Para("end"));
}

// Each paragraph holds one complete text field: begin mark with form data, instruction, separator,
// result and end mark. The names T0, T1 and so on keep the fields distinct.
std::string ManyFormFieldsDocx(uint32_t count) {
    std::string body;
    body.reserve(size_t(count) * 330);
    for (uint32_t i = 0; i < count; ++i)
        body += "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"><w:ffData><w:name w:val=\"T" +
                std::to_string(i) +
                "\"/><w:enabled/><w:textInput/></w:ffData></w:fldChar></w:r><w:r><w:instrText> "
                "FORMTEXT </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
                "<w:r><w:t>v</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>";
    return Package(body);
}

// The bookmarks follow one another without nesting, each around a single letter, so the paragraph
// holds `count` letters and twice as many bookmark marks. The second paragraph gives the text
// something to continue with.
std::string BookmarksInOneParagraphDocx(uint32_t count) {
    std::string p = "<w:p>";
    p.reserve(size_t(count) * 90);
    for (uint32_t i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        p += "<w:bookmarkStart w:id=\"" + n + "\" w:name=\"b" + n + "\"/><w:r><w:t>w</w:t></w:r>"
             "<w:bookmarkEnd w:id=\"" + n + "\"/>";
    }
    return Package(p + "</w:p>" + Para("after"));
}

// Holds values on both sides of the signed and unsigned 32-bit limits, two beyond 64 bits, and
// texts that are empty, not numeric or oddly written. AbsurdNumbers puts them into attributes
// unescaped, so a new entry must not contain quotes or markup characters.
const std::vector<std::string_view>& ExtremeNumbers() {
    static const std::vector<std::string_view> kValues = {
        "2147483647", "2147483648", "-2147483648", "-2147483649", "4294967295", "4294967296",
        "100000000000000000000", "-100000000000000000000", "-1", "", "abc", "1e308", "0x7F",
        " 12 ", "-0", "1.5"};
    return kValues;
}

// The table is built on the first call and lives until the program ends, so references to it stay
// valid. The target has to fit what the generator returns: the last row alone yields host
// documents instead of packages and therefore goes to the export.
const std::vector<HostileCase>& HostileCases() {
    static const std::vector<HostileCase> kCases = {
        {"deep-elements", HostileTarget::kImport, false, DeepElements},
        {"deep-tables", HostileTarget::kImport, false, DeepTables},
        {"deep-content-controls", HostileTarget::kImport, false, DeepContentControls},
        {"deep-fields-and-links", HostileTarget::kImport, false, DeepFields},
        {"many-comments", HostileTarget::kImport, true, Comments},
        {"many-sections", HostileTarget::kImport, true, Sections},
        {"many-form-fields", HostileTarget::kImport, true, FormFields},
        {"bookmarks-in-one-paragraph", HostileTarget::kImport, true, Bookmarks},
        {"long-text-and-names", HostileTarget::kImport, true, LongText},
        {"many-styles-and-fonts", HostileTarget::kImport, true, ManyStylesAndFonts},
        {"absurd-numbers", HostileTarget::kImport, true, AbsurdNumbers},
        {"style-cycles", HostileTarget::kImport, true, StyleCycles},
        {"numbering-cycles", HostileTarget::kImport, true, NumberingCycles},
        {"damaged-zips", HostileTarget::kImport, false, DamagedZips},
        {"mutated-host-documents", HostileTarget::kExport, false, MutatedHostDocuments},
    };
    return kCases;
}

uint16_t RunHostileInput(HostileTarget target, const std::string& bytes) {
    if (target == HostileTarget::kImport) return ImportFromHGlobal(bytes);
    // This function owns the input handle and frees it only after the export has returned.
    HGLOBAL input = BytesToHGlobal(bytes);
    // Starts as null so that the test below can tell whether the export delivered a package.
    HGLOBAL package = nullptr;
    uint32_t packageSize = 0;
    const uint16_t rc = MV_Export(input, INVALID_HANDLE_VALUE, &package, nullptr, &packageSize);
    GlobalFree(input);
    // Depends on the handle and not on `rc`, so a package delivered along with an error code is
    // released too.
    if (package != nullptr) GlobalFree(package);
    return rc;
}

}  // namespace mwtest
