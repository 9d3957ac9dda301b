// The host's style records as the export reads them, and the exporter's style
// table: one ExportStyleEntry per host style with the built-in style it
// claims, its unique w:name and w:styleId, its list and its font.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/string_table.h"
#include "host/host_records.h"
#include "host/host_style_record.h"

namespace mw {

// One exported style (entries are numbered from 1 in host order).
struct ExportStyleEntry {
    HostStyleRecord record;
    HostParaFormat paraFormat;  // filled when the style is written
    int32_t tocLevel = -1;      // 0 "[Normal]", 1..10 "TOC_LevelN", 11 "TOC_Title"
    int32_t builtin = -1;       // built-in style row, -1 none
    uint32_t alias = 0;         // entry this one stands for (not written), 0 none
    uint32_t nameIndex = 0;     // into the style-name table
    uint32_t idIndex = 0;       // into the style-id table
    int32_t claim = 0;          // claim kind 0..5
    uint32_t flags = 0;         // kStyleTocRow or kStyleTocHeading
    uint32_t listInstance = 0;
    uint32_t listLevel = 0;
    uint32_t fontEntry = 0;
    uint32_t borderColour = 0xFF000000;
    uint32_t shadingColour = 0xFF000000;
    uint8_t outline = 0;  // outline level (the record's, 9 for a promoted TOC_Level10)
};

inline constexpr uint32_t kStyleTocRow = 1;      // built-in rows 19..27 (TOC 1..9)
inline constexpr uint32_t kStyleTocHeading = 2;  // built-in row 266 (TOC Heading)

// The style table of the root exporter, shared by its child exporters.
struct ExportStyleTable {
    std::vector<ExportStyleEntry> entries;
    std::vector<uint32_t> map;  // host style number 0..count to entry number
    uint32_t normal = 1;        // entry number of the Normal style
    uint32_t tocNormal = 0;     // entry of "[Normal]", 0 none
    CStringTable names;
    CStringTable ids;
    std::vector<uint32_t> holder;  // built-in row -> entry that holds it, 0 none

    uint32_t Count() const { return uint32_t(entries.size()); }
    // The entry of a 1-based number, null when out of range.
    ExportStyleEntry* Entry(uint32_t number);
    const ExportStyleEntry* Entry(uint32_t number) const;
    uint32_t NumberOf(const ExportStyleEntry* entry) const;
    // The 1-based number of the first entry that is no alias and has this
    // style-id (or style-name) table index; 0 when none or for index 0.
    uint32_t FindById(uint32_t idIndex) const;
    uint32_t FindByName(uint32_t nameIndex) const;
    // The entry's name and id texts (empty for an index of 0).
    std::u16string_view NameText(const ExportStyleEntry& e) const;
    std::u16string_view IdText(const ExportStyleEntry& e) const;
};

// Builds the entries from `count` host style records at [cursor, limit) (the
// first part of the styles export: TOC levels, host built-in claims, the
// Normal style); returns the position behind the last record. A record that
// does not fit or does not hold its name fails with 9.
const uint8_t* BuildStyleEntries(ExportStyleTable& table, const uint8_t* cursor,
                                 const uint8_t* limit, uint32_t count);

// Gives every entry its unique w:name and w:styleId: the built-in name and id
// for the entries that win their claims, a numbered unique name for the rest.
void AssignStyleNames(ExportStyleTable& table);

// The claim kind (0..5) of an entry and the built-in row it claims.
int32_t ClassifyBuiltinStyle(const ExportStyleTable& table, const ExportStyleEntry& e,
                             int32_t* row);

// False when row is a heading row 1..9 whose number differs from the style's
// outline level (at most 9; for row 9 any level of 9 or more matches).
bool HeadingLevelMatches(const ExportStyleEntry& e, int32_t row);

// Makes the entry's name and id unique in their tables (numbering both with
// the same counter while either is taken or built in); the entry then claims
// nothing.
void MakeStyleNameUnique(ExportStyleTable& table, ExportStyleEntry& e);

}  // namespace mw
