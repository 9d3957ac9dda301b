/*
 * Decodes the host's style records into table entries, settles which built-in Word style each
 * stands for, and writes them as the styles part. BuildStyleEntries comes first and links entries
 * to built-in rows; AssignStyleNames then settles names and ids in entry order, renaming the loser
 * of a clash; WriteStylesPart runs that pass itself before it adds elements. The passes share the
 * table's holder, which gives the entry that owns a built-in row, and its map, which turns host
 * style numbers into entry numbers. Style numbers are 1-based, and 0 means none.
 */
#include "export/parts/styles_export.h"

#include <algorithm>

#include "common/error.h"
#include "host/le_bytes.h"
#include "xml/builtin_styles.h"

namespace mw {

namespace {

// Row numbers in the built-in style table. They must stay in step with that table, since the TOC
// flags are derived from them.
constexpr int32_t kRowTocFirst = 19, kRowTocLast = 27, kRowTocHeading = 266;
constexpr int32_t kBuiltinRows = int32_t(kBuiltinStyleCount);

uint32_t TocFlagsOfRow(int32_t row) {
    if (row >= kRowTocFirst && row <= kRowTocLast) return kStyleTocRow;
    if (row == kRowTocHeading) return kStyleTocHeading;
    return 0;
}

// The range test comes before the cast, because -1 (not a TOC name) would otherwise become a huge
// unsigned level. Level 0 has no row either.
int32_t TocRow(int32_t level) {
    if (level < 1 || level > 11) return -1;
    return int32_t(TocLevelStyleIndex(uint32_t(level)));
}

// Kinds share their numbering with the host record types, which is why AssignStyleNames can
// compare the two directly.
uint32_t RowKind(int32_t row) {
    return uint32_t(BuiltinStyle(BuiltinStyleIndex(row)).kind);
}

// The three lookups below return a row number, or -1 for no match; an empty text counts as no
// match and is not looked up.
int32_t ByName(std::u16string_view s) {
    return s.empty() ? -1 : int32_t(FindBuiltinStyleByName(s.data(), s.size()));
}
int32_t ById(std::u16string_view s) {
    return s.empty() ? -1 : int32_t(FindBuiltinStyleById(s.data(), s.size()));
}
int32_t ByUiName(std::u16string_view s) {
    return s.empty() ? -1 : int32_t(FindBuiltinStyleByUiName(s.data(), s.size()));
}

int32_t TocLevelOf(std::u16string_view s) {
    return s.empty() ? -1 : FindTocStyleLevel(s.data(), s.size());
}

}  // namespace

// The pointer goes into a vector, so it holds only until the entries are rebuilt. Number 0 and
// numbers past the end give null.
ExportStyleEntry* ExportStyleTable::Entry(uint32_t number) {
    return number >= 1 && number <= entries.size() ? &entries[number - 1] : nullptr;
}
const ExportStyleEntry* ExportStyleTable::Entry(uint32_t number) const {
    return number >= 1 && number <= entries.size() ? &entries[number - 1] : nullptr;
}
// Works by address: the entry must be an element of this table, not a copy. The fourth element
// gives 4; null or a foreign pointer gives 0.
uint32_t ExportStyleTable::NumberOf(const ExportStyleEntry* entry) const {
    if (!entry || entries.empty() || entry < entries.data() || entry >= entries.data() + Count())
        return 0;
    return uint32_t(entry - entries.data()) + 1;
}
// Aliased entries are passed over because they are not written; a reference to one would point at
// a style missing from the part.
uint32_t ExportStyleTable::FindById(uint32_t idIndex) const {
    if (idIndex == 0) return 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].idIndex == idIndex && entries[i].alias == 0) return uint32_t(i + 1);
    }
    return 0;
}

uint32_t ExportStyleTable::FindByName(uint32_t nameIndex) const {
    if (nameIndex == 0) return 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].nameIndex == nameIndex && entries[i].alias == 0) return uint32_t(i + 1);
    }
    return 0;
}

