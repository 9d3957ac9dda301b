// The comments parts on export: comments.xml with each comment's text and its
// three completing parts, for host documents built in the test and for a
// package that goes through import and export.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "common/date_time.h"
#include "mwdocx/mwdocx.h"
#include "package/zip_archive.h"
#include "support/docx_fixture.h"
#include "support/docx_validator.h"
#include "support/host_doc_fixture.h"
#include "support/imported_document.h"
#include "support/zip_fixture.h"

namespace {

using mwtest::HostDocBuilder;

// The code starts at 0xFFFF, so a Package that never went through an export cannot pass for a
// successful one, whose code is 0. Tests also rely on Part giving an empty string for a part that
// is not in the package.
struct Package {
    uint16_t code = 0xFFFF;
    std::string bytes;

    std::string Part(std::string_view name) const { return mwtest::PartText(bytes, name); }
};

// Exports to memory: no file handle is passed, and the package comes back as a global handle that
// this function copies and frees, whatever the return code. `doc` stays with the caller.
Package ExportHandle(HGLOBAL doc) {
    Package out;
    HGLOBAL package = nullptr;
    uint32_t size = 0;
    out.code = MV_Export(doc, INVALID_HANDLE_VALUE, &package, nullptr, &size);
    if (package != nullptr) {
        out.bytes = mwtest::HGlobalToBytes(package);
        GlobalFree(package);
    }
    return out;
}

// Builds the host document and frees it after the export. The returned Package holds its own copy
// of the bytes and does not need the document any more.
Package Export(HostDocBuilder& builder) {
    HGLOBAL doc = builder.BuildHandle();
    Package out = ExportHandle(doc);
    GlobalFree(doc);
    return out;
}

// The value of attribute `name` in the start tag `tag`; "-" when absent.
std::string Attr(const std::string& tag, const std::string& name) {
    // The whitespace before and the equals sign after the name force a whole-name match, so asking
    // for w15:paraId does not find w15:paraIdParent. The name goes into the pattern unescaped and
    // must not hold regex characters.
    const std::regex pattern("\\s" + name + "=\"([^\"]*)\"");
    std::smatch m;
    return std::regex_search(tag, m, pattern) ? m[1].str() : std::string("-");
}

// The start tags of every `element` (a qualified name) in order.
std::vector<std::string> Tags(const std::string& xml, const std::string& element) {
    std::vector<std::string> out;
    // Only whitespace, a slash or the closing bracket may follow the name, so a longer element
    // name with the same beginning is not taken, and end tags do not match because of their slash.
    // An attribute value containing a raw '>' would cut the tag short.
    const std::regex pattern("<" + element + "(\\s[^>]*)?/?>");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), pattern);
         it != std::sregex_iterator(); ++it)
        out.push_back(it->str());
    return out;
}

// One w:comment of comments.xml: its start tag, its paragraphs' ids and the
// shape of its content, e.g. "P(R(ref,t:a))P(R(t:b,br))".
struct WrittenComment {
    std::string tag;
    // One id per w:p, in order, with "-" for a paragraph that has none. The last one matters most:
    // commentsExtended.xml and commentsIds.xml refer to a comment by it.
    std::vector<std::string> paraIds;
    std::string shape;
};

