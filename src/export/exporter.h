// CExporter: the exporter of one MV_Export call (the root exporter), or of
// the story of one text box (a child exporter). It holds the call's
// arguments, the host document buffer and its header, the FilterParams
// values, the page geometry and sections, the state of the story being
// written and the story hooks; what all exporters of the call share (the
// package, id counters, name tables, comments, formatting tables) is in the
// ExportContext that the root owns.
//
// Exporter flag bits (flags): 0x2/0x4 embedded-object class test done/result,
// 0x8 output to a file, 0x10..0x80 page-border notes of the section writer,
// 0x100 paragraph cut at a table start, 0x200 relative heights needed, 0x400
// even and odd headers, 0x800 table state, 0x4000 form-field characters
// suppressed, 0x8000 a
// complex field is open, 0x10000 object state, 0x20000 a table cell is open,
// 0x40000 a content control's w:sdtContent is open, 0x80000 the block-level
// content control runs to the end of the block, 0x100000 it continues in the
// next block, 0x200000 character 2 written as five spaces.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/date_time.h"
#include "common/global_memory_owner.h"
#include "common/string_table.h"
#include "export/export_context.h"
#include "export/property_writers.h"
#include "export/story_hooks.h"
#include "host/host_buffer_reader.h"
#include "host/host_document.h"
#include "host/host_records.h"
#include "host/story_kind.h"
#include "mwdocx/mwdocx.h"
#include "platform/win_types.h"
#include "protection/protection_record.h"
#include "xml/name_tables.h"

namespace mw {

class CZelDomTree;
class CZelPackage;
class CZelPackagePart;
class CZelPackageRelation;
class ExportMarkModel;
struct CommentMark;
struct ExportCommentRecord;
struct XmlElement;
using DomNode = XmlElement;  // one element of a writer's tree
struct ExportFontEntry;
struct ExportObject;
struct ExportStyleEntry;
struct FormFieldData;
struct FrameState;
struct PermissionMark;
struct PositionMark;

// Exporter flag bits.
inline constexpr uint32_t kExpObjectClassTested = 0x2;
inline constexpr uint32_t kExpObjectClassEmbedded = 0x4;
inline constexpr uint32_t kExpOutputToFile = 0x8;
inline constexpr uint32_t kExpBorderFromText = 0x10;
inline constexpr uint32_t kExpBorderFromPage = 0x20;
inline constexpr uint32_t kExpBordersSkipHeader = 0x40;
inline constexpr uint32_t kExpBordersSkipFooter = 0x80;
inline constexpr uint32_t kExpParagraphCut = 0x100;
inline constexpr uint32_t kExpRelativeHeights = 0x200;
inline constexpr uint32_t kExpEvenOddHeaders = 0x400;
inline constexpr uint32_t kExpTableState = 0x800;
inline constexpr uint32_t kExpSuppressText = 0x4000;
inline constexpr uint32_t kExpComplexFieldOpen = 0x8000;
inline constexpr uint32_t kExpObjectState = 0x10000;
inline constexpr uint32_t kExpCellOpen = 0x20000;
inline constexpr uint32_t kExpSdtContentOpen = 0x40000;
inline constexpr uint32_t kExpSdtReachesEnd = 0x80000;
inline constexpr uint32_t kExpSdtContinues = 0x100000;
inline constexpr uint32_t kExpFiveSpaces = 0x200000;
// The content-control bits that ClearSdtState clears.
inline constexpr uint32_t kExpSdtFlags = 0x3C0000;
// The flags a child exporter keeps from its parent.
inline constexpr uint32_t kExpChildFlagMask = 0x10200;

// A FILETIME as two u32 (low, high); zero = no time.
struct ExportFileTime {
    uint32_t low = 0;
    uint32_t high = 0;
    bool IsZero() const { return low == 0 && high == 0; }
    bool operator==(const ExportFileTime&) const = default;
};

// One piece of a run of the current block, with its tracked-change state.
struct RunTableRecord {
    uint32_t start = 0;            // 1-based position in the block
    uint32_t length = 0;           // characters
    uint32_t characterFormat = 0;  // 1-based index of the block's character format
    uint32_t position = 0;         // vertical position (i16 in the host record)
    uint32_t fieldId = 0;          // 0 = no field
    uint8_t runKind = 0;
    uint8_t fieldFlags = 0;  // form-control byte
    // A cleared record (no run left, e.g. the last paragraph mark) has the
    // automatic text colour and no shading, never black.
    uint32_t textColour = 0x40000000;  // text colour
    uint32_t shading = 0x50000000;     // shading colour
    uint32_t style = 0;                // mapped style entry (1-based), 0 none
    uint16_t language = 0;             // extension u16 at 4
    uint8_t markerFlags = 0;           // extension byte 2 (bit 0: no proofing)
    uint8_t subKind = 0;
    uint32_t fieldValue = 0;
    uint16_t scale = 0;   // percent, 1..600 (0 without extensions)
    int16_t spacing = 0;  // twips, -31680..31680
    uint8_t effects = 0;
    uint32_t insertAuthor = 0;
    ExportFileTime insertTime;
    uint32_t deleteAuthor = 0;
    ExportFileTime deleteTime;
    uint32_t revision = 0;  // 0 none, 1 inserted, 2 deleted, 3 inserted then deleted