// Index 0 or one past the text table gives an empty view. Take a copy before adding more texts, as
// MakeUnique does.
std::u16string_view ExportStyleTable::NameText(const ExportStyleEntry& e) const {
    return e.nameIndex && e.nameIndex <= names.Count() ? std::u16string_view(names.At(e.nameIndex))
                                                       : std::u16string_view();
}
std::u16string_view ExportStyleTable::IdText(const ExportStyleEntry& e) const {
    return e.idIndex && e.idIndex <= ids.Count() ? std::u16string_view(ids.At(e.idIndex))
                                                 : std::u16string_view();
}

// Rebuilds the table from count records and returns the position after the last one. A record that
// cannot be decoded ends the export with an error. With a count of 0 the table stays empty and the
// cursor is returned unchanged.
const uint8_t* BuildStyleEntries(ExportStyleTable& table, const uint8_t* cursor,
                                 const uint8_t* limit, uint32_t count) {
    table.entries.clear();
    table.map.clear();
    table.names.Clear();
    table.ids.Clear();
    table.normal = 1;
    table.tocNormal = 0;
    if (count == 0) return cursor;
    table.entries.reserve(count);
    table.holder.assign(kBuiltinStyleCount, 0);
    std::vector<uint32_t>& holder = table.holder;
    // Two candidates for the normal style are tracked: flagNormal, found through the record's
    // built-in index 0, and namedNormal, the first found through its name.
    uint32_t firstLevel9 = 0, firstLevel10 = 0, flagNormal = 0, namedNormal = 0;
    bool conflict = false;
    for (uint32_t n = 1; n <= count; ++n) {
        ExportStyleEntry e;
        if (!HostStyleRecord::DecodeFrom(cursor, limit, &e.record)) ThrowError(kErrGeneral);
        cursor += e.record.size;
        e.outline = e.record.Outline();
        const std::u16string name = e.record.Name();
        e.tocLevel = TocLevelOf(name);
        if (e.tocLevel == 0) table.tocNormal = n;
        // Level 10 gets no row here; the first such style is folded into level 9 after the loop,
        // once it is known whether a level 9 style exists.
        const int32_t tocRow = e.tocLevel == 10 ? -1 : TocRow(e.tocLevel);
        if (tocRow >= 0) {
            // The last style of a TOC level wins the row. If entries 4 and 7 are both level 2,
            // entry 4 loses its link and 7 becomes the holder.
            if (uint32_t other = holder[size_t(tocRow)]) {
                table.entries[other - 1].builtin = -1;
                table.entries[other - 1].flags = 0;
            }
            e.builtin = tocRow;
            e.flags = TocFlagsOfRow(tocRow);
            holder[size_t(tocRow)] = n;
            if (e.tocLevel == 9 && !firstLevel9) firstLevel9 = n;
        }
        if (e.tocLevel == 10 && !firstLevel10) firstLevel10 = n;
        // Name and id start as the same index into the names table; AssignStyleNames depends on
        // this when it copies that table to the ids.
        e.nameIndex = e.idIndex = table.names.Add(name);

        int32_t b = -1;
        // Name matching for the normal style stops once a flagged one is found; later records look
        // up their name only if their built-in index is examined.
        if (!flagNormal) {
            b = e.tocLevel < 0 ? ByName(name) : -1;
            if (b < 0) b = ByUiName(name);
            if (b == 0 && !namedNormal) namedNormal = n;
        }
        const uint16_t h = e.record.BuiltinIndex();
        // The record's built-in index is used only when one of the low two flag bits is set and it
        // lies inside the table. After the first conflict the indexes of the remaining records are
        // ignored, while links already made stay.
        if (!conflict && (e.record.Flags() & 0x3) && h < kBuiltinStyleCount) {
            if (b < 0 && flagNormal) {
                b = e.tocLevel < 0 ? ByName(name) : -1;
                if (b < 0) b = ByUiName(name);
            }
            const uint32_t slot = holder[h];
            // The slot already equals n when the TOC step above has just given this entry the same
            // row; that is not a clash.
            if (slot == 0 || slot == n) {
                holder[h] = n;
                // The name points to one row and the index to another, for example row 1 against
                // 2, so the indexes are no longer relied on.
                if (b >= 0 && b != int32_t(h)) {
                    conflict = true;
                } else if (b == int32_t(h) && RowKind(b) != 1 && RowKind(b) != 2) {
                    if (h == 0) conflict = true;
                } else if (h == 0) {
                    // Index 0 marks the normal style if the name matches no built-in row or
                    // matches one of kind 1.
                    if (b < 0 || RowKind(b) == 1)
                        flagNormal = n;
                    else
                        conflict = true;
                } else {
                    e.builtin = int32_t(h);
                    e.flags = TocFlagsOfRow(int32_t(h));
                }
            } else {
                // The row belongs to an earlier entry. If only this entry has a TOC name, the
                // earlier one loses its link without a conflict; any other pair counts as a
                // conflict.
                ExportStyleEntry& other = table.entries[slot - 1];
                const bool mine = e.tocLevel >= 1, theirs = other.tocLevel >= 1;
                if (mine && !theirs) {
                    other.builtin = -1;
                    other.flags = 0;
                } else {
                    conflict = true;
                }
            }
        }
        // The entry is added last, so during the tests above entries holds only the numbers below
        // n.
        table.entries.push_back(std::move(e));
    }
    // Order of preference: flagged, then named, then simply entry 1. In the last case the entry is
    // not linked to row 0.
    table.normal = flagNormal ? flagNormal : (namedNormal ? namedNormal : 1);
    if (flagNormal || namedNormal) {
        ExportStyleEntry& normal = table.entries[table.normal - 1];
        normal.builtin = 0;
        normal.flags = 0;
        holder[0] = table.normal;
    }
    // Starts as the identity, with one slot more than there are styles so that host numbers index
    // it directly and 0 stays 0.
    table.map.resize(size_t(count) + 1);
    for (uint32_t i = 0; i <= count; ++i) table.map[i] = i;
    // With level 9 at entry 12 and level 10 at 13, map[13] becomes 12 and 13 is not written. With
    // no level 9 style, the level 10 style becomes one, and ClassifyBuiltinStyle finds its row
    // through tocLevel. Only the first level 10 style is treated so.
    if (firstLevel10) {
        ExportStyleEntry& e = table.entries[firstLevel10 - 1];
        if (firstLevel9) {
            e.alias = firstLevel9;
            table.map[firstLevel10] = firstLevel9;
        } else {
            e.outline = 9;
            e.tocLevel = 9;
            e.nameIndex = e.idIndex = table.names.Add(u"TOC_Level9");
        }
    }
    return cursor;
}

