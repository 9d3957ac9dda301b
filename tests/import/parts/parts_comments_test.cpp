// The comments step: comments.xml and its completing parts read into the main
// story's comment records, checked at the reader and through MV_Import in the
// host document's comment records.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/date_time.h"
#include "common/error.h"
#include "host/text_store.h"
#include "import/core/cimport.h"
#include "import/parts/comments.h"
#include "support/docx_fixture.h"
#include "support/fake_fonts.h"
#include "support/imported_document.h"
#include "support/test_paths.h"

namespace mwtest {
namespace {

// ---------------------------------------------------------------------------
// Reader level

class CommentsImport : public mw::CImport {
  public:
    // Prepares an importer that parses parts from strings, without a package. A text store has to
    // exist before anything is parsed, since Records() and StoryText() reach through store_. The
    // character attributes start as a copy of the style defaults once the default fonts are in
    // place, so the order of the last two lines matters.
    CommentsImport() : mw::CImport(mw::ImportArguments{}) {
        CreateXmlWriter();
        NewTextStore();
        fonts_.SetupDefaultFonts(styleCharAttrs_);
        charAttrs_.Assign(styleCharAttrs_);
    }
    // Parses `xml` as the part of `phase` with `root`, in comment-text mode
    // for the comments part itself.
    void Parse(uint32_t phase, mw::ElementHandler root, const std::u16string& xml) {
        // The phase is set before the reader runs, and a handler can tell by it which part it is
        // in. The completing parts run without the comment-text flag because they carry attributes
        // only and have no text to collect.
        phase_ = phase;
        if (phase == mw::kPhaseComments) stateFlags_ |= kStateCommentText;
        InstallRootHandler(root);
        RunSaxReader(xml);
        // Cleared after each part, also when it was not set, so that one importer can parse the
        // comments and then their completing parts in a row, as the matching test below does.
        stateFlags_ &= ~kStateCommentText;
    }
    // Wraps the given children in a w:comments root that declares all the prefixes, so a test can
    // write w14:paraId and the like without declaring them itself.
    void Comments(const std::u16string& inner) {
        Parse(mw::kPhaseComments, &CImport::OnCommentsRoot,
              u"<w:comments" + kNs + u">" + inner + u"</w:comments>");
    }
    std::vector<mw::CommentRecord>& Records() { return store_->comments; }
    // A text id of 0 means the record has no text, so it is answered here and not looked up in the
    // table.
    std::u16string Text(const mw::CommentRecord& r) {
        return r.text == 0 ? u"" : std::u16string(CommentTexts().At(r.text));
    }
    std::u16string Author(const mw::CommentRecord& r) {
        return r.author == 0 ? u"" : std::u16string(Authors().At(r.author));
    }
    // Puts the importer in a phase without parsing anything, so that a call which expects an idle
    // parser can be tried while it looks busy.
    void SetPhase(uint32_t phase) { phase_ = phase; }
    const std::u16string& StoryText() const { return store_->text; }

