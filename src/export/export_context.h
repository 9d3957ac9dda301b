// ExportContext: what every exporter of one MV_Export call shares. The root
// exporter owns it; a child exporter (the story of a text box) refers to its
// root's. It holds what must be unique in the whole package: the package and
// its main part, the id counters, the name tables (bookmarks, permission
// editors, revision and comment authors), the comments, the style, font and
// numbering tables with the style map, the language cache and the object
// counters.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/string_table.h"
#include "host/bookmark_names.h"

namespace mw {

class CZelPackage;
class CZelPackagePart;
struct CommentMark;
struct ExportCommentRecord;
struct ExportFontTable;
struct ExportNumbering;
struct ExportStyleTable;

struct ExportContext {
    ExportContext();
    ~ExportContext();
    ExportContext(const ExportContext&) = delete;
    ExportContext& operator=(const ExportContext&) = delete;

    // The package being written and its /word/document.xml part, which holds
    // the relationships of every part below the document.
    std::shared_ptr<CZelPackage> package;
    CZelPackagePart* documentPart = nullptr;

    // The last w:id given to a bookmark, permission, comment, revision mark
    // or content control; the next is this plus one.
    uint32_t idCounter = 0;
    // The last w14:paraId of a comment paragraph; the first id is 1.
    uint32_t paragraphIdCounter = 0;

    // Unique bookmark names and the counter of generated "mvbm_" names.
    CStringTable bookmarkNames;
    uint32_t bookmarkCounter = 0;
    // The bookmarks the fields of the document refer to, read from the
    // host's field records when a hidden bookmark name is first met.
    BookmarkReferences bookmarkReferences;
    bool bookmarkReferencesRead = false;
    // Permission editors, revision authors, comment authors and comment texts.
    CStringTable editors, authors, commentAuthors, commentTexts;

    // The comments of the main story with their range marks, and the start
    // marks of the comments whose ranges were written, in that order (filled
    // by WriteCommentRangeStart, read by WriteComments).
    std::vector<std::unique_ptr<ExportCommentRecord>> comments;
    std::vector<std::unique_ptr<CommentMark>> commentMarks;
    std::vector<CommentMark*> commentsWritten;

    // A story held tracked revisions; a story wrote editable-range
    // permissions (the settings part then protects the document read-only).
    bool revisionsFound = false;
    bool permissionsWritten = false;

    // The tables of the formatting parts, made on first use.
    std::shared_ptr<ExportStyleTable> styleTable;
    std::shared_ptr<ExportFontTable> fontTable;
    std::shared_ptr<ExportNumbering> numbering;
    // Host style index to 1-based style entry (filled with the style table);
    // an index beyond it maps to defaultStyle.
    std::vector<uint32_t> styleMap;
    uint32_t defaultStyle = 0;
    // The level texts of the numbering part ("." first).
    CStringTable numberingNames;

    // GetLanguageTag's cache of language tags by LCID, with its last hit.
    std::vector<std::pair<std::u16string, uint16_t>> languageCache;
    size_t languageCacheHit = 0;

    // Object parts and names: the numbers of the media, OLE and customXML
    // parts made so far (each incremented before use), the names of the
    // drawing objects with the counter of generated names, the next relative
    // height of an anchored object and the next z-index of a text frame.
    std::array<uint32_t, 3> objectCounters{0, 0, 0};
    CStringTable objectNames;
    uint32_t objectNameCounter = 0;
    uint32_t relativeHeight = 1000000;
    uint32_t frameZIndex = 1;
    // The signature texts of the signature lines (tab-separated signer fields).
    CStringTable signatureTexts;
    // The part that holds the picture shape type the VML pictures refer to
    // (each part needs its own), null none yet.
    const void* pictureShapeTypePart = nullptr;

    // The number of the last name given to a drop-down form field without
    // entries ("MVDDEmpty1" first), counted over the whole export.
    uint32_t emptyListCounter = 0;
};

}  // namespace mw