namespace {

// Entries using each name and id index, for the "another entry already has
// it" tests of the naming pass.
class HolderIndex {
  public:
    // Index 0 stands for no text: moving from 0 registers an entry for the first time, and moving
    // to 0 only removes it.
    void Move(uint32_t entry, uint32_t from, uint32_t to) {
        if (from == to) return;
        if (from < holders_.size()) {
            auto& v = holders_[from];
            v.erase(std::remove(v.begin(), v.end(), entry), v.end());
        }
        if (to == 0) return;
        if (to >= holders_.size()) holders_.resize(size_t(to) + 1);
        holders_[to].push_back(entry);
    }
    // An entry other than `self` using index i whose name is settled
    // (`settled` null: any), 0 none.
    uint32_t Other(uint32_t i, uint32_t self, const std::vector<bool>* settled = nullptr) const {
        if (i >= holders_.size()) return 0;
        for (uint32_t e : holders_[i])
            if (e != self && (!settled || (*settled)[e])) return e;
        return 0;
    }

  private:
    std::vector<std::vector<uint32_t>> holders_;
};

// Working state of the naming pass. The two indexes must mirror the entries' nameIndex and
// idIndex, so change those through SetName only; writing them directly would make the clash tests
// miss or invent users.
struct Naming {
    ExportStyleTable& table;
    HolderIndex names, ids;
    std::vector<uint32_t>& holder;  // built-in row -> entry
    std::vector<bool> settled;      // by entry number: its name is final

    void SetName(uint32_t n, uint32_t nameIndex, uint32_t idIndex) {
        ExportStyleEntry& e = table.entries[n - 1];
        names.Move(n, e.nameIndex, nameIndex);
        ids.Move(n, e.idIndex, idIndex);
        e.nameIndex = nameIndex;
        e.idIndex = idIndex;
    }