    uint32_t End() const { return start + length; }  // first position after the piece
};

// The paragraph being written.
struct ParagraphState {
    uint32_t index = 0;        // 0-based paragraph record of the block
    uint16_t formatIndex = 0;  // 1-based
    uint16_t start = 0;        // 1-based first position in the block
    uint16_t end = 0;          // 1-based position of the paragraph mark
    std::array<uint8_t, 18> extension{};
    uint16_t styleIndex = 0;      // host style index (extension u16 at 0)
    uint32_t convertedIndex = 0;  // format index of `format`, 0 none
    HostParaFormat format;        // the converted paragraph format
    HostParaFormat working;       // the working format written for it
    COLORREF borderColour = 0xFF000000;
    COLORREF shadingColour = 0xFF000000;
    uint32_t listInstance = 0;  // numbering instance, 0 none
    uint32_t listLevel = 0;
    ExportStyleEntry* style = nullptr;
};

// The run being written.
struct RunState {
    RunTableRecord record;
    HostCharFormat format;  // the converted character format
    bool hasFormat = false;
    // The font entry of `format` as the block's fonts were registered
    // (kUnknownFont: not known, registered when asked).
    static constexpr uint32_t kUnknownFont = 0xFFFFFFFF;
    uint32_t fontEntry = kUnknownFont;
    ExportStyleEntry* style = nullptr;  // character style entry, null none
};

// The formatting recorded for a paragraph's list label.
struct ListLabelFormat {
    uint32_t textColour = 0x40000000;
    uint32_t shading = 0x50000000;
    uint32_t characterFormat = 0;  // 1-based in the block, 0 none
    HostCharFormat format;
    uint32_t fontEntry = 0;
    bool valid = false;
};

// One custom document property.
struct ExportCustomProperty {
    std::u16string name, typeName, value;
    bool boolean = false;
    int32_t type = -1;  // 0 Boolean, 1 Double, 2 Int32, 3 String, -1 none
};

// Header and footer slot of an exported section (export order: even header,
// default header, even footer, default footer, first header, first footer).
struct ExportSlot {
    const uint8_t* block = nullptr;  // story block, the empty story, or null
    uint64_t size = 0;
    uint32_t objectCount = 0;     // object records of the host slot (not taken yet)
    uint32_t relationshipId = 0;  // id number of the part written for it
};

// One exported section.
struct ExportSection {
    static constexpr uint32_t kTitlePage = 0x1, kRestart = 0x2, kPageFieldLooked = 0x4,
                              kDeleted = 0x8;
    const DecodedSection* host = nullptr;  // the host section entry
    std::array<ExportSlot, 6> slot;
    uint32_t hostSection = 0;  // 1-based
    uint32_t block = 0;        // index of the block holding the entry
    uint32_t entry = 0;        // 1-based entry in the block
    uint32_t pageWidth = 0, pageHeight = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t textWidth = 0, textHeight = 0;
    int32_t headerDistance = 0, footerDistance = 0;
    uint32_t pageNumberStart = 0;
    uint32_t flags = 0;
    uint32_t endPosition = 0;  // position of the section's last paragraph end in its block
};

class CExporter {
  public:
    // Root exporter over the five arguments of MV_Export.
    CExporter(HGLOBAL hostBuffer, HANDLE outputFile, HGLOBAL* outputHandleSlot, void* params,
              uint32_t* sizeSlot);
    // Child exporter for the story of a text box: shares the parent's
    // context, has its own story state and reads the host buffer of
    // `parentObject` (a FrameState). Throws 9 when parent or parentObject is
    // null; 1 when the object is no text frame or carries no host buffer, or
    // the buffer is bad or older than 1800; 10 when it is newer.
    CExporter(CExporter* parent, ExportObject* parentObject, uint32_t storyKind);
    ~CExporter();
    CExporter(const CExporter&) = delete;
    CExporter& operator=(const CExporter&) = delete;