// Walks the XML as a flat list of tags and text pieces and appends to the shape of the comment
// opened last. For a comment "a\nb" the pieces build up as "P(", "P(R(", "P(R(ref", "P(R(ref,t:a",
// "P(R(ref,t:a))" and finally "P(R(ref,t:a))P(R(t:b))".
std::vector<WrittenComment> Comments(const std::string& xml) {
    std::vector<WrittenComment> out;
    // Groups: 1 is the slash of an end tag, 2 the name, 3 the attributes, 4 the slash of an empty
    // element, 5 text between tags. The attributes match lazily so that a closing slash falls into
    // group 4 and not into them.
    const std::regex token("<(/?)(w:[A-Za-z]+)((?:\\s[^>]*?)?)(/?)>|([^<]+)");
    std::string element;
    bool inText = false;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), token);
         it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        if (m[5].matched) {
            // Text counts only inside w:t. Other text pieces, such as the XML declaration, which
            // the tag pattern does not match, are skipped here. The text is taken as it stands in
            // the XML, with entities not decoded.
            if (inText && !out.empty()) out.back().shape += "t:" + m[5].str();
            continue;
        }
        const bool closing = m[1].length() > 0, empty = m[4].length() > 0;
        const std::string name = m[2].str();
        // Starts a new entry, to which all later tokens belong until the next w:comment. The end
        // tag needs no handling and matches no branch below.
        if (name == "w:comment" && !closing) {
            out.push_back({m.str(), {}, {}});
            continue;
        }
        // Skips the w:comments root, which comes before there is a comment to write to.
        if (out.empty()) continue;
        WrittenComment& c = out.back();
        // Adds an item, with a comma only between two items of the same run. After an opening or
        // closing parenthesis none is needed, which gives "P()P(" and "R(shy)R(" without commas.
        auto open = [&](const char* s) {
            if (!c.shape.empty() && c.shape.back() != '(' && c.shape.back() != ')') c.shape += ",";
            c.shape += s;
        };
        if (name == "w:p" && !closing) {
            c.paraIds.push_back(Attr(m.str(), "w14:paraId"));
            // An empty element has no end tag, so its parenthesis must be closed here. Otherwise
            // the shape would stay unbalanced for the rest of the comment.
            open(empty ? "P()" : "P(");
        } else if (name == "w:r" && !closing) {
            open(empty ? "R()" : "R(");
        } else if ((name == "w:p" || name == "w:r") && closing) {
            c.shape += ")";
        } else if (name == "w:t") {
            if (!closing) {
                // Adds just the separating comma, as the text itself arrives with the next token.
                // A w:t without xml:space="preserve" leaves "!space" in the shape, so each test
                // that compares shapes also checks that attribute.
                open("");
                if (Attr(m.str(), "xml:space") != "preserve") c.shape += "!space";
            }
            // An empty w:t never sees an end tag. Setting the flag for it would take the following
            // text outside w:t as comment text.
            inText = !closing && !empty;
        } else if (name == "w:annotationRef") {
            open("ref");
        } else if (name == "w:br") {
            // The type is part of the shape, so a break written without w:type shows as "br:-" and
            // does not match the expected "br:textWrapping".
            open(("br:" + Attr(m.str(), "w:type")).c_str());
        } else if (name == "w:softHyphen") {
            open("shy");
        }
    }
    return out;
}

// Uses EXPECT because gtest's ASSERT macros return without a value and cannot be used in a
// function that returns one. A text that cannot be converted marks the test as failed, but the
// test goes on.
uint64_t FileTimeOf(const char16_t* text) {
    uint64_t ft = 0;
    EXPECT_TRUE(mw::DateTime::FromString(text, 0).ToFileTime(&ft, 0));
    return ft;
}

// The w:date text of a UTC FILETIME as the export writes it (local time).
std::string LocalDateText(uint64_t ft) {
    // A FILETIME keeps its 64-bit count in two halves, low part first. The casts cut the value
    // accordingly.
    const mw::platform::FILETIME f{uint32_t(ft), uint32_t(ft >> 32)};
    std::u16string text;
    EXPECT_TRUE(mw::DateTime::FromFileTime(&f, 0, 5).Format(text, mw::kDateToLocal));
    // Copying char16_t into char one by one is enough here, as a date text holds only ASCII
    // characters.
    return std::string(text.begin(), text.end());
}

constexpr const char* kCommentsParts[] = {"word/comments.xml", "word/commentsExtended.xml",
                                          "word/commentsIds.xml", "word/commentsExtensible.xml"};

