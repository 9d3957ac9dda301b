// ExportMarkModel: the per-story list of everything WordprocessingML marks at
// a point of the text (range and point bookmarks, table-of-contents marks,
// editable-range permissions, comment ranges), sorted by text position and
// nesting order and fired into the document as the story writer passes
// their positions. Positions count the characters of the story before the
// mark: a range [start, end] starts before character start + 1 and ends after
// character end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/string_table.h"
#include "host/cdoc_data.h"
#include "host/host_block_format.h"
#include "host/host_buffer_reader.h"

namespace mw {

class CExporter;
struct XmlElement;
using DomNode = XmlElement;  // one element of a writer's tree

// Mark types; a fired mark has type kMarkFired.
enum MarkType : uint32_t {
    kMarkFired = 1,
    kMarkPoint = 2,
    kMarkTocPoint = 3,
    kMarkTocSdtStart = 4,
    kMarkPermStart = 5,
    kMarkBookmarkStart = 6,
    kMarkCommentStart = 7,
    kMarkTocField = 8,
    kMarkPageRef = 9,
    kMarkPageRefEnd = 10,
    kMarkTocFieldEnd = 11,
    kMarkCommentEnd = 12,
    kMarkBookmarkEnd = 13,
    kMarkPermEnd = 14,
    kMarkTocSdtEnd = 15,
};

// Ordering classes: 1 points, 2 starts, 3 ends, 0 anything else.
uint32_t MarkClass(uint32_t type);

// Firing levels: 0 only inside paragraphs, 1 inside or between, 2 only between.
struct PositionMark {
    virtual ~PositionMark() = default;
    PositionMark* next = nullptr;
    PositionMark* previous = nullptr;
    uint32_t position = 0xFFFFFFFF;
    uint32_t type = 0;
    int32_t level = 1;
    uint32_t start = 0xFFFFFFFF;
    uint32_t end = 0xFFFFFFFF;
    bool linked = false;
};

// Point bookmark (types 2 and 3).
struct PointBookmarkMark : PositionMark {
    uint32_t nameId = 0;      // unique name in the root's bookmark names
    uint32_t bookmarkId = 0;  // w:id
    uint32_t localNameId = 0;
    uint32_t tocNumber = 0;
};

// Range bookmark start or end (types 6 and 13).
struct RangeBookmarkMark : PositionMark {
    uint32_t tableIndex = 0;
    HostRangeRecord range;
    uint32_t uniqueNameId = 0;
    uint32_t localNameId = 0;
    uint32_t bookmarkId = 0;
    RangeBookmarkMark* partner = nullptr;
};

// Permission start or end (types 5 and 14).
struct PermissionMark : PositionMark {
    HostRangeRecord range;
    uint32_t id = 0;
    uint32_t editorId = 0;  // in the root's editor table, 0 = everyone
    int32_t firstColumn = -1;
    int32_t lastColumn = -1;
    PermissionMark* partner = nullptr;
};

// One comment of the document, kept by the root exporter for the comments
// parts.
struct ExportCommentRecord {
    ExportCommentRecord* parent = nullptr;
    uint64_t filetime = 0;
    uint32_t authorId = 0;  // root comment-author table
    uint32_t textId = 0;    // root comment-text table
    // The host comment's id; a range continued from the previous block is
    // the same comment only when it carries the same id.
    uint32_t hostId = 0;
    uint32_t commentId = 0;  // w:id
    uint32_t start = 0, end = 0;
    // w14:paraId of the comment's last paragraph in comments.xml (0 until the
    // comments part is written).
    uint32_t paragraphId = 0;
};

// Comment range start or end (types 7 and 12).
struct CommentMark : PositionMark {
    ExportCommentRecord* comment = nullptr;
    CommentMark* partner = nullptr;
};

struct ExportToc;

// Table-of-contents content control, TOC field and PAGEREF field starts and
// ends (types 4, 8, 9, 10, 11 and 15).
struct TocMark : PositionMark {
    ExportToc* toc = nullptr;
    uint32_t nameId = 0;  // PAGEREF: the entry's bookmark in the root's bookmark names
};

// One paragraph of a table of contents.
struct TocEntry {
    uint32_t start = 0, end = 0;  // block positions of its first character and its mark
    int32_t level = -1;           // TOC level of its style (1..10 levels, 11 title, 0 Normal)
    uint32_t nameId = 0;          // the heading's bookmark, 0 none
    uint32_t pageNumber = 0;      // block position of the page number's first digit, 0 none
    uint32_t base = 0;            // the block's base position
};

// One table of contents of the story (it may span blocks).
struct ExportToc {
    // Its headings' bookmarks: [firstPoint, endPoint) of the model's tocPoints.
    size_t firstPoint = 0, endPoint = 0;
    std::vector<TocEntry> entries;
    std::u16string instruction;  // the TOC switches
    HostFieldRangeRecord record;
    uint32_t nameId = 0;  // in tocNames, 0 none
    uint32_t sdtId = 0;
    uint32_t pageRefs = 0;
    uint32_t fieldStart = 0;  // absolute position of the TOC field's begin
    bool hasField = false;
    bool endsAtMark = false;   // its last character is a paragraph mark
    TocMark* start = nullptr;  // the content-control start and end marks
    TocMark* end = nullptr;
};

// An internal hyperlink of a table of contents with its heading's bookmark.
struct TocLink {
    uint32_t fieldId = 0;
    uint32_t nameId = 0;           // root bookmark names
    uint32_t first = 0, last = 0;  // block positions of the field's characters
};

// The TOC switches after "TOC" for a record's levels and flags ("\o "1-3"
// \h \p " " \z \u"); false when the levels are unusable (a first level of
// 0 or above the last).
bool BuildTocInstruction(const HostFieldRangeRecord& record, std::u16string& out);

class ExportMarkModel {
  public:
    explicit ExportMarkModel(CExporter& owner);
    ~ExportMarkModel();
    ExportMarkModel(const ExportMarkModel&) = delete;
    ExportMarkModel& operator=(const ExportMarkModel&) = delete;

