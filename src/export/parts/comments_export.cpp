// The comments parts: /word/comments.xml with the text of every comment whose
// range was written, and /word/commentsExtended.xml, /word/commentsIds.xml and
// /word/commentsExtensible.xml with the paragraph ids, reply links, durable
// ids and UTC dates that tie them to it.
#include <array>
#include <string>

#include "common/date_time.h"
#include "common/error.h"
#include "export/export_dom.h"
#include "export/exporter.h"
#include "export/position_marks.h"
#include "xml/dom_writer.h"
#include "xml/zel_dom_tree.h"

namespace mw {

namespace {

using EC = ElementCode;

// Turns the comments gathered during the export into four linked XML parts. WriteComments runs the
// part writers in a fixed order: the first writes authors, dates and text through WriteCommentText
// and stores in each record the id of the comment's last paragraph. The other three walk the same
// list and use that stored id as their key, so they depend on the first having run. Replies are
// linked through the parent's stored id, and the durable id joins the last two parts to each
// other. All state lives in the export context, which is emptied of its comment data at the end.
constexpr const char16_t* kW15 = u"http://schemas.microsoft.com/office/word/2012/wordml";
constexpr const char16_t* kW16Cid = u"http://schemas.microsoft.com/office/word/2016/wordml/cid";
constexpr const char16_t* kW16Cex = u"http://schemas.microsoft.com/office/word/2018/wordml/cex";

// The namespaces every comments part declares, and the prefixes it marks
// ignorable.
constexpr std::array<NamespaceId, 5> kCommentNamespaces{
    NamespaceId::kMarkupCompatibility, NamespaceId::kWord2010Wordml, NamespaceId::kWord2012Wordml,
    NamespaceId::kWord2018WordmlCex, NamespaceId::kWord2016WordmlCid};
constexpr const char16_t* kCommentIgnorable = u"w14 w15 w16cex w16cid";

// `value` as eight upper-case hexadecimal digits, in `digits`.
struct Hex8 {
    // Fills from the last digit backwards, taking the low four bits each turn, so short values get
    // leading zeros: 0x1A2B becomes 00001A2B.
    explicit Hex8(uint32_t value) {
        static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
        for (int i = 7; i >= 0; --i, value >>= 4) digits[i] = kDigits[value & 0xF];
    }
    // The view points into this object's own array. A temporary Hex8 therefore serves only within
    // the expression that creates it.
    operator std::u16string_view() const { return std::u16string_view(digits, 8); }
    char16_t digits[8];
};

// The comment date at second precision: local time with kDateToLocal, else
// UTC. False for a zero date or one that does not format.
bool FormatCommentDate(uint64_t filetime, uint32_t flags, std::u16string& out) {
    out.clear();
    if (filetime == 0) return false;
    // FILETIME takes the low 32 bits first, then the high 32 bits.
    const platform::FILETIME ft{static_cast<uint32_t>(filetime),
                                static_cast<uint32_t>(filetime >> 32)};
    const DateTime date = DateTime::FromFileTime(&ft, 0, kPrecisionSecond);
    return date.Format(out, flags);
}

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}
// A character that a comment's text takes as it stands: a space or above,
// no surrogate and no non-character.
bool IsPlainCommentCharacter(char16_t c) {
    // Everything this refuses must be handled by the character branches in WriteCommentText, so
    // the two have to change together.
    return c >= 0x20 && (c < 0xD800 || (c >= 0xE000 && (c < 0xFDD0 || c > 0xFDEF) && c < 0xFFFE));
}

// The comment records of the written ranges, in list order (marks without
// a record are passed over).
template <typename F>
void ForEachWrittenComment(const std::vector<CommentMark*>& list, F&& f) {
    for (const CommentMark* mark : list) {
        if (mark != nullptr && mark->comment != nullptr) f(*mark->comment);
    }
}

}  // namespace

