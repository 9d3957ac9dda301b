// TextStore: the import's builder of one story for the host. It keeps the
// story's UTF-16 text and, in parallel lists, everything the host format
// attaches to positions of it (paragraphs, runs, formats, attribute records,
// section ranges, objects, shapes, bookmarks, tables, permissions, revisions,
// table-of-contents marks, comments), and writes it as HostTextBlocks.
//
// Positions are 1-based. A range's start is the number of characters before
// it (the text length when it opened), its end the position of its last
// character (the text length when it closed).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/string_table.h"
#include "host/block_table_state.h"
#include "host/cfi_shape.h"
#include "host/host_attribute_list.h"
#include "host/host_block_format.h"
#include "host/host_records.h"
#include "host/reach_index.h"
#include "host/story_objects.h"

namespace mw {

class TextStore;
class SharedArena;
struct StorySplitState;
class CObject;
struct TBlock;
using TBlockList = std::vector<std::shared_ptr<TBlock>>;
using StoryObjectList = std::vector<std::shared_ptr<StoryObject>>;

// What a store reads of the import object that owns it: the string pools, the
// base flag words and the object hooks. The import object derives from it; the
// defaults serve stories without objects.
class HostStoryOwner {
  public:
    virtual ~HostStoryOwner() = default;

    virtual CStringTable& DocumentStrings() { return documentStrings_; }
    virtual CStringTable& BookmarkNames() { return bookmarkNames_; }
    virtual CStringTable& Authors() { return authors_; }
    virtual CStringTable& PermissionNames() { return permissionNames_; }
    virtual CStringTable& CommentTexts() { return commentTexts_; }
    virtual CStringTable& CellNames() { return cellNames_; }
    // The names of drawing objects and shapes (their nameId) and the second
    // names (their secondNameId: signature-line texts).
    virtual CStringTable& ObjectNames() { return objectNames_; }
    virtual CStringTable& ObjectSecondNames() { return objectSecondNames_; }

    uint16_t baseFlags = hostblock::kImportFlags;
    uint16_t baseFlags2 = hostblock::kImportFlags2;

    // The size of one object's host record with a head of `kind` (0 inline,
    // 20 bytes; 1 anchored to the text, 60; 2 anchored to the page, 36),
    // head included; 0 when the object has no record. May change the object
    // (an OLE embedding converted, a blank metafile made).
    virtual uint64_t MeasureObjectRecord(CObject&, uint32_t /*kind*/) { return 0; }
    // Writes the object's part of a record measured just before: its type,
    // flags and scales into the head at `out` and its data behind the head;
    // returns the position behind the data.
    virtual uint8_t* WriteObjectRecord(uint8_t* out, CObject&, uint32_t /*kind*/) { return out; }
    // Bytes of the kind-0 records of the objects; 0 when none can be written.
    virtual uint64_t MeasureObjectRecords(const StoryObjectList&) { return 0; }
    // Writes one kind-0 record per object at `out`; returns the end.
    virtual uint8_t* WriteObjectRecords(uint8_t* out, const StoryObjectList&) { return out; }
    // Translates the objects' two name ids into the block string table.
    virtual void TranslateObjectNames(const StoryObjectList&, CStringTable&) {}
    // Writes one 42-byte position record per object; returns the end.
    virtual uint8_t* FillObjectPositions(uint8_t* out, const StoryObjectList& objects);
    // The import's own position lists after a deletion in the current story.
    virtual void ShiftPositionsAfterDelete(uint32_t, uint32_t) {}
    virtual void RemoveObjectRecordsInRange(uint32_t, uint32_t) {}
    // Ends a field's run attribute; true when runs changed.
    virtual bool EndFieldAttribute(TextStore& store, uint32_t id);
    // Limits the form-field widths in `count` consecutive finished blocks at
    // [blocks, blocks + size) to maxWidth and the room their cells and
    // paragraphs leave. REQUIRES: the bytes are writable.
    virtual void ScanBlockForAnchors(uint8_t* /*blocks*/, uint64_t /*size*/, uint32_t /*count*/,
                                     uint32_t /*maxWidth*/) {}
    // Rewrites a formula or number format to neutral separators.
    virtual std::u16string NormaliseNumberSeparators(const std::u16string& s) { return s; }
    // Where the blocks being written take their bytes from, one after the
    // other; null for storage of their own.
    virtual SharedArena* BlockArena() { return nullptr; }