    // Allocate and construct a root exporter; destroy and free one.
    static CExporter* Create(HGLOBAL hostBuffer, HANDLE outputFile, HGLOBAL* outputHandleSlot,
                             void* params, uint32_t* sizeSlot);
    static void Destroy(CExporter* exporter);

    // ---- lifecycle
    // The per-export defaults (first step of both constructors).
    void Reset();
    // Completes a child exporter from its parent and parent object: the
    // parent's flags 0x10200, window, parameters, tab stop, location and
    // language; the object's host buffer and document data; story kind 7
    // for `storyKind` 1, else 6.
    void InitChild(uint32_t storyKind);

    // ---- input and parameters
    // Validates the host buffer and the output target and reads FilterParams.
    void OpenInput();
    void ApplyProtectionParams(const char16_t* text);
    void ReadDocumentInfo();
    // Stores `value`, or 0 when it exceeds 32767.
    void SetDefaultTabStop(uint32_t value);

    // ---- driver
    // The whole export of a root exporter.
    void ExportDocument();
    void BeginExport();
    // A new XML part with its relationship; null (and *relation null) for a
    // kind outside the part table or without a package.
    CZelDomTree* CreateXmlPart(std::u16string_view name, ContentTypeId kind,
                               CZelPackageRelation** relation);
    // With a null parent: /word/document.xml; else the story into `parent`.
    void WriteDocumentPart(DomNode* parent, uint32_t list);
    void WriteHeadersFooters();
    // Entry of a child exporter: the text box's story (with the strings of
    // its document data) into `parent`.
    void WriteTextBoxStory(DomNode* parent, uint32_t list);
    // Empties the number stream, restores its format and sets its fill.
    void ResetStream(char16_t fill);
    // The stream's text as UTF-16.
    std::u16string StreamText() const;
    // Saves the package and hands the archive over (file or memory).
    void SaveAndDeliver();

    // ---- document header and sections
    void ReadDocumentHeader();
    void ReadSections();
    // Moves the break of section-break record `recordIndex` (0-based) of the
    // current block to `position` and marks the sections of the records this
    // leaves empty as deleted, each once. Nothing happens without a block.
    void DeleteSectionsInRange(uint32_t recordIndex, uint32_t position);
    // w:sectPr of section `number` (1-based) into `parent`; 1 when written.
    uint32_t WriteSectionProperties(DomNode* parent, uint32_t number);

    // ---- story writer
    // Writes the story prepared by BuildStoryModel into `parent`. `list`
    // selects the object list (0 main story, 1 headers and footers);
    // `sectionNumber` and `slot` select the objects of a header or footer
    // story (0 and 0xFFFFFFFF for the main story). Throws 9 when a section
    // boundary needs a section beyond the last one not deleted.
    void WriteStory(DomNode* parent, uint32_t list, uint32_t sectionNumber, uint32_t slot);
    // Writes into `paragraph` the anchored objects of the story at the
    // absolute position `at` (and any left before it), then notes the first
    // one after it up to `last` as pendingObjectPosition (0 none).
    void WriteAnchoredObjects(DomNode* paragraph, uint32_t list, uint32_t sectionNumber,
                              int32_t slot, uint32_t at, uint32_t last);
    DomNode* StartRun(DomNode* parent);
    DomNode* WriteRevisionMark(DomNode* parent, ElementCode code, uint32_t author,
                               ExportFileTime time);
    bool FlushText(DomNode* parent, std::u16string& text, DomNode** run);
    // w:br of `type` ("textWrapping", "page", "column") in a run of `parent`.
    void WriteBreak(DomNode* parent, std::u16string_view type);