    // Sets up the block list over [firstBlock, limit) and collects every mark.
    // `docData` (main story) gives the document's range bookmarks with names
    // from `strings`, else from its own string list. Returns the first block.
    HostBufferReader* Build(const uint8_t* firstBlock, const uint8_t* limit, uint32_t blockCount,
                            const DocDataView* docData, const CStringTable* strings,
                            bool mainStory);

    void AddDocumentBookmarks(const DocDataView& docData, const CStringTable* strings);
    void AddBlockBookmarks();
    void AddPermissions();
    void AddComments();
    void AddPointBookmarks(bool mainStory);
    // The tables of contents of the main story as marks (toc_marks.cpp).
    void BuildTocMarks();
    // The entries and links of `toc` within block positions [start + 1, end]
    // of `block`; returns the number of page references found.
    uint32_t CollectTocEntries(ExportToc& toc, const HostBufferReader& block, uint32_t start,
                               uint32_t end);
    // The heading bookmark (root name id) of the entry `toc` appends next
    // when no link of the entry names one; 0 none.
    uint32_t EntryHeadingName(const ExportToc& toc) const;
    void BuildPageRefMarks(ExportToc& toc);
    // The bookmark name recorded for internal hyperlink `fieldId` when it is
    // the next pending TOC link (which is then taken).
    bool TakeTocLinkName(uint32_t fieldId, std::u16string& name);

    // Links `mark` into the sorted list, searching from `hint` (a start mark)
    // when given.
    void Insert(PositionMark* mark, PositionMark* hint);
    void Remove(PositionMark* mark);

    // Fires the head mark into `parent`; true when its writer wrote.
    bool Dispatch(DomNode* parent);
    void FireBlockMarks(DomNode* parent);
    void FireParagraphStart(DomNode* parent);
    void FireInlineMarks(DomNode* parent);
    void FireInlineMarksBefore(DomNode* parent);
    void FireAll(DomNode* parent);

    PositionMark* Head() const { return head_; }
    PositionMark* Tail() const { return tail_; }
    HostBufferList& Blocks() { return blocks_; }

    // The current absolute text position (characters passed).
    uint32_t position = 0;
    // Bookmark names as found, and table-of-contents names.
    CStringTable localNames;
    CStringTable tocNames;

    std::vector<std::unique_ptr<PositionMark>> owned;
    std::vector<std::unique_ptr<ExportToc>> tocs;
    std::vector<TocLink> tocLinks;
    std::vector<const PointBookmarkMark*> tocPoints;  // by TOC number
    size_t nextTocLink = 0;

  private:
    bool Before(const PositionMark* a, const PositionMark* b) const;
    void FireWhile(DomNode* parent, int32_t maxLevel, int32_t minLevel, bool pointsOnly,
                   bool strictlyBefore);
    template <typename T>
    T* NewMark();

    CExporter& owner_;
    HostBufferList blocks_;
    PositionMark* head_ = nullptr;
    PositionMark* tail_ = nullptr;
};

}  // namespace mw