// A reply's parent is the first comment before it (in w:id order) over the
// same range that has no parent itself: a root, or a reply that found none.
// The export finds it through an index; the test walks the list.
TEST(CommentsExport, ReplyTakesFirstParentlessCommentOverItsRange) {
    HostDocBuilder b;
    b.Paragraph(u"one two three four");
    const struct {
        const char16_t* author;
        uint32_t start, end;
        bool reply;
    } kCases[] = {
        {u"A", 0, 3, false}, {u"B", 4, 7, false}, {u"C", 0, 3, false},
        {u"D", 0, 3, true},  {u"E", 4, 7, true},  {u"F", 8, 11, true},
        {u"G", 8, 11, true}, {u"H", 0, 7, true},  {u"I", 0, 3, true},
    };
    // FILETIME counts 100 ns units, so adding 10000000 dates each comment one second after the one
    // before it, the first at 07:08:10.
    uint64_t date = FileTimeOf(u"2022-05-06T07:08:09Z");
    for (const auto& k : kCases)
        b.Comment(k.author, u"x", k.start, k.end, date += 10000000, k.reply);
    const Package e = Export(b);
    ASSERT_EQ(e.code, 0);
    const std::vector<WrittenComment> c = Comments(e.Part("word/comments.xml"));
    ASSERT_EQ(c.size(), std::size(kCases));
    // The two parts meet in the paragraph id of each comment's last paragraph.
    std::map<std::string, std::string> parentOf;
    // Maps a comment's last paragraph id to the id of its parent's last paragraph, or to "-" when
    // the attribute is absent.
    for (const std::string& t : Tags(e.Part("word/commentsExtended.xml"), "w15:commentEx"))
        parentOf[Attr(t, "w15:paraId")] = Attr(t, "w15:paraIdParent");
    struct Written {
        unsigned long id;
        std::string paraId;
        uint32_t start, end;
        bool reply;
    };
    std::vector<Written> written;
    for (const WrittenComment& w : c) {
        const std::string author = Attr(w.tag, "w:author");
        // The row comes from the author letter and not from the position, so the test does not
        // assume that comments.xml keeps the order in which the comments were added.
        const auto& k = kCases[size_t(author[0] - 'A')];
        written.push_back(
            {std::stoul(Attr(w.tag, "w:id")), w.paraIds.back(), k.start, k.end, k.reply});
    }
    // The rule speaks of id order, so the list is sorted by the numeric id. Sorted as text, "10"
    // would come before "9".
    std::sort(written.begin(), written.end(),
              [](const Written& x, const Written& y) { return x.id < y.id; });
    size_t linked = 0;
    for (size_t i = 0; i < written.size(); ++i) {
        std::string expected = "-";
        // A comment that is not a reply never enters the loop and must have no parent. For a reply
        // only earlier ids are candidates, and a candidate counts when the export gave it no
        // parent. That parent was itself checked in an earlier round, so each step builds on
        // verified ones.
        for (size_t j = 0; written[i].reply && j < i; ++j)
            if (written[j].start == written[i].start && written[j].end == written[i].end &&
                parentOf[written[j].paraId] == "-") {
                expected = written[j].paraId;
                break;
            }
        SCOPED_TRACE(written[i].id);
        EXPECT_EQ(parentOf[written[i].paraId], expected);
        linked += expected != "-";
    }
    // The expected parents are derived partly from the export's own output, so this keeps the test
    // from passing when hardly any reply is linked. In row order four are: D, E, G and I.
    EXPECT_GE(linked, 3u);
}