  private:
    CStringTable documentStrings_, bookmarkNames_, authors_, permissionNames_, commentTexts_,
        cellNames_, objectNames_, objectSecondNames_;
};

struct SectionRangeRecord {
    uint32_t number = 0;
    uint32_t start = 0;
    uint32_t end = 0;  // 0 while open
};

struct BookmarkMark {
    enum : uint32_t {
        kOpen = 0x1,
        kDropped = 0x2,
        kDeletedWithText = 0x4,  // its start was deleted (DeleteMarkRange)
        kFirstColumn = 0x10,
        kLastColumn = 0x20,
        kNameLost = 0x80,
        kPoint = 0x100,
        kNamePending = 0x200,
    };
    static constexpr uint32_t kRenamed = 0x100;  // in flags2
    uint32_t id = 0;
    uint32_t nameId = 0;
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t prefixLength = 0;
    uint32_t flags2 = 0;
    uint32_t flags = 0;
    std::array<uint32_t, 8> tablePosition{};
};

struct RevisionRecord {
    static constexpr uint32_t kInsertion = 4096, kDeletion = 8192;
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t authorId = 0;
    uint32_t kind = 0;
    uint64_t date = 0;
    uint32_t groupA = 0, groupB = 0;
    uint32_t extra = 0;
    bool HasGroup() const { return groupA || groupB; }
};

struct FieldRangeRecord {
    HostFieldRangeRecord data;
    uint32_t nameIndex = 0;  // into the store's second name pool
};

struct CommentRecord {
    // kResolving marks the records of the parent chain being resolved.
    enum : uint32_t { kRemoved = 0x1, kStartSet = 0x2, kEndSet = 0x4, kResolving = 0x8 };
    uint32_t start = 0;
    uint32_t end = 0;
    uint64_t date = 0;
    uint32_t id = 0;
    uint32_t text = 0;
    uint32_t author = 0;
    uint32_t depth = 0;
    uint32_t paraId = 0;
    uint32_t parentParaId = 0;
    uint32_t threadRoot = 0;
    uint32_t durableId = 0;
    uint32_t flags = 0;
};

struct RangePermData {
    enum : uint32_t { kOpenState = 0, kClosed = 1, kWaitingForCell = 2 };
    uint32_t id = 0;
    int32_t editor = 0;  // >0 name id, -1 group, 0 inactive
    int32_t editorRank = 0;
    uint32_t start = 0;
    uint32_t end = 0;
    int32_t firstColumn = -1;
    int32_t lastColumn = -1;
    uint32_t state = kOpenState;
};

class TextStore {
  public:
    explicit TextStore(HostStoryOwner& owner);
    ~TextStore();
    TextStore(const TextStore&) = delete;
    TextStore& operator=(const TextStore&) = delete;

    void Init();
    // Makes room for the text of a story read from `markupBytes` of markup,
    // so that it does not grow by copying while the story is read: the text
    // cannot be longer than its markup, and the room it leaves unwritten is
    // never touched. `paragraphs` is the count of w:p a first pass met: the
    // paragraph list is reserved for them and a little more (the story's
    // last paragraph), so that it is written once instead of through a
    // series of copies. (The run list is not reserved: runs of equal
    // attributes join, so a count of w:r overshoots, and in a loop of imports
    // the large unused room made later imports fault more.)
    void ReserveForMarkup(uint64_t markupBytes, uint64_t paragraphs = 0);
    HostStoryOwner& Owner() const { return *owner_; }

    // --- text and paragraphs
    uint32_t TextLength() const { return uint32_t(text.size()); }
    // Appends the characters (the special characters among them are counted).
    // Most callers append one character, which takes neither the counting
    // loop nor the string's general append.
    void AppendText(std::u16string_view s) {
        if (s.size() != 1) return AppendTextSpan(s);
        specialCount += IsSpecialChar(s[0]);
        text.push_back(s[0]);
    }
    void AddParagraph(ParagraphRecord rec, const HostParaFormat& format);
    bool AppendTerminator();
    void DeleteRange(uint32_t from, uint32_t to, uint8_t flags, uint32_t keepId);
    void FinishImport();
    std::vector<uint32_t>& ResetIdMap(uint32_t n);
    void ReleaseIdMap();
    // Drops the paragraph formats that deletions left without a paragraph
    // and renumbers the paragraphs, so that the list holds what removing each
    // at its last paragraph's deletion would have left. Deletions gather such
    // formats and drop them in one go once they are a sixteenth of the
    // paragraphs; writing, splitting and cutting the story drop them first.
    void DropUnusedParaFormats();
    void CompactParaFormats(bool renumber);

