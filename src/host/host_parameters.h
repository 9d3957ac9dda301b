// The import's exchange with the host's parameter record: the set-up values
// taken from it, the choice of the document location, and the hand-back of
// the page geometry, title, document information, custom properties and
// protection marker at the end of the import; and the small services of the
// output stage (author names, pooled names with the generated id prefix, the
// default tab tables).
//
// The functions take the narrow state they need, so that the import object
// (and tests) call them with its members.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/date_time.h"
#include "common/string_table.h"
#include "host/cdoc_data.h"
#include "host/custom_properties.h"
#include "host/filter_params.h"
#include "mwdocx/mwdocx.h"
#include "protection/protection_record.h"

namespace mw {

// What the import keeps of the host's parameter record.
struct HostParameters {
    bool hasRecord = false;
    uint16_t version = 0;
    HWND window = nullptr;  // null unless the record's window is a window
    uint64_t hostValue = 0;
    uint32_t hostFlags = 0;
    uint32_t memorySize = 0;
    std::u16string hostUri, location, location2;
    // The record's field keyword list (only with host flag 0x80000).
    std::vector<std::u16string> fieldKeywords;
    uint32_t dpiX = 96, dpiY = 96;
    uint32_t twoPixelTwips = 30;  // MulDiv(2, 1440, dpiX)
};

// Reads the record (null: none) into `out`: version, window, the value at
// 238, host flags, memory size, the three strings and the keyword list; and,
// with or without a record, the window resolution (at least 96) and the width
// of two device pixels in twips.
void ReadHostParameters(void* filterParams, HostParameters& out);

// Chooses the document location: the host URI is emptied unless it parses as
// a URI; the location, else `hyperlinkBase`, else the second location (the
// first two as folder URIs, the third as a base URI) gives the first one that
// parses, a file URI of a drive or UNC path turned back into that path. The
// result becomes the first string (the location) of `docData`.
void SetDocumentPaths(HostParameters& params, const std::u16string& hyperlinkBase,
                      CDocData& docData);

// The document information strings of the core and application properties.
struct DocumentInfo {
    DateTime created, modified;
    std::u16string creator, subject, application, keywords;
};

// The protection the import read: the record, the import's protection flag
// word (0x3FF, or the document's own value with its low 10 bits and 0x400)
// and whether the document said that no protection applies.
struct ProtectionHandBack {
    ProtectionRecord* record = nullptr;
    uint32_t word = 0x3FF;
    bool declaredNone = false;
};

// The state the hand-back reads. Pointers may be null when the import has
// nothing of the kind.
struct DocumentOutput {
    uint32_t hostFlags = 0;
    const CDocData* docData = nullptr;
    const DocumentInfo* info = nullptr;
    std::vector<CustomProperty>* customProperties = nullptr;  // emptied once handed over
    ProtectionHandBack protection;
};

// The last step of the import: without a record nothing happens; otherwise
// the page geometry and colour of the document data go to offsets 20 to 47,
// 0 to 48, then HandDocumentInfoToHost.
// REQUIRES: out.docData is not null when filterParams is not null.
void ReturnDocumentInfo(void* filterParams, DocumentOutput& out);

// Makes the title, document information, custom properties and protection
// marker handles the host flags ask for and stores them (and the protection
// word) only when all were made; the offsets of the flags set are 0 until
// then. An allocation failure frees the handles made, leaves those offsets 0
// and throws mw::exception 3.
void HandDocumentInfoToHost(FilterParams& params, DocumentOutput& out);

// The text of the document information handle: six NUL-terminated strings
// (created, modified, creator, subject, application, keywords with commas
// turned into tabs) and one more NUL.
std::u16string DocumentInfoText(const DocumentInfo& info);

// The 1-based id of `name` in the author table, 0 for "UNKNOWN" in any case
// (and for an empty name).
uint32_t AddAuthorName(CStringTable& authors, std::u16string_view name);

// When the pooled name with the 1-based `id` begins with the generated prefix
// "_mv_id_" + digits + "_", removes it: `id` becomes the id of the rest in
// the same pool (0 when the rest is empty) and the result is true. False
// (id unchanged) for id 0, an id beyond the pool or a name without prefix.
bool StripIdPrefixOfName(CStringTable& pool, uint32_t& id);

// Default tab stops: the interval in twips and the two tables of 14 entries
// of 4 bytes (0, tab kind, u16 position).
struct DefaultTabStops {
    static constexpr uint32_t kEntries = 14, kEntrySize = 4;
    static constexpr uint16_t kEndPosition = 32767;
    static constexpr uint32_t kInitialInterval = 720;
    uint32_t interval = 0;
    std::array<uint8_t, kEntries * kEntrySize> left{};   // kind 1
    std::array<uint8_t, kEntries * kEntrySize> right{};  // kind 2
};

// Stores the interval and fills both tables: stops at interval, 2 x interval,
// ... while they lie in 1 to 32766, then end entries (kind 1, 32767).
void SetDefaultTabStops(DefaultTabStops& tabs, uint32_t interval);

}  // namespace mw