TEST(CommentsExport, PartsLinkTextRepliesIdsAndDates) {
    HostDocBuilder b;
    b.Paragraph(u"one two three four");
    const uint64_t date = FileTimeOf(u"2022-05-06T07:08:09Z");
    // The line feed gives this comment two paragraphs, so its first and last paragraph ids differ
    // and the test can tell which one the other parts use.
    b.Comment(u"Ann", u"a\nb", 0, 3, date);
    b.Comment(u"Bob", u"reply", 0, 3, date + 10000000, /*reply=*/true);
    // With neither author nor date, this one is expected as "Unknown" without w:date, and it is
    // missing from commentsExtensible.xml.
    b.Comment(u"", u"no author, no date", 4, 7);
    const Package e = Export(b);
    ASSERT_EQ(e.code, 0);

    const std::vector<WrittenComment> c = Comments(e.Part("word/comments.xml"));
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(Attr(c[0].tag, "w:author"), "Ann");
    // w:date carries local time, so the expected text is converted on the machine running the
    // test. The same moment appears in UTC in w16cex:dateUtc, which is compared with a fixed text
    // further down.
    EXPECT_EQ(Attr(c[0].tag, "w:date"), LocalDateText(date));
    EXPECT_EQ(c[0].shape, "P(R(ref,t:a))P(R(t:b))");
    EXPECT_EQ(Attr(c[1].tag, "w:author"), "Bob");
    EXPECT_EQ(c[1].shape, "P(R(ref,t:reply))");
    EXPECT_EQ(Attr(c[2].tag, "w:author"), "Unknown");
    EXPECT_EQ(Attr(c[2].tag, "w:date"), "-");
    // Paragraph ids run over the whole part, from 1.
    EXPECT_EQ(c[0].paraIds, (std::vector<std::string>{"00000001", "00000002"}));
    EXPECT_EQ(c[1].paraIds, std::vector<std::string>{"00000003"});
    EXPECT_EQ(c[2].paraIds, std::vector<std::string>{"00000004"});

    // The ranges in the document carry the same ids.
    const std::string d = e.Part("word/document.xml");
    std::vector<std::string> ids;
    for (const std::string& t : Tags(d, "w:commentRangeStart")) ids.push_back(Attr(t, "w:id"));
    ASSERT_EQ(ids.size(), 3u);
    // Compares by position: the comments must stand in comments.xml in the order in which their
    // ranges start in the document.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(Attr(c[i].tag, "w:id"), ids[i]);
    EXPECT_EQ(Tags(d, "w:commentReference").size(), 3u);

    // Extended: the last paragraph of each comment, the reply's parent.
    const std::vector<std::string> ex = Tags(e.Part("word/commentsExtended.xml"), "w15:commentEx");
    ASSERT_EQ(ex.size(), 3u);
    EXPECT_EQ(Attr(ex[0], "w15:paraId"), "00000002");
    EXPECT_EQ(Attr(ex[0], "w15:paraIdParent"), "-");
    EXPECT_EQ(Attr(ex[1], "w15:paraId"), "00000003");
    EXPECT_EQ(Attr(ex[1], "w15:paraIdParent"), "00000002");
    EXPECT_EQ(Attr(ex[2], "w15:paraIdParent"), "-");
    for (const std::string& t : ex) EXPECT_EQ(Attr(t, "w15:done"), "0");

    // Ids: the durable id is the comment id in eight hex digits.
    const std::vector<std::string> ci = Tags(e.Part("word/commentsIds.xml"), "w16cid:commentId");
    ASSERT_EQ(ci.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // Eight digits and the terminating null. The id is parsed as decimal and printed as hex,
        // so id 26 would give 0000001A.
        char hex[9];
        snprintf(hex, sizeof hex, "%08X", unsigned(std::stoul(ids[i])));
        EXPECT_EQ(Attr(ci[i], "w16cid:durableId"), hex);
        EXPECT_EQ(Attr(ci[i], "w16cid:paraId"), c[i].paraIds.back());
    }

    // Extensible: only the dated comments, in UTC.
    const std::vector<std::string> cx =
        Tags(e.Part("word/commentsExtensible.xml"), "w16cex:commentExtensible");
    ASSERT_EQ(cx.size(), 2u);
    EXPECT_EQ(Attr(cx[0], "w16cex:dateUtc"), "2022-05-06T07:08:09Z");
    EXPECT_EQ(Attr(cx[1], "w16cex:dateUtc"), "2022-05-06T07:08:10Z");
    // The durable id joins commentsExtensible.xml to commentsIds.xml, so the same comment must
    // have the same value in both.
    EXPECT_EQ(Attr(cx[0], "w16cex:durableId"), Attr(ci[0], "w16cid:durableId"));

    // Roots declare the completing namespaces as ignorable.
    for (const char* part : kCommentsParts) {
        const std::string xml = e.Part(part);
        // The whole attribute is searched for as text, so the order of the prefixes matters too.
        EXPECT_NE(xml.find("mc:Ignorable=\"w14 w15 w16cex w16cid\""), std::string::npos) << part;
    }
    // The validator returns its findings as text, and an empty string means it has none.
    EXPECT_EQ(mwtest::ValidateDocx(e.bytes), "");
}