    // Tries the present name and id, then both with the same number appended, until neither is a
    // built-in text nor used by another settled entry. If "Title" is built in, "Title1" is tried
    // next, then "Title2". The entry then gives up its built-in row.
    void MakeUnique(uint32_t n) {
        ExportStyleEntry& e = table.entries[n - 1];
        const std::u16string name(table.NameText(e)), id(table.IdText(e));
        for (uint32_t k = 1;; ++k) {
            std::u16string tryName = name, tryId = id;
            if (k > 1) {
                const std::string digits = std::to_string(k - 1);
                for (char c : digits) {
                    tryName.push_back(char16_t(c));
                    tryId.push_back(char16_t(c));
                }
            }
            const uint32_t ni = table.names.Add(tryName), ii = table.ids.Add(tryId);
            // Unsettled entries are ignored: they get their own turn later, and then see this name
            // as taken.
            const bool free = names.Other(ni, n, &settled) == 0 && ids.Other(ii, n, &settled) == 0;
            if (free && ByName(tryName) < 0 && ById(tryId) < 0) {
                SetName(n, ni, ii);
                break;
            }
        }
        // The row is released only if this entry holds it, so that another holder is not wiped
        // out.
        if (e.builtin >= 0 && e.builtin < kBuiltinRows && holder[size_t(e.builtin)] == n)
            holder[size_t(e.builtin)] = 0;
        e.builtin = -1;
        e.flags = 0;
        e.claim = 0;
    }

    int32_t Classify(uint32_t n, int32_t* row) const {
        return ClassifyBuiltinStyle(table, table.entries[n - 1], row);
    }
};

}  // namespace

// Returns how strong the entry's tie to a built-in row is: 5 TOC level, 4 linked row, 3 name, 2
// id, 1 interface name, 0 none. AssignStyleNames compares these ranks to settle clashes, so their
// order matters.
int32_t ClassifyBuiltinStyle(const ExportStyleTable& table, const ExportStyleEntry& e,
                             int32_t* row) {
    *row = -1;
    const int32_t toc = TocRow(e.tocLevel);
    if (toc >= 0) {
        *row = toc;
        return 5;
    }
    if (e.builtin >= 0 && e.builtin < kBuiltinRows) {
        const uint32_t self = table.NumberOf(&e);
        const uint32_t other =
            size_t(e.builtin) < table.holder.size() ? table.holder[size_t(e.builtin)] : 0;
        // The link counts unless a different entry holds the row with a claim of 4 or more; then
        // the weaker text matches below are tried.
        if (!other || other == self || table.entries[other - 1].claim < 4) {
            *row = e.builtin;
            return 4;
        }
    }
    if (int32_t b = ByName(table.NameText(e)); b >= 0) {
        *row = b;
        return 3;
    }
    if (int32_t b = ById(table.IdText(e)); b >= 0) {
        *row = b;
        return 2;
    }
    if (int32_t b = ByUiName(table.NameText(e)); b >= 0) {
        *row = b;
        return 1;
    }
    return 0;
}

// Rows 1 to 9 are tied to an outline level: row 2 needs outline 2, while row 9 takes 9 and above.
// Other rows have no such condition and pass.
bool HeadingLevelMatches(const ExportStyleEntry& e, int32_t row) {
    if (row < 1 || row > 9) return true;
    const int32_t level = std::min<int32_t>(e.outline, 9);
    return row == 9 ? level >= 9 : level == row;
}

// Treats all names in the table as final. The entry must be an element of the table, since its
// number is used as an index, and the ids must already be filled by AssignStyleNames.
void MakeStyleNameUnique(ExportStyleTable& table, ExportStyleEntry& e) {
    table.holder.resize(kBuiltinStyleCount);
    Naming naming{table, {}, {}, table.holder, std::vector<bool>(table.Count() + 1, true)};
    for (uint32_t i = 1; i <= table.Count(); ++i) {
        naming.names.Move(i, 0, table.entries[i - 1].nameIndex);
        naming.ids.Move(i, 0, table.entries[i - 1].idIndex);
    }
    naming.MakeUnique(table.NumberOf(&e));
}