    // --- runs and attribute records
    uint32_t AppendRun(const TextRun& run);
    size_t AddRunAttribute(uint16_t id, uint8_t kind, uint32_t value, uint32_t length,
                           const void* data, uint32_t copyLength, uint32_t fieldType);
    uint32_t RemoveRunAttribute(uint32_t id);
    void ClearAttributeLists();
    uint32_t FindRunByName(std::u16string_view name);
    uint32_t RunStateOf(uint32_t id) const;
    // The first stretch of runs carrying attribute id `id`: returns the
    // 1-based index of its first run (0 when no run carries it) and gives the
    // index of its last run, the first run's start and the last run's end.
    // Runs are found from the end of the story (attributes nest).
    uint32_t GetRunExtent(uint32_t id, uint32_t* lastIndex, uint32_t* firstStart,
                          uint32_t* lastEnd) const;
    void MergeLastRuns();
    // Clears attribute id `id` from every run that carries it and drops its
    // attribute records; an empty run left behind may be dropped. Returns 1
    // when a run was dropped. The walk starts at the id's first run.
    uint32_t EndRunAttribute(uint32_t id, uint8_t dropEmpty);
    void ClearFieldAttributeInRange(uint32_t from, uint32_t to);
    void MarkRunsInRange(uint32_t from, uint32_t to);
    void DropEmptyRuns();
    void DeleteRunRange(uint32_t from, uint32_t to, uint32_t keepId);
    void RemoveAttributeSet(uint32_t n);
    void CompactCharFormats(bool renumber);
    uint32_t RenumberRunAttributes(bool order);
    void CutRunsAt(uint32_t pos);
    uint32_t SplitRunsAt(TextStore& head, StorySplitState& split, uint32_t pos, bool endChar);
    void CopyAttributeRecordsToHead(TextStore& head, StorySplitState& split);
    // The members keep an index from attribute id to first run; code that
    // inserts, removes or re-ids elements of `runs` directly calls this with
    // the lowest index it changed.
    void RunsChangedFrom(size_t index) const;

    // --- marks, ranges, field ranges, revisions
    void AddMark(BookmarkMark mark);
    BookmarkMark* CloseMark(uint32_t id);
    // The first mark with the id (null when none), through an index of the
    // ids that grows with the list; every other change of the list drops it.
    BookmarkMark* FindMarkById(uint32_t id);
    BookmarkMark* FindMarkByNameId(uint32_t nameId);
    void DeleteMarkRange(uint32_t from, uint32_t to);
    void NormalizeMarks();
    bool AddRange(const HostRangeRecord& r);
    void CutRangesAt(uint32_t pos);
    void CutMarksAt(uint32_t pos);
    void MoveMarksTo(TextStore& head, StorySplitState& split, uint32_t pos, bool tailEmpty);
    void SetMarkName(const std::u16string& oldName, const std::u16string& newName);
    bool TryRenameMark(const std::u16string& oldName, const std::u16string& newName);
    void ApplyPendingMarkNames();
    void FlushPendingMarkNames();
    FieldRangeRecord& PushFieldRange(const HostFieldRangeRecord& data, const std::u16string& name);
    void PopFieldRange(uint32_t markNumber);
    void MoveFieldRangesTo(TextStore& head, StorySplitState& split, uint32_t pos);
    void AddRevision(const RevisionRecord& r);
    void InsertRevisionOrdered(const RevisionRecord& r);
    size_t GroupAndMergeRevisions(uint32_t from, uint32_t to, uint32_t a, uint32_t b, size_t first);
    void FinishRevisions();
    void DeleteRevisionRange(uint32_t from, uint32_t to);
    void CutRevisionsAt(uint32_t pos);
    void MoveRevisionsTo(TextStore& head, StorySplitState& split, uint32_t pos);