TEST(CommentsExport, PartsHaveTheirContentTypesAndDocumentRelationships) {
    HostDocBuilder b;
    b.Paragraph(u"text");
    b.Comment(u"Ann", u"x", 0, 2);
    const Package e = Export(b);
    ASSERT_EQ(e.code, 0);
    const std::string types = e.Part("[Content_Types].xml");
    const std::string rels = e.Part("word/_rels/document.xml.rels");
    // The second column goes into a regular expression, hence the escaped dots and plus signs.
    const std::pair<const char*, const char*> expected[] = {
        {"/word/comments.xml", "wordprocessingml\\.comments\\+xml"},
        {"/word/commentsExtended.xml", "wordprocessingml\\.commentsExtended\\+xml"},
        {"/word/commentsIds.xml", "wordprocessingml\\.commentsIds\\+xml"},
        {"/word/commentsExtensible.xml", "wordprocessingml\\.commentsExtensible\\+xml"},
    };
    for (const auto& [name, type] : expected) {
        const std::regex override("<Override PartName=\"" + std::string(name) +
                                  "\" ContentType=\"[^\"]*" + type + "\"");
        EXPECT_TRUE(std::regex_search(types, override)) << name << "\n" << types;
        // The relationships belong to word/document.xml, and their targets are written relative to
        // its folder, so "/word/comments.xml" is looked for as "comments.xml".
        const std::string target = std::string(name).substr(6);  // below /word/
        EXPECT_NE(rels.find("Target=\"" + target + "\""), std::string::npos) << name << rels;
    }
    // Each type only has to occur somewhere in the relationships. Whether it stands beside the
    // right target is not compared here.
    const char* relTypes[] = {
        "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments",
        "http://schemas.microsoft.com/office/2011/relationships/commentsExtended",
        "http://schemas.microsoft.com/office/2016/09/relationships/commentsIds",
        "http://schemas.microsoft.com/office/2018/08/relationships/commentsExtensible"};
    for (const char* type : relTypes)
        EXPECT_NE(rels.find("Type=\"" + std::string(type) + "\""), std::string::npos) << type;
}

TEST(CommentsExport, DocumentWithoutCommentsHasNoCommentsParts) {
    HostDocBuilder b;
    b.Paragraph(u"plain");
    const Package e = Export(b);
    ASSERT_EQ(e.code, 0);
    for (const char* part : kCommentsParts) EXPECT_EQ(e.Part(part), "") << part;
    // The bare word is searched for, so a leftover override or relationship for any of the four
    // parts would be found.
    EXPECT_EQ(e.Part("[Content_Types].xml").find("comments"), std::string::npos);
    EXPECT_EQ(e.Part("word/_rels/document.xml.rels").find("comments"), std::string::npos);
}

TEST(CommentsExport, CommentTextCharacters) {
    struct Case {
        std::u16string text;
        std::string shape;
        // Compared with the number of paragraph ids, which also counts the empty paragraphs that
        // the shape shows as "P()".
        size_t paragraphs;
    };
    // Some literals are split because a following b or c is a hex digit and would be read into the
    // escape before it. In the last row the emoji is a valid surrogate pair and stays, while two
    // lone surrogates, U+FDD0, U+FFFE and U+1FFFF each give one space. U+1FFFF is a pair in UTF-16
    // too, yet it yields a single space.
    const Case cases[] = {
        {u"", "P(R(ref))", 1},
        // A line feed at a paragraph's start leaves it empty; at the very end
        // after a paragraph's start, no further paragraph.
        {u"\nb", "P(R(ref))P(R(t:b))", 2},
        {u"\n", "P(R(ref))", 1},
        {u"a\n\nb", "P(R(ref,t:a))P()P(R(t:b))", 3},
        // A line feed after text begins a paragraph even at the end; CR is dropped.
        {u"a\r\n", "P(R(ref,t:a))P()", 2},
        {u"x\r\ny\r\nz", "P(R(ref,t:x))P(R(t:y))P(R(t:z))", 3},
        // Tab kept, other controls become spaces; vertical tab breaks the line in
        // the same run; 1E and 1F put a soft hyphen in a run of its own.
        {u"a\tb\x0001"
         u"c",
         "P(R(ref,t:a\tb c))", 1},
        {u"a\x000B"
         u"b",
         "P(R(ref,t:a,br:textWrapping,t:b))", 1},
        {u"a\x001E"
         u"b\x001F",
         "P(R(ref,t:a)R(shy,t:b)R(shy))", 1},
        {u"\x000B", "P(R(ref,br:textWrapping))", 1},
        // Characters XML cannot carry become spaces; valid pairs stay.
        {u"\U0001F600|\xD800|\xDC00|\xFDD0|\xFFFE|\U0001FFFF",
         "P(R(ref,t:\xF0\x9F\x98\x80| | | | | ))", 1},
    };
    HostDocBuilder b;
    // Two characters per case: comment i covers the character from 2i to 2i + 1, so case 3 has 6
    // to 7. The ranges neither overlap nor touch, which keeps the comments in table order, and
    // c[i] below can be compared with cases[i].
    b.Paragraph(std::u16string(std::size(cases) * 2, u'x'));
    for (size_t i = 0; i < std::size(cases); ++i)
        b.Comment(u"A" + std::u16string(1, char16_t(u'a' + i)), cases[i].text, uint32_t(2 * i),
                  uint32_t(2 * i + 1));
    const Package e = Export(b);
    ASSERT_EQ(e.code, 0);
    const std::vector<WrittenComment> c = Comments(e.Part("word/comments.xml"));
    ASSERT_EQ(c.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(c[i].shape, cases[i].shape) << "case " << i;
        EXPECT_EQ(c[i].paraIds.size(), cases[i].paragraphs) << "case " << i;
    }
    EXPECT_EQ(mwtest::ValidateDocx(e.bytes), "");
}