// Splits the text into paragraphs at line feeds and returns the id of the last one, which stands
// for the comment in the other parts. Even empty text yields one paragraph, so there is an id to
// return.
uint32_t CExporter::WriteCommentText(DomNode* comment, std::u16string_view text) {
    const size_t n = text.size();
    // Reading past the end gives zero, so the end of the text and an embedded zero character both
    // stop the writing, and looking one character ahead needs no bounds check.
    auto at = [&](size_t k) -> char16_t { return k < n ? text[k] : u'\0'; };
    size_t i = 0;
    uint32_t lastId = 0;
    bool first = true;
    // The buffer is a member that outlives the call, so it has to be emptied before use.
    std::u16string& pending = commentPendingText;
    pending.clear();
    for (;;) {
        DomNode* p = AddW(comment, EC::p);
        CZelDomTree::WriteFinishedChildren(comment, EC::p);  // the paragraphs before are final
        // Incremented before use, so a counter starting at 0 gives 1 first; the other parts take 0
        // to mean that no paragraph was written.
        lastId = ++context.paragraphIdCounter;
        SetAttr(p, u"w14:paraId", Hex8(lastId));
        DomNode* run = nullptr;
        // Only the first paragraph carries the reference mark. Its run stays current, so the text
        // that follows joins it.
        if (first) {
            run = AddW(p, EC::r);
            AddW(run, EC::annotationRef);
            first = false;
        }
        // At the start of a paragraph a line feed leaves it empty.
        if (at(i) == u'\0') return lastId;
        // If the text ends right after this line feed, no further paragraph is opened: a lone line
        // feed gives one empty paragraph, not two.
        if (at(i) == u'\n') {
            ++i;
            if (at(i) == u'\0') return lastId;
            continue;
        }
        // Writes the collected text as one text element, opening a run only when there is
        // something to put in it. It must be called before any break, hyphen or paragraph end, or
        // the text would land after it.
        auto flush = [&]() {
            if (pending.empty()) return;
            if (run == nullptr) run = AddW(p, EC::r);
            DomNode* t = AddW(run, EC::t);
            // Without this, leading and trailing spaces of the piece could be dropped by a reader.
            SetDomAttributeNS(t->document, t, u"space", u"xml", u"preserve");
            CZelDomTree::SetText(t, pending);
            pending.clear();
        };
        for (;;) {
            // Plain text is taken a span at a time.
            size_t plainEnd = i;
            while (plainEnd < n && IsPlainCommentCharacter(text[plainEnd])) ++plainEnd;
            pending.append(text.substr(i, plainEnd - i));
            i = plainEnd;
            const char16_t c = at(i);
            if (c == u'\0') {
                flush();
                return lastId;
            }
            // Steps past the character before the branches look at it, so at(i) below is the one
            // that follows.
            ++i;
            if (c == u'\n') {
                flush();
                break;
            }
            // Dropped, so a carriage return and line feed pair makes a single paragraph break.
            if (c == u'\r') continue;
            if (c == u'\t') {
                pending.push_back(c);
            } else if (c == 0x0B) {
                flush();
                if (run == nullptr) run = AddW(p, EC::r);
                SetAttr(AddW(run, EC::br), u"w:type", u"textWrapping");
            } else if (c == 0x1E || c == 0x1F) {
                flush();
                // A new run is started even if one is open, and later text continues in it after
                // the hyphen.
                run = AddW(p, EC::r);
                AddW(run, EC::softHyphen);
            } else if (c < 0x21) {
                // A real space was already taken as plain text, so only the remaining control
                // characters, which XML 1.0 does not allow, arrive here.
                pending.push_back(u' ');
            } else if (IsHighSurrogate(c) && IsLowSurrogate(at(i))) {
                const char16_t low = at(i++);
                // For example D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                const uint32_t cp = 0x10000 + ((uint32_t(c) - 0xD800) << 10) + (low - 0xDC00);
                // The mask ignores the lowest bit, so one test catches the last two code points of
                // a plane, such as 0x1FFFE and 0x1FFFF.
                if ((cp & 0xFFFE) == 0xFFFE) {
                    pending.push_back(u' ');
                } else {
                    pending.push_back(c);
                    pending.push_back(low);
                }
            } else if (IsHighSurrogate(c) || IsLowSurrogate(c) || (c >= 0xFDD0 && c <= 0xFDEF) ||
                       c == 0xFFFE || c == 0xFFFF) {
                // An unpaired surrogate cannot be encoded in XML; a space keeps the words around
                // it apart.
                pending.push_back(u' ');
            } else {
                pending.push_back(c);
            }
        }
    }
}

void CExporter::WriteCommentsPart(std::span<const NamespaceId> namespaces) {
    CZelDomTree* tree = CreateXmlPart(u"/word/comments.xml", ContentTypeId::kWmlComments, nullptr);
    if (tree == nullptr) ThrowError(kErrGeneral);
    CZelDomTree::AddRootElement(tree, EC::comments, u"w", kWordNamespace, namespaces,
                                kCommentIgnorable);
    const CStringTable& authorNames = context.commentAuthors;
    const CStringTable& texts = context.commentTexts;
    ForEachWrittenComment(context.commentsWritten, [&](ExportCommentRecord& record) {
        DomNode* comment = AddW(tree, EC::comment);
        CZelDomTree::WriteFinishedChildren(tree, EC::comment);  // the comments before are final
        SetAttrUInt(comment, u"w:id", record.commentId);
        // Table ids count from 1 up to and including Count(), and 0 means no entry; the text
        // lookup below follows the same rule.
        const bool known = record.authorId != 0 && record.authorId <= authorNames.Count();
        SetAttr(comment, u"w:author",
                known ? std::u16string_view(authorNames.At(record.authorId))
                      : std::u16string_view(u"Unknown"));
        std::u16string date;
        if (FormatCommentDate(record.filetime, kDateToLocal, date))
            SetAttr(comment, u"w:date", date);
        const std::u16string_view text = (record.textId != 0 && record.textId <= texts.Count())
                                             ? std::u16string_view(texts.At(record.textId))
                                             : std::u16string_view();
        // The later parts read this field, for the comment itself and for replies to it.
        record.paragraphId = WriteCommentText(comment, text);
    });
    CZelDomTree::Finish(tree);
}