    // ---- position marks
    // Story of `blockCount` blocks at [firstBlock, limit).
    void BuildStoryModel(const uint8_t* firstBlock, const uint8_t* limit, uint32_t blockCount,
                         const DocDataView* docData, const CStringTable* strings);
    void ReleaseStoryModel(DomNode* parent);
    uint32_t WriteBookmarkStart(DomNode* parent, uint32_t id, uint32_t nameId);
    uint32_t WriteBookmarkEnd(DomNode* parent, uint32_t id);
    uint32_t WriteFieldBookmark(DomNode* parent, const uint8_t* record, uint64_t recordSize);
    // True when `name` is a hidden bookmark name ("_Ref", "_Hlk", ...) that
    // a field or link of the document refers to: the bookmark then keeps its
    // name, so that the reference still finds it (fields/field_references.cpp).
    bool KeepsHiddenBookmarkName(std::u16string_view name);
    uint32_t WritePermStart(const PermissionMark& mark, DomNode* parent);
    uint32_t WritePermEnd(const PermissionMark& mark, DomNode* parent);
    uint32_t WriteCommentRangeStart(CommentMark& mark, DomNode* parent);
    uint32_t WriteCommentRangeEnd(const CommentMark& mark, DomNode* parent);

    // ---- run table, paragraph and run loading
    void BuildRunTable();
    // Loads paragraph record `index` of the current block with its format
    // and style entry, starts it at blockPosition when it is taken again
    // after a cut, and prepares its working format (PrepareWorkingFormat);
    // false when it has no style entry.
    bool LoadParagraph(uint32_t index);
    // The working format of the paragraph from its converted format: the
    // flag word normalised, the extension's border and shading colours, and
    // for a numbered paragraph its list label and list (RecordListLabel,
    // RegisterParagraphList) or, for the continuation of a cut paragraph,
    // no numbering.
    void PrepareWorkingFormat();
    // Records as the list label's formatting the colours, character format
    // and font of the run that covers the paragraph's start: at a run
    // boundary the run that begins there (the one after it when that run is
    // empty); with no run left, the last run of the block.
    void RecordListLabel();
    void LoadRun(uint32_t index);
    uint32_t MapStyle(uint32_t hostStyleIndex) const;
    uint32_t AddAuthorName(std::u16string_view name);
    uint32_t AddBlockAuthor(const HostBufferReader& reader, uint32_t stringId);

    // ---- services for fields, objects, tables and layout
    uint32_t GetFieldText(uint16_t fieldId, std::u16string& out);
    bool RecordHasFieldId(const HostBufferReader* reader, uint32_t fieldId) const;
    void ResetFieldState();
    uint32_t IsEmbeddedObjectRecord(const uint8_t* record, uint64_t size);
    // Destroys the objects of the four object lists (the exporter owns them).
    void DeleteObjectLists();
    uint32_t MeasureTextHeight(const uint8_t* block, uint64_t blockSize, int32_t width);

    // ---- comments parts
    // The four comments parts for the comments whose ranges were written
    // (commentsWritten), in that order; nothing when there is none. Empties
    // the comment lists and tables afterwards. Throws 9 when a part cannot be
    // created.
    void WriteComments();
    void WriteCommentsPart(std::span<const NamespaceId> namespaces);
    void WriteCommentsExtendedPart(std::span<const NamespaceId> namespaces);
    void WriteCommentsIdsPart(std::span<const NamespaceId> namespaces);
    void WriteCommentsExtensiblePart(std::span<const NamespaceId> namespaces);
    // The text of one comment as paragraphs of `comment`; returns the last
    // paragraph's id (from paragraphIdCounter).
    uint32_t WriteCommentText(DomNode* comment, std::u16string_view text);