TEST(CommentsExport, DurableIdsAreEightUpperCaseHexDigits) {
    HostDocBuilder b;
    b.Paragraph(std::u16string(40, u'x'));
    // Thirty comments take the ids past 9 and past 15, where decimal and hex differ in letters and
    // in length.
    for (uint32_t i = 0; i < 30; ++i) b.Comment(u"Ann", u"c", i, i + 1);
    const Package e = Export(b);
    ASSERT_EQ(e.code, 0);
    std::map<std::string, std::string> durableById;
    const std::vector<WrittenComment> c = Comments(e.Part("word/comments.xml"));
    const std::vector<std::string> ci = Tags(e.Part("word/commentsIds.xml"), "w16cid:commentId");
    ASSERT_EQ(c.size(), 30u);
    ASSERT_EQ(ci.size(), 30u);
    // Pairs the two parts by position, so commentsIds.xml has to list the comments in the order of
    // comments.xml.
    for (size_t i = 0; i < 30; ++i)
        durableById[Attr(c[i].tag, "w:id")] = Attr(ci[i], "w16cid:durableId");
    // 26 is 16 + 10 and 30 is 16 + 14, which gives 1A and 1E and shows the upper case. If no
    // comment had that id, the map would yield an empty string and the check would fail.
    EXPECT_EQ(durableById["26"], "0000001A");
    EXPECT_EQ(durableById["30"], "0000001E");
}

// ---------------------------------------------------------------------------
// Import and export

constexpr const char* kNs =
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\""
    " xmlns:w15=\"http://schemas.microsoft.com/office/word/2012/wordml\"";

// Two comments, 5 and 9, over the same word "marked", the second a reply to the first. Only two of
// the four comments parts are in this package, and the document's relationships lead to both of
// them.
std::string CommentedDocx() {
    const std::string body =
        "<w:p><w:r><w:t xml:space=\"preserve\">before </w:t></w:r>"
        "<w:commentRangeStart w:id=\"5\"/><w:commentRangeStart w:id=\"9\"/>"
        "<w:r><w:t>marked</w:t></w:r>"
        "<w:commentRangeEnd w:id=\"5\"/><w:r><w:commentReference w:id=\"5\"/></w:r>"
        "<w:commentRangeEnd w:id=\"9\"/><w:r><w:commentReference w:id=\"9\"/></w:r>"
        "<w:r><w:t xml:space=\"preserve\"> after</w:t></w:r></w:p>";
    const std::string comments =
        std::string("<?xml version=\"1.0\"?><w:comments") + kNs +
        "><w:comment w:id=\"5\" w:author=\"Ann\" w:date=\"2021-03-04T05:06:07Z\">"
        "<w:p w14:paraId=\"1A2B3C4D\"><w:r><w:t>first line</w:t></w:r></w:p>"
        "<w:p w14:paraId=\"1A2B3C4E\"><w:r><w:t>second line</w:t></w:r></w:p></w:comment>"
        "<w:comment w:id=\"9\" w:author=\"Bob\" w:date=\"2021-03-05T00:00:00Z\">"
        "<w:p w14:paraId=\"2B3C4D5E\"><w:r><w:t>the reply</w:t></w:r></w:p></w:comment>"
        "</w:comments>";
    // The reply names 1A2B3C4E as its parent, the last of the first comment's two paragraphs. The
    // id of the first paragraph, 1A2B3C4D, does not occur in this part.
    const std::string extended =
        std::string("<?xml version=\"1.0\"?><w15:commentsEx") + kNs +
        "><w15:commentEx w15:paraId=\"1A2B3C4E\" w15:done=\"0\"/>"
        "<w15:commentEx w15:paraId=\"2B3C4D5E\" w15:paraIdParent=\"1A2B3C4E\" w15:done=\"0\"/>"
        "</w15:commentsEx>";
    const std::string rels =
        "<?xml version=\"1.0\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments\" "
        "Target=\"comments.xml\"/>"
        "<Relationship Id=\"rId2\" "
        "Type=\"http://schemas.microsoft.com/office/2011/relationships/commentsExtended\" "
        "Target=\"commentsExtended.xml\"/></Relationships>";
    return mwtest::MakeDocx({{"word/document.xml", mwtest::DocumentXml(body)},
                             {"word/comments.xml", comments},
                             {"word/commentsExtended.xml", extended},
                             {"word/_rels/document.xml.rels", rels}});
}