void CExporter::WriteCommentsExtendedPart(std::span<const NamespaceId> namespaces) {
    CZelDomTree* tree =
        CreateXmlPart(u"/word/commentsExtended.xml", ContentTypeId::kWmlCommentsExtended, nullptr);
    if (tree == nullptr) ThrowError(kErrGeneral);
    CZelDomTree::AddRootElement(tree, EC::commentsEx, u"w15", kW15, namespaces, kCommentIgnorable);
    ForEachWrittenComment(context.commentsWritten, [&](const ExportCommentRecord& record) {
        if (record.paragraphId == 0) return;
        DomNode* entry = CZelDomTree::AddElement(tree, EC::commentEx, u"w15", kW15);
        CZelDomTree::WriteFinishedChildren(tree, EC::commentEx);
        SetAttr(entry, u"w15:paraId", Hex8(record.paragraphId));
        // A reply whose parent got no paragraph id is written without the link, as a comment of
        // its own.
        if (record.parent != nullptr && record.parent->paragraphId != 0)
            SetAttr(entry, u"w15:paraIdParent", Hex8(record.parent->paragraphId));
        SetAttr(entry, u"w15:done", u"0");
    });
    CZelDomTree::Finish(tree);
}

void CExporter::WriteCommentsIdsPart(std::span<const NamespaceId> namespaces) {
    CZelDomTree* tree =
        CreateXmlPart(u"/word/commentsIds.xml", ContentTypeId::kWmlCommentsIds, nullptr);
    if (tree == nullptr) ThrowError(kErrGeneral);
    CZelDomTree::AddRootElement(tree, EC::commentsIds, u"w16cid", kW16Cid, namespaces,
                                kCommentIgnorable);
    ForEachWrittenComment(context.commentsWritten, [&](const ExportCommentRecord& record) {
        if (record.paragraphId == 0) return;
        DomNode* entry = CZelDomTree::AddElement(tree, EC::commentId, u"w16cid", kW16Cid);
        CZelDomTree::WriteFinishedChildren(tree, EC::commentId);
        SetAttr(entry, u"w16cid:paraId", Hex8(record.paragraphId));
        // The same number as w:id, but in hexadecimal: comment 26 has w:id 26 here and durable id
        // 0000001A. The extensible part must use the same form to match.
        SetAttr(entry, u"w16cid:durableId", Hex8(record.commentId));
    });
    CZelDomTree::Finish(tree);
}

void CExporter::WriteCommentsExtensiblePart(std::span<const NamespaceId> namespaces) {
    CZelDomTree* tree = CreateXmlPart(u"/word/commentsExtensible.xml",
                                      ContentTypeId::kWmlCommentsExtensible, nullptr);
    if (tree == nullptr) ThrowError(kErrGeneral);
    CZelDomTree::AddRootElement(tree, EC::commentsExtensible, u"w16cex", kW16Cex, namespaces,
                                kCommentIgnorable);
    ForEachWrittenComment(context.commentsWritten, [&](const ExportCommentRecord& record) {
        std::u16string date;
        // Flags of 0 ask for UTC, whereas the comments part writes local time. A comment without a
        // usable date gets no entry at all, since the date is all the entry would add.
        if (record.paragraphId == 0 || !FormatCommentDate(record.filetime, 0, date)) return;
        DomNode* entry = CZelDomTree::AddElement(tree, EC::commentExtensible, u"w16cex", kW16Cex);
        CZelDomTree::WriteFinishedChildren(tree, EC::commentExtensible);
        SetAttr(entry, u"w16cex:durableId", Hex8(record.commentId));
        SetAttr(entry, u"w16cex:dateUtc", date);
    });
    CZelDomTree::Finish(tree);
}

void CExporter::WriteComments() {
    ExportContext& owner = context;
    // With no written ranges, none of the four parts is created.
    if (owner.commentsWritten.empty()) return;
    WriteCommentsPart(kCommentNamespaces);
    WriteCommentsExtendedPart(kCommentNamespaces);
    WriteCommentsIdsPart(kCommentNamespaces);
    WriteCommentsExtensiblePart(kCommentNamespaces);
    // This list holds pointers to marks, which in turn point to records, so all of them are
    // emptied together and none is left dangling. A second call then returns at once.
    owner.commentsWritten.clear();
    owner.commentAuthors.Clear();
    owner.commentTexts.Clear();
    owner.commentMarks.clear();
    owner.comments.clear();
}

}  // namespace mw