    // ---- formatting parts
    // Property writers, styles, fonts, numbering, settings and document
    // properties.
    uint32_t WriteParagraphProperties(DomNode* pPr, const ExportStyleEntry* base);
    uint32_t WriteRunProperties(DomNode* rPr, const HostCharFormat* format,
                                const ExportStyleEntry* style, const ExportStyleEntry* base);
    // The base that runs with these paragraph and character styles (either
    // may be null) compare with; kept in runBase for the next run.
    const RunBaseCache& RunBase(const ExportStyleEntry* paragraphStyle,
                                const ExportStyleEntry* characterStyle);
    void FormatColor(uint32_t colour, std::u16string& out, bool hash);
    void WriteShading(DomNode* parent, uint32_t colour);
    bool GetLanguageTag(uint16_t lcid, std::u16string& out);
    // Builds the style entries from `count` host style records at [cursor,
    // limit); returns the position behind the last record.
    const uint8_t* BuildStyleTable(const uint8_t* cursor, const uint8_t* limit, uint32_t count);
    void WriteStylesPart();
    // The style entry of a 1-based entry number (null when out of range), its
    // host style kind (1 paragraph, 2 character) and its w:styleId text.
    ExportStyleEntry* StyleEntry(uint32_t number) const;
    uint32_t StyleKind(const ExportStyleEntry* entry) const;
    std::u16string_view StyleIdText(const ExportStyleEntry* entry) const;
    // The 1-based style entry, not an alias, of an index into the style-id
    // (or style-name) table; 0 when none.
    uint32_t FindStyleById(uint32_t idIndex) const;
    uint32_t FindStyleByName(uint32_t nameIndex) const;
    // The default paragraph style entry, null when the document has no styles.
    ExportStyleEntry* DefaultParagraphStyle() const;
    uint32_t RegisterFontByName(std::u16string_view name, uint8_t pitchAndFamily, uint8_t charset,
                                bool noMerge);
    void RegisterStoryFonts();
    void WriteFontTablePart();
    void RegisterParagraphList();
    void ResetListState();
    void WriteNumberingPart();
    void WriteSettingsPart();
    void WriteCorePropertiesPart();
    void WriteAppPropertiesPart();
    void WriteCustomPropertiesPart();
    // The tables of the formatting parts, kept in the shared context (made on
    // first use).
    struct ExportStyleTable& Styles();
    struct ExportFontTable& FontTable();
    struct ExportNumbering& Numbering();
    // The font of a character format (wide face name, else the ANSI one) and
    // of a host 50-byte character record with its 80-byte extension (or null);
    // the 1-based font entry, 0 without a face name.
    uint32_t RegisterFontByFormat(const HostCharFormat& format, bool noMerge);
    uint32_t RegisterFontByCharRecord(const uint8_t* record50, const uint8_t* ext80);
    // w:documentProtection into `settings`: from the protection record when
    // `fromRecord`, else edit "readOnly" with enforcement "0".
    void WriteDocumentProtection(DomNode* settings, bool fromRecord);
    // w:rPr with w:sz (|height| / 10) as the run properties of a paragraph mark.
    void WriteParagraphMarkSize(DomNode* pPr, int32_t height);
    // RegisterParagraphList for the list of paragraph style `entry` (1-based).
    void RegisterStyleList(uint32_t entry);
    // Turns the current paragraph's list block and label format into a list
    // level and gives the paragraph its instance and level (0: none).
    uint32_t RegisterListFormat(uint32_t styleEntry);
    void WriteListLevel(DomNode* parent, const struct ExportListDefinition& def,
                        const struct ExportListLevel& level, uint32_t index,
                        const std::u16string& text);
    // ---- end formatting parts

    // ---- members
    // What the exporters of the call share: owned by the root, the root's in
    // a child.
    std::unique_ptr<ExportContext> ownedContext;
    ExportContext& context;
    // The writers of fields, tables, the table of contents, objects and
    // content controls for this exporter's story.
    StoryHooks hooks;

    GlobalMemory input;  // the host buffer, not owned
    HANDLE outputFile = INVALID_HANDLE_VALUE;
    HGLOBAL* outputHandleSlot = nullptr;
    void* params = nullptr;
    uint32_t* sizeSlot = nullptr;
    CExporter* parent = nullptr;           // the exporter of the enclosing story, null in the root
    ExportObject* parentObject = nullptr;  // the text frame whose story a child writes
    uint32_t flags = 0;
    COLORREF windowColour = 0;
    COLORREF windowTextColour = 0;
    GlobalMemory output;
    uint32_t outputSize = 0;
    // Number formatting for every writer (ASCII digits; StreamText widens).
    std::ostringstream stream;
    std::ios_base::fmtflags savedStreamFlags{};
    std::streamsize savedStreamPrecision = 0;
    std::streamsize savedStreamWidth = 0;

    CZelDomTree* documentWriter = nullptr;  // the root's /word/document.xml
    DomNode* currentParent = nullptr;

    const uint8_t* hostData = nullptr;  // the locked host buffer
    uint64_t hostDataSize = 0;
    HWND hostWindow = nullptr;
    uint64_t hostDC = 0;
    uint32_t paramFlags = 0;
    uint32_t protectionFlags = 0;
    HostBufferHeader header;
    HostDocumentView hostView;  // the checked parts of the host buffer
    uint32_t hostVersion = 0;
    HostBufferReader reader;  // scratch reader

    std::unique_ptr<ExportMarkModel> markModel;
    HostBufferReader* currentBlock = nullptr;
    uint32_t storyKind = kStoryMain;