// Gives the entries their final names and ids, taking them in order. Run it once after
// BuildStyleEntries: it replaces the ids with a copy of the names, which fits only while idIndex
// still refers to the names table.
void AssignStyleNames(ExportStyleTable& table) {
    table.ids = table.names;
    table.holder.resize(kBuiltinStyleCount);
    Naming naming{table, {}, {}, table.holder, std::vector<bool>(table.Count() + 1, false)};
    // The loop skips the normal style, so its name is marked final beforehand and other entries
    // have to avoid it.
    if (table.normal <= table.Count()) naming.settled[table.normal] = true;
    for (uint32_t i = 1; i <= table.Count(); ++i) {
        const ExportStyleEntry& e = table.entries[i - 1];
        naming.names.Move(i, 0, e.nameIndex);
        naming.ids.Move(i, 0, e.idIndex);
    }
    for (uint32_t n = 1; n <= table.Count(); ++n) {
        ExportStyleEntry& e = table.entries[n - 1];
        if (n == table.normal || e.alias) continue;
        naming.settled[n] = true;
        int32_t b = -1;
        const int32_t k = naming.Classify(n, &b);
        // A style that matches nothing, or a heading whose outline level disagrees with its row,
        // becomes a custom style under a name that is not built in.
        if (k == 0 || !HeadingLevelMatches(e, b)) {
            naming.MakeUnique(n);
            continue;
        }
        const BuiltinStyleRow& row = BuiltinStyle(BuiltinStyleIndex(b));
        if (!row.styleId || !*row.styleId) {
            naming.MakeUnique(n);
            continue;
        }
        const uint32_t rowName = table.names.Add(row.name);
        const uint32_t rowId = table.ids.Add(row.styleId);
        const uint16_t type = e.record.Type();
        // A style can take a row only if it is a paragraph or character style and of the same kind
        // as the row.
        bool lose = (type != hoststyle::kTypeParagraph && type != hoststyle::kTypeCharacter) ||
                    RowKind(b) != type;
        if (!lose) {
            // The present holder keeps the row on a tie: a name match (3) loses to a linked holder
            // (4) or another 3, but has a holder of rank 2 renamed. A settled holder is judged by
            // the claim it won with, an unsettled one by classifying it now.
            if (uint32_t f = naming.holder[size_t(b)]; f && f != n) {
                int32_t fb = -1;
                const int32_t kf =
                    naming.settled[f] ? table.entries[f - 1].claim : naming.Classify(f, &fb);
                if (kf >= k)
                    lose = true;
                else
                    naming.MakeUnique(f);
            }
        }
        bool decided = false;
        if (!lose) {
            // Here a tie goes to the current entry: rank 3 against 3 renames the other. A stronger
            // user of the id makes this entry lose only if its rank is 2 or 3.
            if (uint32_t g = naming.ids.Other(rowId, n)) {
                int32_t gb = -1;
                const int32_t kg = naming.Classify(g, &gb);
                if (kg > k) {
                    if (kg < 4) lose = true;
                } else {
                    naming.MakeUnique(g);
                }
            }
        }
        if (!lose) {
            if (uint32_t h = naming.names.Other(rowName, n)) {
                int32_t hb = -1;
                const int32_t kh = naming.Classify(h, &hb);
                if (kh > k) {
                    if (kh < 4)
                        lose = true;
                    else
                        decided = true;
                } else {
                    naming.MakeUnique(h);
                }
            }
        }
        (void)decided;
        // Set even for a loser: MakeUnique builds on the row's name and id, and as those are built
        // in it has to append a number.
        naming.SetName(n, rowName, rowId);
        e.claim = k;
        if (lose) {
            naming.MakeUnique(n);
        } else {
            e.builtin = b;
            e.flags = TocFlagsOfRow(b);
            naming.holder[size_t(b)] = n;
        }
    }
}

}  // namespace mw

// ---- The styles part (members of CExporter).

#include "export/export_dom.h"
#include "export/exporter.h"
#include "export/property_writers.h"
#include "xml/zel_dom_tree.h"