    // --- comments and permissions
    CommentRecord& AppendEmptyComment();
    // The first live record with the id, else the first removed one; null
    // when no record has it. Looks up an index of the ids, made again when
    // the list has changed size or place since.
    CommentRecord* FindCommentById(uint32_t id);
    CommentRecord* FindCommentByParaId(uint32_t paraId);
    CommentRecord* FindCommentByDurableId(uint32_t durableId);
    void InsertCommentAt(size_t index, const CommentRecord& r);
    void RemoveCommentAt(size_t index);
    // Gives a reply and the replies it descends from their thread root and
    // depth, finding parents through `byParaId` (paragraph id to the index of
    // the first record with it); a chain that meets no live parent, or loops,
    // is removed and false returned.
    bool ResolveCommentParent(CommentRecord& r,
                              const std::unordered_map<uint32_t, uint32_t>& byParaId);
    static void PlaceReplies(std::vector<CommentRecord>& top,
                             const std::vector<CommentRecord>& replies);
    // Orders the comments, gives them their host ids and drops the ones the
    // host cannot number (those after the first kMaxComments).
    void FinishComments();
    // A comment's range starts or ends here (at the text's length): the
    // flags set as for w:commentRangeStart and w:commentRangeEnd, and the
    // record's reach for deletions brought up to date. REQUIRES: c is an
    // element of `comments`.
    void StartCommentRange(CommentRecord& c);
    void EndCommentRange(CommentRecord& c);
    void AdjustCommentsOnDelete(uint32_t from, uint32_t to);
    void CutCommentsAt(uint32_t pos);
    void SplitCommentsAt(TextStore& head, StorySplitState& split, uint32_t pos);
    void AddPermissionRange(uint32_t id, int32_t editor, int32_t firstColumn, int32_t lastColumn);
    void ClosePermissionRange(uint32_t id);
    void FinishPermissions();
    void AdjustPermissionsOnDelete(uint32_t from, uint32_t to);
    void CutPermissionsAt(uint32_t pos);
    void SplitPermissionsAt(TextStore& head, StorySplitState& split, uint32_t pos);

    // --- splitting, cutting, cells, writing
    uint32_t SplitIntoBlocks(TBlockList& out);
    void CutAt(uint32_t pos);
    uint32_t EndTableCell();
    static uint32_t FindFormulaDirections(std::u16string_view text);
    void ConvertCellFormula();
    void WriteBlock(TBlockList& out);

    // The steps of one cut of SplitIntoBlocks: each moves what the head of
    // `pos` characters takes (counted from split.base) into `head`. While a
    // split runs the tail keeps positions counted from the story's start and
    // the elements that left; EndSplit removes them and rebases the rest.
    void BeginSplit(StorySplitState& split);
    void EndSplit(StorySplitState& split);
    void MoveParagraphsTo(TextStore& head, StorySplitState& split, uint32_t pos, bool midParagraph);
    void CutRangesForHead(TextStore& head, StorySplitState& split, uint32_t pos);
    void MoveSectionRangesTo(TextStore& head, StorySplitState& split, uint32_t pos, bool tailEmpty,
                             bool forcedBreak);
    void MoveObjectsTo(TextStore& head, StorySplitState& split, uint32_t pos);
    void MoveShapesTo(TextStore& head, StorySplitState& split, uint32_t pos);
    void MoveTablesFrom(TextStore& head, StorySplitState& split, uint32_t pos);
    uint32_t CutParagraphsAt(uint32_t pos);
    uint32_t CutTablesAt(uint32_t pos);

    // Members (in the order of the story model).
    uint32_t lastParagraphEnd = 0;
    uint32_t flushedLength = 0;
    uint32_t currentSectionEnd = 0;
    uint32_t largestRangeEnd = 0;
    uint32_t tableEndPosition = 0;
    uint32_t idMapUses = 0;
    uint32_t blocksWritten = 0;
    uint32_t basePosition = 0;
    uint32_t specialCount = 0;
    std::u16string text;
    std::vector<ParagraphRecord> paragraphs;
    ParaFormatList paraFormats;
    std::vector<TextRun> runs;
    CharFormatList charFormats;
    HostAttributeList attributes1;  // kind-0 records
    HostAttributeList attributes2;  // all other kinds
    uint32_t pendingFormulaId = 0;
    std::vector<SectionRangeRecord> sectionRanges;
    StoryObjectList objects;
    ShapeList shapes;
    std::vector<BookmarkMark> marks;
    CStringTable firstNames;   // bookmark names
    CStringTable secondNames;  // field range and pending mark names
    std::vector<HostRangeRecord> ranges;
    std::vector<uint32_t> idMap;
    BlockTableState tables;
    std::vector<std::shared_ptr<RangePermData>> permissions;
    std::vector<RevisionRecord> revisions;
    std::vector<FieldRangeRecord> fieldRanges;
    std::vector<std::pair<uint32_t, uint32_t>> pendingRenames;
    std::vector<CommentRecord> comments;
    uint8_t revisionsOutOfOrder = 0;
    uint8_t fieldResultFlag = 0;