// Runs both directions in memory. `slot` goes in holding 1800 and comes back holding the handle of
// the host document, which this function must free after the export. The input can be freed right
// after the import.
Package ImportAndExport(const std::string& docx) {
    HGLOBAL input = mwtest::BytesToHGlobal(docx);
    uint64_t slot = 1800;
    const uint16_t importCode = MV_Import(input, INVALID_HANDLE_VALUE, nullptr, &slot, nullptr, 0);
    GlobalFree(input);
    EXPECT_EQ(importCode, 0);
    // After a failed import the slot must not be used as a handle. The default Package carries
    // code 0xFFFF, so the caller's ASSERT on the code stops the test.
    if (importCode != 0) return {};
    HGLOBAL host = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(slot));
    Package out = ExportHandle(host);
    GlobalFree(host);
    return out;
}

TEST(CommentsRoundTrip, CommentAndReplySurviveImportAndExport) {
    const Package e = ImportAndExport(CommentedDocx());
    ASSERT_EQ(e.code, 0);
    const std::vector<WrittenComment> c = Comments(e.Part("word/comments.xml"));
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(Attr(c[0].tag, "w:author"), "Ann");
    EXPECT_EQ(Attr(c[0].tag, "w:date"), "2021-03-04T05:06:07Z");  // read and written as local
    EXPECT_EQ(c[0].shape, "P(R(ref,t:first line))P(R(t:second line))");
    EXPECT_EQ(Attr(c[1].tag, "w:author"), "Bob");
    EXPECT_EQ(c[1].shape, "P(R(ref,t:the reply))");
    const std::vector<std::string> ex = Tags(e.Part("word/commentsExtended.xml"), "w15:commentEx");
    ASSERT_EQ(ex.size(), 2u);
    // Compared with the paragraph id the export wrote and not with 1A2B3C4E from the input, so the
    // link is checked whether or not the ids are assigned anew.
    EXPECT_EQ(Attr(ex[1], "w15:paraIdParent"), c[0].paraIds.back());
    EXPECT_EQ(Attr(ex[0], "w15:paraIdParent"), "-");
    // Every reference in the document has its comment.
    const std::string d = e.Part("word/document.xml");
    const std::vector<std::string> refs = Tags(d, "w:commentReference");
    ASSERT_EQ(refs.size(), 2u);
    // By position again: the references in the document come in the same order as the comments in
    // their part.
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(Attr(refs[i], "w:id"), Attr(c[i].tag, "w:id"));
    EXPECT_EQ(mwtest::ValidateDocx(e.bytes), "");

    // A second round trip gives the same comments parts.
    const Package again = ImportAndExport(e.bytes);
    ASSERT_EQ(again.code, 0);
    const std::vector<WrittenComment> c2 = Comments(again.Part("word/comments.xml"));
    ASSERT_EQ(c2.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(c2[i].shape, c[i].shape);
        EXPECT_EQ(Attr(c2[i].tag, "w:date"), Attr(c[i].tag, "w:date"));
        EXPECT_EQ(Attr(c2[i].tag, "w:author"), Attr(c[i].tag, "w:author"));
    }
    // Compares the complete start tags, paragraph ids included, so the second pass has to assign
    // the same ids and the same parent link as the first.
    EXPECT_EQ(Tags(again.Part("word/commentsExtended.xml"), "w15:commentEx"), ex);
}

}  // namespace