    // Starts with a blank because it is pasted straight after an element name. It is shared by the
    // roots of the comments part and of the three completing parts.
    static inline const std::u16string kNs =
        u" xmlns:w='http://schemas.openxmlformats.org/wordprocessingml/2006/main'"
        u" xmlns:w14='http://schemas.microsoft.com/office/word/2010/wordml'"
        u" xmlns:w15='http://schemas.microsoft.com/office/word/2012/wordml'"
        u" xmlns:w16cid='http://schemas.microsoft.com/office/word/2016/wordml/cid'"
        u" xmlns:w16cex='http://schemas.microsoft.com/office/word/2018/wordml/cex'";
};

// One paragraph with one run. Without a paragraph id the attribute is left out altogether, which
// is a different input from an empty or malformed id. The text is not escaped, so it must already
// be valid XML content.
std::u16string CP(const std::u16string& text, const std::u16string& paraId = u"") {
    return u"<w:p" + (paraId.empty() ? u"" : u" w14:paraId='" + paraId + u"'") +
           u"><w:r><w:t xml:space='preserve'>" + text + u"</w:t></w:r></w:p>";
}

// Converts the expected date with the same DateTime class, so the tests compare file times and not
// hand-computed numbers. The flags matter: w:date of a comment is expected with kDateLocalInput,
// the dateUtc of the extensible part with 0.
uint64_t FileTimeOf(const std::u16string& text, uint32_t flags) {
    uint64_t ft = 0;
    EXPECT_TRUE(mw::DateTime::FromString(text, flags).ToFileTime(&ft, 0));
    return ft;
}

TEST(CommentsReader, CommentAttributesAndText) {
    ScopedFakeFonts fonts;
    CommentsImport im;
    // Seven w:comment elements, each with one peculiarity. The first has blanks around the author
    // name, which must be trimmed, and two paragraphs with different ids.
    im.Comments(u"<w:comment w:id='3' w:author='  Ann Lee ' w:date='2021-03-04T05:06:07Z'>" +
                CP(u"first", u"0000000A") + CP(u"second", u"0000000B") + u"</w:comment>" +
                // One empty paragraph: CR LF is kept.
                u"<w:comment w:id='-2' w:author='unknown'><w:p/></w:comment>" +
                // No w:id: flagged, its content not read.
                u"<w:comment w:author='Bob'>" + CP(u"lost") + u"</w:comment>" +
                // No text at all: flagged.
                u"<w:comment w:id='5' w:date='not a date'/>" +
                // A bad number: flagged. A bad paragraph id: not taken.
                u"<w:comment w:id='12x'>" + CP(u"t") + u"</w:comment>" + u"<w:comment w:id='9'>" +
                CP(u"t", u"0000000C") + CP(u"u", u"XYZ") + u"</w:comment>" +
                // Fields, tabs, breaks and a table in the text.
                u"<w:comment w:id='7'><w:p><w:r><w:t>a</w:t><w:tab/></w:r>"
                u"<w:r><w:fldChar w:fldCharType='begin'/></w:r>"
                u"<w:r><w:instrText> PAGE </w:instrText></w:r>"
                u"<w:r><w:fldChar w:fldCharType='separate'/></w:r><w:r><w:t>9</w:t></w:r>"
                u"<w:r><w:fldChar w:fldCharType='end'/></w:r></w:p>"
                u"<w:tbl><w:tr><w:tc>" +
                CP(u"cell") + u"</w:tc></w:tr></w:tbl>" + CP(u"z\r\n") + u"</w:comment>");

    // A w:comment that cannot be used still gets a record, only flagged, so there are seven
    // records in document order and the indexes below follow the XML. The assertion stops the test
    // before a missing record is indexed.
    auto& r = im.Records();
    ASSERT_EQ(r.size(), 7u);
    EXPECT_EQ(r[0].id, 3u);
    EXPECT_EQ(im.Author(r[0]), u"Ann Lee");
    // The date is expected as local input although the attribute ends in Z.
    EXPECT_EQ(r[0].date, FileTimeOf(u"2021-03-04T05:06:07Z", mw::kDateLocalInput));
    // Paragraphs are joined by CR LF, and the mark after the last one is gone.
    EXPECT_EQ(im.Text(r[0]), u"first\r\nsecond");
    EXPECT_EQ(r[0].paraId, 0xBu);  // the last paragraph's id
    EXPECT_EQ(r[0].flags, 0u);

    // Ids are kept unsigned, so -2 is accepted and wraps to 0xFFFFFFFE.
    EXPECT_EQ(r[1].id, static_cast<uint32_t>(-2));
    // The author name "unknown" is stored as no author, id 0, and not as a string.
    EXPECT_EQ(r[1].author, 0u);
    EXPECT_EQ(im.Text(r[1]), u"\r\n");
    EXPECT_EQ(r[1].flags, 0u);

    // The missing id stops the reading of the content but not of the author attribute, hence an
    // author without a text.
    EXPECT_EQ(r[2].flags, mw::CommentRecord::kRemoved);
    EXPECT_EQ(r[2].text, 0u);
    EXPECT_EQ(im.Author(r[2]), u"Bob");

    EXPECT_EQ(r[3].id, 5u);
    // An unreadable date leaves 0. That is not what removes the record: the second comment has no
    // date either and stays.
    EXPECT_EQ(r[3].date, 0u);
    EXPECT_EQ(r[3].flags, mw::CommentRecord::kRemoved);

    // "12x" is rejected as a whole and not read as 12, and the paragraph inside is not stored.
    EXPECT_EQ(r[4].flags, mw::CommentRecord::kRemoved);
    EXPECT_EQ(r[4].text, 0u);

    EXPECT_EQ(r[5].id, 9u);
    // The last readable paragraph id counts. "XYZ" on the second paragraph does not overwrite the
    // 0xC of the first, while the text of both paragraphs is kept.
    EXPECT_EQ(r[5].paraId, 0xCu);
    EXPECT_EQ(im.Text(r[5]), u"t\r\nu");

    EXPECT_EQ(r[6].id, 7u);
    EXPECT_EQ(r[6].flags, 0u);
    // A table in a comment is read as its paragraphs.
    EXPECT_NE(im.Text(r[6]).find(u"cell"), std::u16string::npos);
    // The w:tab element becomes a tab character, so the first run reads as "a" plus tab.
    EXPECT_EQ(im.Text(r[6]).substr(0, 2), u"a\t");
    // The result of the field, the 9 between separate and end, belongs to the comment text.
    EXPECT_NE(im.Text(r[6]).find(u"9"), std::u16string::npos);
    // The main story got nothing.
    EXPECT_TRUE(im.StoryText().empty());
}

// The completing parts add no records. They find existing ones, first by paragraph id and then by
// the durable id that the ids part has brought, so they have to be parsed in the order used here.
TEST(CommentsReader, CompletingPartsMatchInOrderAndBySearch) {
    ScopedFakeFonts fonts;
    CommentsImport im;
    // Comment n has paragraph id n, so record r[n-1] is the one that an entry for paragraph id n
    // must reach.
    im.Comments(u"<w:comment w:id='1'>" + CP(u"a", u"00000001") + u"</w:comment>" +
                u"<w:comment w:id='2'>" + CP(u"b", u"00000002") + u"</w:comment>" +
                u"<w:comment w:id='3'>" + CP(u"c", u"00000003") + u"</w:comment>");
    // A copy under a short name, since the three roots below are built by hand with differing
    // prefixes and cannot go through Comments().
    const std::u16string ns = CommentsImport::kNs;
    // Out of order, an unknown id, a zero id, a malformed parent, and an
    // element of the wrong namespace.
    im.Parse(mw::kPhaseCommentsExtended, &mw::CImport::OnCommentsExRoot,
             u"<w15:commentsEx" + ns +
                 u">"
                 u"<w15:commentEx w15:paraId='00000003' w15:paraIdParent='00000001' w15:done='1'/>"
                 u"<w15:commentEx w15:paraId='000000FF' w15:paraIdParent='00000001'/>"
                 u"<w15:commentEx w15:paraId='0' w15:paraIdParent='00000001'/>"
                 u"<w:commentEx w15:paraId='00000001' w15:paraIdParent='00000002'/>"
                 u"<w15:commentEx w15:paraId='00000002' w15:paraIdParent='zz'/>"
                 u"</w15:commentsEx>");
    auto& r = im.Records();
    // Still 0 because the one entry that names paragraph 1 as its own is a w:commentEx. Taken by
    // its local name alone, it would have made this parent 2. The entries for FF and 0 match no
    // record and must not fall on whichever record is current.
    EXPECT_EQ(r[0].parentParaId, 0u);
    // The entry matches this record, but its parent "zz" is not a hexadecimal number, so the
    // record stays a top-level comment.
    EXPECT_EQ(r[1].parentParaId, 0u);
    // The match is found although this record is the last one and its entry came first. The field
    // holds the parent's paragraph id.
    EXPECT_EQ(r[2].parentParaId, 1u);

    im.Parse(mw::kPhaseCommentIds, &mw::CImport::OnCommentsIdsRoot,
             u"<w16cid:commentsIds" + ns +
                 u">"
                 u"<w16cid:commentId w16cid:paraId='00000001' w16cid:durableId='1A2B3C4D'/>"
                 u"<w16cid:commentId w16cid:paraId='00000002' w16cid:durableId='0'/>"
                 u"<w16cid:commentId w16cid:paraId='00000003' w16cid:durableId='0000BEEF'/>"
                 u"</w16cid:commentsIds>");
    // Durable ids are read as hexadecimal, and leading zeros do not count: 0000BEEF gives 0xBEEF.
    EXPECT_EQ(r[0].durableId, 0x1A2B3C4Du);
    // An entry with a durable id of 0 leaves the record as if it had none.
    EXPECT_EQ(r[1].durableId, 0u);
    EXPECT_EQ(r[2].durableId, 0xBEEFu);

    // The first comment has no w:date, so this is the value that an unreadable UTC date must leave
    // alone.
    const uint64_t before = r[0].date;
    im.Parse(mw::kPhaseCommentsExtensible, &mw::CImport::OnCommentsExtensibleRoot,
             u"<w16cex:commentsExtensible" + ns +
                 u">"
                 u"<w16cex:commentExtensible w16cex:durableId='0000BEEF' "
                 u"w16cex:dateUtc='2020-01-02T03:04:05Z'/>"
                 u"<w16cex:commentExtensible w16cex:durableId='1A2B3C4D' w16cex:dateUtc='bad'/>"
                 u"</w16cex:commentsExtensible>");
    // The entry names only a durable id. It is found because the ids part gave the third record
    // 0xBEEF before, and it is found by search, as the entry for the first record comes later.
    EXPECT_EQ(r[2].date, FileTimeOf(u"2020-01-02T03:04:05Z", 0));
    EXPECT_EQ(r[0].date, before);
}

TEST(CommentsReader, WrongRootIsIgnoredAndBusyParserFails) {
    ScopedFakeFonts fonts;
    CommentsImport im;
    // The root handler for w:comments is given a w:document. Its content has to be skipped as a
    // whole, even though it holds a w:comment that would be valid under the right root.
    im.Parse(mw::kPhaseComments, &mw::CImport::OnCommentsRoot,
             u"<w:document" + CommentsImport::kNs + u"><w:comment w:id='1'>" + CP(u"a") +
                 u"</w:comment></w:document>");
    EXPECT_TRUE(im.Records().empty());

    // With a content phase set, the importer looks as if it were in the middle of another part.
    // ReadComments must refuse with kErrGeneral and not start a second parse inside the first.
    im.SetPhase(mw::kPhaseContent);
    try {
        im.ReadComments();
        // Reached only if ReadComments returns. Without it a missing exception would let the test
        // pass.
        FAIL() << "no error";
    } catch (const mw::exception& e) {
        EXPECT_EQ(e.code, mw::kErrGeneral);
    }
}

TEST(ImportComments, CurrentRecordLookupsAndFinish) {
    // Owns the table that Finish puts the comment texts into. It is declared before the store that
    // is built on it, so it is destroyed after it.
    mw::HostStoryOwner owner;
    mw::TextStore store(owner);
    mw::ImportComments comments;
    // An empty store has no current record, and a null store is accepted and gives the same
    // answer.
    EXPECT_EQ(comments.Current(&store), nullptr);
    EXPECT_EQ(comments.Current(nullptr), nullptr);
    // Records 0 and 2 share paragraph id 5 on purpose, to tell a match with the current record
    // from a match by search.
    for (uint32_t paraId : {5u, 7u, 5u}) {
        // Begin appends a record and makes it current. The text is collected in a buffer of
        // ImportComments and reaches the record only through Finish.
        comments.Begin(store).paraId = paraId;
        comments.Text() = u"x";
        comments.Finish(&store, owner.CommentTexts());
    }
    // A record that matches the current one wins over the first such record;
    // otherwise the search finds the first.
    comments.Rewind();
    // Two steps from record 0 make record 2 current. It matches id 5 itself, so the search that
    // would find record 0 is not what decides.
    comments.Advance(&store);
    comments.Advance(&store);
    EXPECT_EQ(comments.FindForParaId(&store, 5), &store.comments[2]);
    comments.Rewind();
    EXPECT_EQ(comments.FindForParaId(&store, 5), &store.comments[0]);
    // An id that no record has, and a null store, both give null.
    EXPECT_EQ(comments.FindForParaId(&store, 9), nullptr);
    EXPECT_EQ(comments.FindForParaId(nullptr, 5), nullptr);
    // Every entry moves the current record on; past the last there is none.
    for (int i = 0; i < 3; ++i) comments.Advance(&store);
    // Three steps from the rewound position pass all three records.
    EXPECT_EQ(comments.Current(&store), nullptr);
    comments.SetParaId(&store, u"0000000A");  // no current record: ignored
    // The last record keeps its 5. An id that arrives with no current record must not land on the
    // record finished last.
    EXPECT_EQ(store.comments[2].paraId, 5u);

    // Finish: the last paragraph mark goes unless it is all the text; no text
    // marks the record removed; a malformed paragraph id is ignored.
    struct Case {
        // What the paragraphs left in the buffer before Finish.
        const char16_t* text;
        const char16_t* stored;  // null: removed
    };
    // Only one trailing CR LF is cut: "a", "b" with a mark after each keeps the mark between them.
    // A lone CR LF stays, because cutting it would leave an empty text, and an empty text means a
    // removed comment.
    const Case cases[] = {{u"a\r\nb\r\n", u"a\r\nb"}, {u"\r\n", u"\r\n"}, {u"", nullptr}};
    for (const Case& c : cases) {
        // Begin gives the importer a current record again after the steps past the end above. The
        // reference points into the store's vector, so it must not be used after a later Begin,
        // which may move the records.
        mw::CommentRecord& record = comments.Begin(store);
        comments.SetParaId(&store, u"0000000B");
        comments.SetParaId(&store, u"zz");
        EXPECT_EQ(record.paraId, 0xBu);
        comments.Text() = c.text;
        comments.Finish(&store, owner.CommentTexts());
        const mw::CommentRecord& done = store.comments.back();
        // Finish empties the buffer, so the text of one comment cannot run into the next.
        EXPECT_TRUE(comments.Text().empty());
        if (c.stored == nullptr) {
            EXPECT_NE(done.flags & mw::CommentRecord::kRemoved, 0u);
            EXPECT_EQ(done.text, 0u);
        } else {
            EXPECT_EQ(done.flags, 0u);
            ASSERT_NE(done.text, 0u);
            EXPECT_EQ(std::u16string(owner.CommentTexts().At(done.text)), c.stored);
        }
    }
}

// ---------------------------------------------------------------------------
// Whole documents

constexpr const char* kNsDecl =
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\""
    " xmlns:w15=\"http://schemas.microsoft.com/office/word/2012/wordml\""
    " xmlns:w16cid=\"http://schemas.microsoft.com/office/word/2016/wordml/cid\""
    " xmlns:w16cex=\"http://schemas.microsoft.com/office/word/2018/wordml/cex\"";

// The children of each comments part of a package. Tables below fill it by position in braces, so
// the order of the members must not change.
struct CommentParts {
    std::string body;
    std::string comments;         // children of w:comments; empty: no part
    std::string extended;         // children of w15:commentsEx; empty: no part
    std::string ids;              // children of w16cid:commentsIds
    std::string extensible;       // children of w16cex:commentsExtensible
    bool missingTargets = false;  // relationships name parts that are absent
};

// Writes a package with the main document, one part for each non-empty string, and the
// relationships that name them.
std::string Build(const CommentParts& c) {
    std::vector<std::pair<std::string, std::string>> parts;
    parts.emplace_back("word/document.xml", DocumentXml(c.body));
    std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    // Counts the relationships written. A part that is left out uses up no id.
    int n = 0;
    auto add = [&](const std::string& inner, const char* type, const char* file, const char* root) {
        if (inner.empty()) return;
        // The relationship is written before missingTargets is looked at. That is how a package
        // comes to name a part it does not contain.
        rels += "<Relationship Id=\"rId" + std::to_string(++n) + "\" Type=\"" + type +
                "\" Target=\"" + file + "\"/>";
        if (c.missingTargets) return;
        parts.emplace_back(std::string("word/") + file, std::string("<?xml version=\"1.0\"?><") +
                                                            root + kNsDecl + ">" + inner + "</" +
                                                            root + ">");
    };
    add(c.comments, "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments",
        "comments.xml", "w:comments");
    add(c.extended, "http://schemas.microsoft.com/office/2011/relationships/commentsExtended",
        "commentsExtended.xml", "w15:commentsEx");
    add(c.ids, "http://schemas.microsoft.com/office/2016/09/relationships/commentsIds",
        "commentsIds.xml", "w16cid:commentsIds");
    add(c.extensible,
        "http://schemas.microsoft.com/office/2018/08/relationships/commentsExtensible",
        "commentsExtensible.xml", "w16cex:commentsExtensible");
    rels += "</Relationships>";
    // Added last, because the calls above have to collect the relationships first.
    parts.emplace_back("word/_rels/document.xml.rels", rels);
    return MakeDocx(parts);
}

// A run that keeps its blanks. The tests count characters of the story text, so "One " must not
// lose its blank.
std::string R(const std::string& text) {
    return "<w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}
// Wraps the runs in a comment range and puts the reference in a run after the end mark, so the
// covered text is exactly that of `inner`.
std::string Range(int id, const std::string& inner) {
    const std::string i = std::to_string(id);
    return "<w:commentRangeStart w:id=\"" + i + "\"/>" + inner + "<w:commentRangeEnd w:id=\"" + i +
           "\"/><w:r><w:commentReference w:id=\"" + i + "\"/></w:r>";
}
// The attributes are pasted as they are. The w:id is written here, so a comment without one has to
// be spelled out by the caller.
std::string Comment(int id, const std::string& attrs, const std::string& paras) {
    return "<w:comment w:id=\"" + std::to_string(id) + "\" " + attrs + ">" + paras + "</w:comment>";
}
std::string Para(const std::string& text, const std::string& paraId = "") {
    return "<w:p" + (paraId.empty() ? "" : " w14:paraId=\"" + paraId + "\"") + ">" + R(text) +
           "</w:p>";
}

// A host comment record with its texts and the text it covers.
struct HostComment {
    mw::HostCommentRangeRecord record;
    std::u16string text, author, covered;
};

// Collects the comment ranges of the main story, block by block, and resolves their string ids
// while the block is at hand.
std::vector<HostComment> HostComments(const ImportedDocument& doc) {
    std::vector<HostComment> out;
    const mw::HostBufferList& list = doc.MainStory();
    for (size_t b = 0; b < list.Count(); ++b) {
        const mw::HostBufferReader& block = *list.At(b);
        for (uint32_t i = 0; i < block.commentRanges.count; ++i) {
            HostComment c;
            c.record = block.CommentRange(i);
            block.GetString(c.record.textId, c.text);
            // An author id of 0 stands for no author and has no string to fetch.
            if (c.record.authorId != 0) block.GetString(c.record.authorId, c.author);
            const std::u16string& t = block.Text();
            // Start and end count in the text of this block, and end is exclusive: 4 to 7 in "One
            // two" covers "two". A range that does not fit leaves `covered` empty instead of
            // throwing from substr, and the expectations then show the mismatch.
            if (c.record.start <= c.record.end && c.record.end <= t.size()) {
                c.covered = t.substr(c.record.start, c.record.end - c.record.start);
            }
            out.push_back(std::move(c));
        }
    }
    return out;
}

TEST(CommentsDocument, RangesFindTheirCommentsInTheHostDocument) {
    ScopedFakeFonts fonts;
    CommentParts c;
    // The ranges come in the order 10, 4, 6, 8 while the comments part lists 4, 10, 6, 8, so a
    // match by position would mix up the texts.
    c.body = "<w:p>" + R("One ") + Range(10, R("two")) + R(" three ") + Range(4, R("four")) +
             R(" ") + Range(6, R("five")) + Range(8, R("six")) + "</w:p>";
    c.comments =
        Comment(4, "w:author=\"Ann\" w:date=\"2021-01-01T00:00:00Z\"",
                Para("on four") + Para("second line")) +
        Comment(10, "w:author=\"Unknown\" w:date=\"2021-01-02T00:00:00Z\"", Para("on two")) +
        Comment(6, "", "") +                                             // no text: dropped
        "<w:comment w:author=\"X\">" + Para("no id") + "</w:comment>" +  // no id: dropped
        Comment(8, "w:author=\"Ann\"", "<w:p/>") +                       // one empty paragraph
        // Fields and links in comment text stay out of the main story, also
        // a field left open.
        Comment(11, "",
                "<w:p><w:fldSimple w:instr=\"HYPERLINK &quot;http://b/&quot;\">" + R("1") +
                    "</w:fldSimple><w:hyperlink w:anchor=\"x\">" + R("link") +
                    "</w:hyperlink><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
                    "<w:r><w:instrText>HYPERLINK \"http://a/\"</w:instrText></w:r>"
                    "</w:p>");
    ImportedDocument doc(Build(c));
    ASSERT_EQ(doc.Code(), 0);
    // The range marks and references add no characters, and "five" stays in the story although its
    // comment is dropped.
    EXPECT_EQ(doc.MainText().substr(0, 26), u"One two three four fivesix");
    EXPECT_EQ(doc.MainText().find(u"link"), std::u16string::npos);
    const std::vector<HostComment> hc = HostComments(doc);
    // Ids 10, 4 and 8 are left. Comment 6 has no text, one comment has no id, and comment 11 is
    // anchored nowhere in the body.
    ASSERT_EQ(hc.size(), 3u);
    // Ordered by position, renumbered.
    EXPECT_EQ(hc[0].covered, u"two");
    EXPECT_EQ(hc[0].text, u"on two");
    // "Unknown" with a capital counts as no author too.
    EXPECT_EQ(hc[0].record.authorId, 0u);
    EXPECT_EQ(hc[0].record.kind, mw::hostblock::kCommentKind);
    // The host numbers from 1 in order of position: w:id 10 becomes 1 and w:id 4 becomes 2.
    EXPECT_EQ(hc[0].record.id, 1u);
    EXPECT_EQ(hc[0].record.date, FileTimeOf(u"2021-01-02T00:00:00Z", mw::kDateLocalInput));
    EXPECT_EQ(hc[1].covered, u"four");
    EXPECT_EQ(hc[1].text, u"on four\r\nsecond line");
    EXPECT_EQ(hc[1].author, u"Ann");
    EXPECT_EQ(hc[1].record.id, 2u);
    EXPECT_EQ(hc[2].covered, u"six");
    // One empty paragraph is a comment with text, kept as its bare CR LF. That sets it apart from
    // comment 6.
    EXPECT_EQ(hc[2].text, u"\r\n");
    EXPECT_EQ(hc[2].author, u"Ann");
}

TEST(CommentsDocument, RepliesDurableIdsAndUtcDates) {
    ScopedFakeFonts fonts;
    CommentParts c;
    // Both ranges cover the same text, and there is no reference run: the range marks alone anchor
    // the comments.
    c.body = "<w:p>" + R("a ") +
             "<w:commentRangeStart w:id=\"1\"/><w:commentRangeStart w:id=\"2\"/>" + R("text") +
             "<w:commentRangeEnd w:id=\"1\"/><w:commentRangeEnd w:id=\"2\"/>" + R(" b") + "</w:p>";
    // The reply stands before its parent in the part. The parent has two paragraphs, and replies
    // name the id of the last one, AAA, so taking A00 instead would lose the reply.
    c.comments =
        Comment(2, "w:author=\"B\" w:date=\"2021-05-05T10:00:00Z\"", Para("reply", "00000BBB")) +
        Comment(1, "w:author=\"A\" w:date=\"2021-05-05T09:00:00Z\"",
                Para("x", "00000A00") + Para("root", "00000AAA"));
    c.extended =
        "<w15:commentEx w15:paraId=\"00000BBB\" w15:paraIdParent=\"00000AAA\" w15:done=\"0\"/>"
        "<w15:commentEx w15:paraId=\"00000AAA\" w15:done=\"0\"/>";
    c.ids =
        "<w16cid:commentId w16cid:paraId=\"00000BBB\" w16cid:durableId=\"0000000B\"/>"
        "<w16cid:commentId w16cid:paraId=\"00000AAA\" w16cid:durableId=\"0000000A\"/>";
    // Only the parent has a UTC date, reached from paragraph id AAA through durable id A.
    c.extensible =
        "<w16cex:commentExtensible w16cex:durableId=\"0000000A\" "
        "w16cex:dateUtc=\"2019-07-07T07:07:07Z\"/>";
    {
        ImportedDocument doc(Build(c));
        ASSERT_EQ(doc.Code(), 0);
        const std::vector<HostComment> hc = HostComments(doc);
        ASSERT_EQ(hc.size(), 2u);
        // The parent comes first in the host although the part lists the reply first.
        EXPECT_EQ(hc[0].text, u"x\r\nroot");
        EXPECT_EQ(hc[0].record.kind, mw::hostblock::kCommentKind);
        // The UTC date of 2019 replaces the w:date of 2021.
        EXPECT_EQ(hc[0].record.date, FileTimeOf(u"2019-07-07T07:07:07Z", 0));
        EXPECT_EQ(hc[1].text, u"reply");
        // A reply is an ordinary comment with one more bit set, so code that looks for comments
        // has to mask that bit.
        EXPECT_EQ(hc[1].record.kind, mw::hostblock::kCommentKind | mw::hostblock::kCommentReplyBit);
        EXPECT_EQ(hc[1].covered, u"text");
    }
    // Without a commentsIds part the UTC dates are not read.
    c.ids.clear();
    {
        ImportedDocument doc(Build(c));
        ASSERT_EQ(doc.Code(), 0);
        const std::vector<HostComment> hc = HostComments(doc);
        ASSERT_EQ(hc.size(), 2u);
        EXPECT_EQ(hc[0].text, u"x\r\nroot");
        // The extensible part is still in the package, but the date falls back to the comment's
        // own w:date, again as local input.
        EXPECT_EQ(hc[0].record.date, FileTimeOf(u"2021-05-05T09:00:00Z", mw::kDateLocalInput));
    }
    // A reply whose parent is unknown is dropped.
    c.extended = "<w15:commentEx w15:paraId=\"00000BBB\" w15:paraIdParent=\"00000CCC\"/>";
    {
        ImportedDocument doc(Build(c));
        ASSERT_EQ(doc.Code(), 0);
        const std::vector<HostComment> hc = HostComments(doc);
        // Only the reply goes. The comment beside it on the same text is untouched.
        ASSERT_EQ(hc.size(), 1u);
        EXPECT_EQ(hc[0].text, u"x\r\nroot");
    }
}

TEST(CommentsDocument, AbsentOrUnusablePartsLeaveTheDocumentIntact) {
    ScopedFakeFonts fonts;
    // The body anchors comment 1 in all the cases, so a count of 0 means that its record could not
    // be used.
    const std::string body = "<w:p>" + R("a ") + Range(1, R("b")) + R(" c") + "</w:p>";
    struct Case {
        const char* name;
        CommentParts parts;
        size_t comments;
    };
    const std::string t = Comment(1, "", Para("t"));
    // In the third case the only comment has id 2, which nothing anchors. In the fourth the id is
    // larger than 32 bits hold (4294967295), and it must not be cut down to some other number. In
    // the last the completing parts are well-formed but useless, and the comment stays.
    const Case cases[] = {
        {"no comments part", {body, "", "", "", "", false}, 0},
        {"named but missing", {body, t, "x", "x", "x", true}, 0},
        {"only other entries",
         {body, "<w:p/><w:commentEx/>" + Comment(2, "", Para("t")), "", "", "", false},
         0},
        {"huge id",
         {body, "<w:comment w:id=\"99999999999\">" + Para("t") + "</w:comment>", "", "", "", false},
         0},
        {"completing parts of junk",
         {body, t, "<w15:commentEx w15:paraId=\"1\"/><w15:commentsEx/>", "<x/>",
          "<w16cex:commentExtensible w16cex:durableId=\"\"/>", false},
         1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ImportedDocument doc(Build(k.parts));
        ASSERT_EQ(doc.Code(), 0);
        // The commented "b" stays in the story in each case, whether or not its comment survives.
        EXPECT_EQ(doc.MainText().substr(0, 5), u"a b c");
        EXPECT_EQ(HostComments(doc).size(), k.comments);
    }
    // A completing part that is not XML fails the import like any other
    // unreadable part, without harm.
    CommentParts broken{body, Comment(1, "", Para("t")), "<w15:commentEx", "", "", false};
    // The tag is cut off in the middle, so this part is not well-formed. That is the line between
    // this case and the junk above, which parses and is ignored.
    EXPECT_NE(ImportedDocument(Build(broken)).Code(), 0);
}

}  // namespace
}  // namespace mwtest

namespace mwtest {
namespace {

// Opened as binary so that the bytes of the package arrive unchanged. A file that cannot be opened
// gives an empty string.
std::string ReadCorpusFile(const std::string& relative) {
    std::ifstream in(CorpusDir() + "/" + relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Real packages with comments (some with replies and durable ids): every
// comment the document anchors reaches the host with its text.
TEST(CommentsDocument, CorpusCommentsReachTheHost) {
    if (!HaveCorpus()) GTEST_SKIP() << "no corpus";
    ScopedFakeFonts fonts;
    struct Case {
        const char* file;
        size_t comments;
        // The replies are included in the number of comments: 5 with 1 reply means 4 top-level
        // comments.
        size_t replies;
        const char16_t* firstText;
    };
    const Case cases[] = {
        {"pandoc/docx__comments.docx", 5, 1, u"I left a comment."},
        {"python-docx/features__steps__test_files__comments-rich-para.docx", 4, 0,
         u"Text with hyperlink https://google.com embedded."},
        {"docx-rs/fixtures__multi_paragraph_comment__multi_paragraph_comment.docx", 3, 0, u"Hello"},
        {"openxml-sdk/complex2010.docx", 2, 0, u"A token comment"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        ImportedDocument doc(ReadCorpusFile(k.file));
        ASSERT_EQ(doc.Code(), 0);
        const std::vector<HostComment> hc = HostComments(doc);
        ASSERT_EQ(hc.size(), k.comments);
        size_t replies = 0;
        for (const HostComment& c : hc) {
            EXPECT_FALSE(c.text.empty());
            // Also fails for a range that does not fit its block, since HostComments leaves the
            // covered text empty then.
            EXPECT_FALSE(c.covered.empty());
            if ((c.record.kind & mw::hostblock::kCommentReplyBit) != 0) ++replies;
        }
        EXPECT_EQ(replies, k.replies);
        EXPECT_EQ(hc[0].text, k.firstText);
    }
}

}  // namespace
}  // namespace mwtest