    // True for the placeholder characters counted in specialCount.
    static bool IsSpecialChar(char16_t c) {
        return (c >= 0xFDD0 && c <= 0xFDEF) || c == 0xFFFE || c == 0xFFFF;
    }
    // The number of characters of s for which IsSpecialChar holds, four at
    // a time: a special character has its top five bits set, and a word
    // without such a lane holds none.
    static uint32_t CountSpecialChars(std::u16string_view s) {
        constexpr uint64_t kTop = 0xF800F800F800F800ull;
        constexpr uint64_t kOnes = 0x0001000100010001ull, kHighBits = 0x8000800080008000ull;
        uint32_t n = 0;
        size_t i = 0;
        for (; i + 4 <= s.size(); i += 4) {
            uint64_t w;
            std::memcpy(&w, s.data() + i, sizeof w);
            const uint64_t t = (w & kTop) ^ kTop;  // a lane is 0 where the top bits are set
            if (((t - kOnes) & ~t & kHighBits) == 0) continue;
            for (size_t k = i; k < i + 4; ++k) n += IsSpecialChar(s[k]);
        }
        for (; i < s.size(); ++i) n += IsSpecialChar(s[i]);
        return n;
    }

  private:
    void AppendTextSpan(std::u16string_view s);
    // Index of the first run carrying id, SIZE_MAX when none does.
    size_t FirstRunOf(uint16_t id) const;
    void RemoveRunAt(size_t i);
    bool NeighbourCarries(size_t i, uint16_t id) const;
    void MergeAround(size_t& i);
    // The reaches of every list are made again before the next deletion
    // (the lists were reordered, cut or split).
    void ForgetReaches();
    HostStoryOwner* owner_;
    // First run of every attribute id whose first run lies before
    // runIndexScanned_ (exact there), in the order of those runs.
    mutable std::unordered_map<uint16_t, size_t> firstRun_;
    mutable std::vector<std::pair<size_t, uint16_t>> firstRunOrder_;
    mutable size_t runIndexScanned_ = 0;
    // (id, index) of every comment record, sorted; valid while the list keeps
    // commentIndexSize_ records at commentIndexData_.
    std::vector<std::pair<uint32_t, uint32_t>> commentIndex_;
    size_t commentIndexSize_ = 0;
    const CommentRecord* commentIndexData_ = nullptr;
    void InvalidateCommentIndex() { commentIndexData_ = nullptr; }
    // Index of the first mark of every id among the first markIndexSize_.
    std::unordered_map<uint32_t, uint32_t> markIndex_;
    size_t markIndexSize_ = 0;
    void InvalidateMarkIndex() {
        markIndex_.clear();
        markIndexSize_ = 0;
        settledMarks_.clear();
    }
    // For the first settledMarks_.size() marks, the running maximum of the
    // lowest deletion start that leaves each of them as it is (behind an open
    // mark's start, behind a closed mark's end): a deletion from there on
    // passes those marks over. Marks past the prefix are appended or were
    // closed since; any other change of the list clears it.
    std::vector<uint32_t> settledMarks_;
    // What a deletion can touch of the objects, shapes, revisions, comments
    // and permissions (each list's first records, in list order).
    ReachIndex objectReach_, shapeReach_, revisionReach_, commentReach_, permissionReach_;
    std::vector<size_t> erasedByDelete_;  // reused by TouchReaching

    // The paragraphs using each paragraph format (entry i for format i + 1),
    // kept by AddParagraph and DeleteRange while paraFormatUsers_ equals the
    // number of paragraphs and the list matches the formats in size; any
    // other change of the two lists calls ForgetParaFormatUses, and the next
    // deletion counts again. kUnusedParaFormat marks a format a deletion left
    // without a paragraph (one of unusedParaFormats_), waiting for
    // DropUnusedParaFormats.
    static constexpr uint32_t kUnusedParaFormat = UINT32_MAX;
    std::vector<uint32_t> paraFormatUses_;
    size_t paraFormatUsers_ = 0;
    uint32_t unusedParaFormats_ = 0;
    // For an unused format that a paragraph asked for again, the copy added
    // behind the others (where an equal format would have gone had the
    // unused one been dropped already), by the unused format's number.
    std::unordered_map<uint32_t, uint32_t> paraFormatCopies_;
    std::vector<uint16_t> removedParaFormats_;  // reused by DeleteRange
    bool ParaFormatUsesHold() const {
        return paraFormatUsers_ == paragraphs.size() &&
               paraFormatUses_.size() == paraFormats.size();
    }
    void CountParaFormatUses();
    void ForgetParaFormatUses();
    // The number AddParagraph gives a paragraph whose format interned as n.
    uint32_t UseParaFormat(uint32_t n, const HostParaFormat& format);
};

}  // namespace mw