    // Story-writer state.
    ParagraphState paragraph;
    RunState run;
    std::vector<RunTableRecord> runTable;
    uint32_t runIndex = 0;       // next run-table record to load
    uint32_t blockPosition = 1;  // 1-based position in the current block
    uint32_t runEnd = 0;         // first position after the current run
    uint32_t openFieldId = 0;
    uint8_t openFieldFlags[2] = {0, 0};
    uint32_t openFieldData = 0;
    uint32_t fieldBookmarkId = 0;
    std::u16string pendingText;
    std::u16string commentPendingText;  // the text of the comment run being written
    ListLabelFormat listLabel;
    // Start of the table whose preceding U+000B is dropped, 0 none.
    uint32_t lineBreakBeforeTable = 0;
    uint32_t pendingObjectPosition = 0;  // absolute position of the next anchored object, 0 none
    bool anchoredObjectsDone = false;    // the anchored list holds no further object
    // Table state of the current block: nesting level (0 outside tables),
    // first position of the next table and last position of the current
    // cell (1-based in the block, 0 none).
    uint32_t tableLevel = 0;
    uint32_t nextTableStart = 0;
    uint32_t cellEnd = 0;
    uint32_t symbolFontIndex = 0;
    std::vector<uint32_t> storyFontEntries;  // font entry by character-format number
    StoryFontCache storyFontCache;
    // The bases the property writers compare with, for the last styles asked.
    RunBaseCache runBase;
    ParagraphBaseCache paragraphBase;

    // Sections.
    std::vector<DecodedSection> hostSections;
    std::shared_ptr<TBlock> emptyStory;  // the empty header or footer story
    uint32_t hostSectionCount = 0;
    std::vector<ExportSection> sections;
    uint32_t sectionCount = 0;
    uint32_t liveSectionCount = 0;
    uint32_t currentSectionNumber = 0;
    ExportSection* currentSection = nullptr;

    // Document data.
    const uint8_t* docData = nullptr;
    uint32_t docDataSize = 0;
    std::array<uint8_t, 48> docHeader{};
    uint32_t docHeaderSize = 48;
    uint32_t pageWidth = 0;
    uint32_t pageHeight = 0;
    std::array<int16_t, 4> margins{-1, -1, -1, -1};  // left, top, right, bottom
    uint32_t backgroundColour = 0x80000000;
    uint32_t defaultTabStop = 1134;
    CStringTable documentStrings;

    // Objects.
    // objectLists[list][0] inline, [list][1] anchored (list 0 the main
    // story, 1 headers and footers); objectIndices the next unwritten object
    // of each.
    std::array<std::array<std::vector<ExportObject*>, 2>, 2> objectLists;
    std::array<std::array<uint32_t, 2>, 2> objectIndices{};
    std::shared_ptr<FrameState> frame;  // page frame of the object writers
    uint32_t sdtNamespace = 66;
    int32_t sdtNamespaceValue = -1;

    // The data of the legacy form field being written (the field writer's
    // records of the block live in its FieldHooks, fields/field_writer.h).
    std::shared_ptr<FormFieldData> formField;

    // Location and document information.
    std::u16string location;
    std::u16string title, hyperlinkBase, creator, subject, application, keywords;
    DateTime created, modified;
    uint32_t infoBits = 0;
    std::vector<ExportCustomProperty> customProperties;
    ProtectionRecord protection;
    uint8_t protectionEnforced = 0;
    uint8_t protectionNone = 0;

    LCID lcid = 0;
    uint32_t languageId = 0;
    std::array<uint32_t, 2> dpi{96, 96};
};

// The whole export of one root exporter (called by MV_Export).
void ExportDocument(CExporter& exporter);

// "/word/header0001.xml" and the like: the part name of export slot `slot`
// (0..5) of the 1-based section `section`.
std::u16string HeaderFooterPartName(uint32_t section, uint32_t slot);

// The hyperlink base of a document location, empty when the location does
// not parse as a folder location: a file URI of a drive or network path
// gives that path, percent-decoded ("file:///C:/a%20b" gives "C:\a b",
// "file://server/share/x" gives "\\server\share\x"); a drive or
// network path gets backslashes; any other location is kept as it is.
std::u16string LocationToHyperlinkBase(std::u16string_view location);

// Writes the archive at the file's current position and cuts the file behind
// it; on failure the file keeps its old contents and length and 5 is thrown.
void WritePackageToFile(HANDLE file, const uint8_t* bytes, uint32_t size);

}  // namespace mw