namespace mw {

// Creates the table on first use. The const readers below do not create it and return null, 0 or
// an empty text while there is none.
ExportStyleTable& CExporter::Styles() {
    ExportContext& r = context;
    if (!r.styleTable) r.styleTable = std::make_shared<ExportStyleTable>();
    return *r.styleTable;
}

const uint8_t* CExporter::BuildStyleTable(const uint8_t* cursor, const uint8_t* limit,
                                          uint32_t count) {
    ExportStyleTable& table = Styles();
    const uint8_t* end = BuildStyleEntries(table, cursor, limit, count);
    // The entries are new: nothing resolved from the old ones holds.
    runBase = RunBaseCache{};
    paragraphBase = ParagraphBaseCache{};
    ExportContext& r = context;
    // The context keeps its own copy of the map and the default number, so both must be refreshed
    // with the table. An empty table gives default 0, although table.normal is 1.
    r.styleMap = table.map;
    r.defaultStyle = table.entries.empty() ? 0 : table.normal;
    return end;
}

ExportStyleEntry* CExporter::DefaultParagraphStyle() const {
    const ExportContext& r = context;
    return r.styleTable ? r.styleTable->Entry(r.styleTable->normal) : nullptr;
}

ExportStyleEntry* CExporter::StyleEntry(uint32_t number) const {
    const ExportContext& r = context;
    return r.styleTable ? r.styleTable->Entry(number) : nullptr;
}

uint32_t CExporter::StyleKind(const ExportStyleEntry* entry) const {
    return entry && entry->record.bytes ? entry->record.Type() : 0;
}

uint32_t CExporter::FindStyleById(uint32_t idIndex) const {
    const ExportContext& r = context;
    return r.styleTable ? r.styleTable->FindById(idIndex) : 0;
}

uint32_t CExporter::FindStyleByName(uint32_t nameIndex) const {
    const ExportContext& r = context;
    return r.styleTable ? r.styleTable->FindByName(nameIndex) : 0;
}

std::u16string_view CExporter::StyleIdText(const ExportStyleEntry* entry) const {
    const ExportContext& r = context;
    return entry && r.styleTable ? r.styleTable->IdText(*entry) : std::u16string_view();
}

// Writes nothing if there are no styles. Names are settled before any element is made, because
// basedOn and next may refer to a style further down whose id must already be final.
void CExporter::WriteStylesPart() {
    ExportStyleTable& table = Styles();
    if (table.entries.empty()) return;
    AssignStyleNames(table);
    CZelDomTree* tree = CreateXmlPart(u"/word/styles.xml", ContentTypeId::kWmlStyles, nullptr);
    if (!tree) return;
    using EC = ElementCode;
    CZelDomTree::AddRootElement(tree, EC::styles, u"w", kWordNamespace, {}, nullptr);
    // Sizes are in half-points, so 24 means 12 point.
    DomNode* defaults = AddW(AddW(AddW(tree, EC::docDefaults), EC::rPrDefault), EC::rPr);
    SetAttr(AddW(defaults, EC::rFonts), u"w:ascii", u"Arial");
    SetAttrUInt(AddW(defaults, EC::sz), u"w:val", 24);

    // The property writers work on the exporter's current paragraph, so it serves as scratch space
    // for the styles and is put back after the loop.
    const ParagraphState savedParagraph = paragraph;
    for (uint32_t n = 1; n <= table.Count(); ++n) {
        ExportStyleEntry& e = table.entries[n - 1];
        if (e.alias) continue;
        HostCharFormat charFormat;
        e.record.CharFormat(charFormat);
        if (!charFormat.WideFaceName().empty() || charFormat.bytes[HostCharFormat::kFaceName] != 0)
            e.fontEntry = RegisterFontByFormat(charFormat, false);
        const uint16_t type = e.record.Type();
        if (type != hoststyle::kTypeParagraph && type != hoststyle::kTypeCharacter)
            ThrowError(kErrGeneral);
        // The children of a style form a schema sequence: name, basedOn, next, qFormat, pPr, rPr.
        // The calls below keep that order.
        DomNode* style = AddW(tree, EC::style);
        CZelDomTree::WriteFinishedChildren(tree, EC::style);  // the styles before are final
        SetAttr(style, u"w:type", type == hoststyle::kTypeParagraph ? u"paragraph" : u"character");
        SetAttr(style, u"w:styleId", table.IdText(e));
        AddWVal(style, EC::name, table.NameText(e));

        // The base style.
        auto mapped = [&](int32_t number) -> uint32_t {
            // The map has a slot for 0 plus one per style, so 0, negative and too large numbers
            // all give 0.
            if (number <= 0 || uint32_t(number) >= table.map.size()) return 0;
            return table.map[size_t(number)];
        };
        uint32_t baseNumber = mapped(e.record.BasedOn());
        // A missing or invalid base falls back to the normal style. The next test may drop it
        // again: "Normal" itself, a style based on itself and a base of another type get no base,
        // so a character style does not inherit from a paragraph style.
        if (!table.Entry(baseNumber)) baseNumber = table.normal;
        ExportStyleEntry* base = table.Entry(baseNumber);
        if (table.IdText(e) == u"Normal" || base == &e || (base && base->record.Type() != type))
            base = nullptr;
        if (base && table.IdText(*base) != table.IdText(e))
            AddWVal(style, EC::basedOn, table.IdText(*base));

        if (type == hoststyle::kTypeParagraph) {
            const uint16_t next = e.record.Next();
            // A next number of 0 means the style follows itself; one past the table leads to the
            // normal style.
            uint32_t nextNumber = next == 0 ? n : mapped(next);
            if (next > table.Count() || !table.Entry(nextNumber)) nextNumber = table.normal;
            if (const ExportStyleEntry* ne = table.Entry(nextNumber))
                AddWVal(style, EC::next, table.IdText(*ne));
            AddW(style, EC::qFormat);
            // A reference, so the decoded format stays in the entry after this loop has moved on.
            HostParaFormat& f = e.paraFormat;
            e.record.ParaFormat(f, e.outline);
            TerminateTabStops(f);
            uint16_t fl = hostfmt::Ld16(&f.bytes[HostParaFormat::kFlags]);
            fl &= uint16_t(~(0x0004 | 0x0800 | 0x1000 | 0x2000));
            if (fl & kParaWidowControl) fl |= kParaWidowControl;
            hostfmt::St16(&f.bytes[HostParaFormat::kFlags], fl);
            // A fresh state keeps borders, colours and list data of the previous style out of this
            // one.
            paragraph = ParagraphState();
            paragraph.format = f;
            paragraph.working = f;
            paragraph.borderColour = paragraph.shadingColour = 0xFF000000;
            // Without flag 0x0200 both colours stay 0xFF000000. With it, only values below
            // 0x1000000 are taken: 0x00FF8000 is kept, 0x05000000 becomes 0xFF000000.
            if (hostfmt::Ld16(&f.bytes[HostParaFormat::kBorderFlags]) & 0x0200) {
                auto keep = [](uint32_t c) { return c < 0x1000000 ? c : 0xFF000000; };
                paragraph.borderColour =
                    keep(hostfmt::Ld32(&f.bytes[HostParaFormat::kBorderColour]));
                paragraph.shadingColour =
                    keep(hostfmt::Ld32(&f.bytes[HostParaFormat::kShadingColour]));
            }
            // Copied to the entry because the current paragraph is overwritten by the next
            // paragraph style.
            e.borderColour = paragraph.borderColour;
            e.shadingColour = paragraph.shadingColour;
            const uint16_t listKind = hostfmt::Ld16(&f.bytes[HostParaFormat::kListBlock]);
            // Kind 2 is a bullet and 3 to 7 are numbered. The label takes the style's own
            // character format, and paragraph.style is set just for the registration call. This
            // comes before the paragraph properties are written.
            if (listKind >= 2 && listKind <= 7) {
                listLabel = ListLabelFormat();
                listLabel.format = charFormat;
                listLabel.fontEntry = e.fontEntry;
                listLabel.textColour = e.record.Colour();
                listLabel.shading = e.record.Shading();
                listLabel.valid = true;
                paragraph.style = &e;
                RegisterStyleList(n);
                paragraph.style = nullptr;
            }
            WriteParagraphProperties(AddW(style, EC::pPr), base);
        } else {
            AddW(style, EC::qFormat);
        }
        // A character style skips the reset above, so the paragraph may still be the one from
        // before the loop; its style must not affect the run properties.
        paragraph.style = nullptr;
        WriteRunProperties(AddW(style, EC::rPr), &charFormat, &e, base);
    }
    paragraph = savedParagraph;
    CZelDomTree::Finish(tree);
}

}  // namespace mw
