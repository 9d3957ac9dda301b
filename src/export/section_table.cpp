// The document data record and the section table on export: page defaults,
// title, location and hyperlink base, styles and strings, and one
// ExportSection per section entry of the main story with its header and
// footer slots completed so that the package shows what the host showed.
#include <algorithm>

#include "common/error.h"
#include "common/uri.h"
#include "export/exporter.h"
#include "host/host_attribute_list.h"
#include "host/le_bytes.h"
#include "host/tblock.h"

namespace mw {

namespace {

using hostfmt::Ld16;
using hostfmt::Ld32;

// Export slot i takes host slot kHostSlotOf[i].
constexpr uint32_t kHostSlotOf[6] = {4, 0, 5, 2, 1, 3};

// Reads little-endian UTF-16 up to the first zero unit or the end of the view. An odd last byte is
// ignored: 5 bytes yield at most two units.
std::u16string ViewText(const uint8_t* p, uint32_t bytes) {
    std::u16string text;
    for (uint32_t i = 0; i + 1 < bytes; i += 2) {
        const char16_t c = char16_t(Ld16(p + i));
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}

}  // namespace

// Drive and UNC paths, plain or inside a file URI, come back with backslashes. Other recognised
// locations are returned unchanged, and an unrecognised one gives an empty string, which the
// caller takes as no hyperlink base.
std::u16string LocationToHyperlinkBase(std::u16string_view location) {
    // Recognition follows the folder-location parse; the path of a file URI
    // is taken from the plain parse, which keeps the text as it names it.
    std::u16string probe(location);
    UriParts parts{};
    const uint32_t folderMode = kUriBaseMode | kUriFolder;
    ParseUri(probe, &parts, &folderMode);
    if (parts.kind == kUriUnrecognised) return {};
    std::u16string text(location);
    if (parts.kind == kUriWithScheme && (parts.flags & kUriFlagFile) != 0) {
        if (parts.fileForm != kFileFormDrive && parts.fileForm != kFileFormUnc) return text;
        std::u16string normalised(location);
        // This parse overwrites the parts of the first one. Its offsets belong to the string
        // passed here, so the path must be cut from that string and not from the location.
        ParseUri(normalised, &parts, nullptr);
        // The check against the end also keeps the unsigned subtraction below from wrapping
        // around.
        if (parts.pathStart == 0 || parts.pathStart > parts.mainEnd) return text;
        text = normalised.substr(parts.pathStart, parts.mainEnd - parts.pathStart);
        PercentDecode(text);
    } else if (parts.kind != kUriDrivePath && parts.kind != kUriUncPath) {
        return text;
    }
    // This runs after percent decoding, so slashes that come out of the decoding are turned as
    // well.
    std::replace(text.begin(), text.end(), u'/', u'\\');
    return text;
}

// Values the exporter already holds win, then those of the document record, then the defaults at
// the end. Zero marks a page size as not set and a negative number does so for a margin. It must
// run before ReadSections, which falls back on this page size and these margins and reads the
// section records stored here.
void CExporter::ReadDocumentHeader() {
    const DocDataView& view = hostView.docDataView;
    if (hostView.docData != nullptr && view.header != nullptr) {
        docData = hostView.docData;
        docDataSize = hostView.docDataSize;
        // A record shorter than 48 bytes fills only the front of the header copy; the remaining
        // bytes keep their earlier content.
        const uint32_t copy = std::min<uint32_t>(48, docDataSize);
        std::copy(docData, docData + copy, docHeader.begin());
        docHeaderSize = Ld16(docData);
        const uint8_t* h = docData;
        if (pageWidth == 0) pageWidth = Ld32(h + 4);
        if (pageHeight == 0) pageHeight = Ld32(h + 8);
        for (int i = 0; i < 4; ++i) {
            if (margins[i] < 0) margins[i] = hostfmt::LdI16(h + 12 + 2 * i);
        }
        if (view.blobCount != 0 && view.blob != nullptr) {
            BuildStyleTable(view.blob, view.blob + view.blobBytes, view.blobCount);
        }
        std::vector<std::u16string> strings;
        LoadRecordStringList(view, strings);
        for (const auto& s : strings) documentStrings.Add(s);
        if (!(infoBits & 0x40) && view.secondString != nullptr) {
            const uint32_t chars = view.secondLength / 2;
            std::u16string text = ViewText(view.secondString, view.secondLength);
            // The second string becomes the title only when a zero unit ends it inside its stated
            // length. With 10 bytes, 5 units, a text of 4 is taken and one of 5 without a
            // terminator is not. Bit 0x40 records that a title is set, so an earlier one is kept.
            if (chars > 1 && text.size() < chars) {
                title = std::move(text);
                infoBits |= 0x40;
            }
        }
        if (location.empty() && view.firstString != nullptr && view.firstLength >= 2) {
            location = ViewText(view.firstString, view.firstLength);
        }
    }
    if (!location.empty()) {
        hyperlinkBase = LocationToHyperlinkBase(location);
        if (!hyperlinkBase.empty()) infoBits |= 0x80;
    }
    hostSections = hostView.sections;
    hostSectionCount = uint32_t(hostSections.size());
    // Sizes are in twentieths of a point: 12240 by 15840 is 8.5 by 11 inches. Margins run left,
    // top, right, bottom, with 1800 for the sides and 1440 for top and bottom.
    if (pageWidth == 0) pageWidth = 12240;
    if (pageHeight == 0) pageHeight = 15840;
    if (margins[0] < 0) margins[0] = 1800;
    if (margins[2] < 0) margins[2] = 1800;
    if (margins[1] < 0) margins[1] = 1440;
    if (margins[3] < 0) margins[3] = 1440;
    // Margins that leave no room are both dropped: a page 3000 wide with 1800 on each side gives
    // -600, so both become 0. The 64-bit type keeps the difference signed.
    if (int64_t(pageWidth) - margins[0] - margins[2] < 1) margins[0] = margins[2] = 0;
    if (int64_t(pageHeight) - margins[1] - margins[3] < 1) margins[1] = margins[3] = 0;
}

namespace {

// A slot has three states: null means nothing given, the shared empty story means deliberately
// blank, and anything else is real content. The placeholder is recognised by its address, not by
// its content.
bool IsRealSlot(const ExportSlot& slot, const TBlock* empty) {
    return slot.block != nullptr && (empty == nullptr || slot.block != empty->bytes.Data());
}

// Attribute-record kind of a page-number field.
constexpr uint8_t kPageFieldKind = 3;

// The start value of the first page-number field of a header or footer
// story: the u16 value word of its first kind-3 attribute record. False when
// the story has none. Throws 1 for a story block that does not parse.
bool FindPageFieldStart(const ExportSlot& slot, uint16_t* start) {
    HostBufferReader story;
    story.Attach(slot.block, slot.block + slot.size, 0);
    const BlockSection& list = story.attributes;
    if (!list.present || list.data == nullptr) return false;
    const uint8_t* p = list.data;
    const uint8_t* const end = list.data + list.bytes;
    for (uint32_t i = 0; i < list.count; ++i) {
        // The head is checked before its length field is read. The record size is then summed in
        // 64 bits, so a very large length cannot wrap and pass the second check.
        if (end - p < ptrdiff_t(HostAttributeRecord::kHeadSize)) ThrowError(kErrInvalidInput);
        const uint64_t size =
            HostAttributeRecord::kHeadSize + uint64_t(Ld32(p + HostAttributeRecord::kLength));
        if (uint64_t(end - p) < size) ThrowError(kErrInvalidInput);
        if (hostfmt::Ld8(p + HostAttributeRecord::kKind) == kPageFieldKind) {
            *start = Ld16(p + HostAttributeRecord::kValue);
            return true;
        }
        p += size;
    }
    return false;
}

// Page-number restarts: the start of a numbering run of sections (the first
// section, or one that restarts numbering) is the start value of the first
// page-number field in the headers and footers of its sections; a value
// other than the run's start makes the run restart there.
void ResolvePageNumberStarts(std::vector<ExportSection>& sections, const TBlock* empty) {
    size_t owner = 0;
    for (size_t i = 0; i < sections.size(); ++i) {
        // The owner is the first section of the numbering run, and the result is stored there even
        // when the field is found in a later section of the run.
        if (sections[i].flags & ExportSection::kRestart) owner = i;
        ExportSection& o = sections[owner];
        // Once a field has been found for the run, its remaining sections are not searched.
        if (o.flags & ExportSection::kPageFieldLooked) continue;
        for (const ExportSlot& slot : sections[i].slot) {
            uint16_t start = 0;
            if (!IsRealSlot(slot, empty) || !FindPageFieldStart(slot, &start)) continue;
            // A field that agrees with the run's start adds no restart. If the start is 1 and the
            // field says 5, the owner restarts at 5.
            if (start != o.pageNumberStart) {
                o.pageNumberStart = start;
                o.flags |= ExportSection::kRestart;
            }
            o.flags |= ExportSection::kPageFieldLooked;
            break;
        }
    }
}

}  // namespace

// Works in passes whose order matters: build one entry per section piece, complete the slots,
// clear repeated blocks, then resolve page numbers. Each entry points into hostSections, so that
// vector must not be reallocated or replaced while the entries are in use.
void CExporter::ReadSections() {
    sections.clear();
    HostBufferList list;
    list.Init(hostView.firstBlock, hostView.blocksEnd, hostView.blockCount, 0);
    if (!emptyStory) emptyStory = MakeEmptyTBlock();
    const ExportSlot emptySlot{emptyStory->bytes.Data(), emptyStory->Size(), 0, 0};
    // The record of a story without section entries: nothing in it is
    // given, so that the document's page and margins and the default
    // distances apply.
    static const DecodedSection kDefaultSection = [] {
        DecodedSection d;
        for (uint32_t at :
             {HostSectionRecord::kHeaderDistance, HostSectionRecord::kHeaderDistance + 2,
              HostSectionRecord::kFooterDistance, HostSectionRecord::kFooterDistance + 2,
              HostSectionRecord::kLeft, HostSectionRecord::kTop, HostSectionRecord::kRight,
              HostSectionRecord::kBottom}) {
            // 0xFFFF reads back as -1, and the code below replaces negative margins and distances
            // with the fallbacks.
            hostfmt::St16(&d.record[at], 0xFFFF);
        }
        return d;
    }();
    uint32_t lastNumber = 0;
    bool sectionTaken = false;
    for (size_t b = 0; b < list.Count(); ++b) {
        HostBufferReader& reader = *list.At(b);
        const uint32_t entries = reader.sectionRanges.count;
        // A story block without section entries stands for one section of a
        // default record; only the first block of the story may do so.
        const bool defaultEntry = entries == 0;
        if (defaultEntry) {
            // Replacing the host sections here would leave earlier entries pointing at destroyed
            // records, so it is refused once a section has been taken.
            if (sectionTaken) ThrowError(kErrInconsistent);
            hostSections.assign(1, kDefaultSection);
            hostSectionCount = 1;
        }
        for (uint32_t e = 0; e < (defaultEntry ? 1u : entries); ++e) {
            HostSectionRange range;
            if (defaultEntry) {
                range.number = 1;
                range.start = 1;
                range.end = uint16_t(reader.N());
            } else {
                range = reader.SectionRange(e);
                // The first range of a block must start at position 1 and have a nonzero end. The
                // number is a 1-based index into hostSections, so 0 or a number above the count is
                // rejected before it is used.
                if ((e == 0 && (range.start != 1 || range.end == 0)) || range.number == 0 ||
                    range.number > hostSectionCount) {
                    ThrowError(kErrInconsistent);
                }
            }
            if (e == 0 && range.number == lastNumber && !sections.empty()) {
                // The section goes on from the previous block: its end is here.
                sections.back().block = uint32_t(b);
                // Block and entry now name the last piece of the section, and
                // DeleteSectionsInRange matches on these two values.
                sections.back().entry = 1;
                sections.back().endPosition = range.end;
                continue;
            }
            sectionTaken = true;
            ExportSection sec;
            // The copy also carries the header and footer slots; the completion pass clears them,
            // so the piece inherits them from the first.
            if (e > 0 && range.number == lastNumber && !sections.empty()) {
                // A host section split within the block: the second piece
                // goes on with the numbering of the first.
                sec = sections.back();
                sec.flags &= ~ExportSection::kRestart;
                sec.block = uint32_t(b);
                sec.entry = e + 1;
                sec.endPosition = range.end;
                sections.push_back(sec);
                continue;
            }
            lastNumber = range.number;
            const DecodedSection& host = hostSections[range.number - 1];
            const uint8_t* r = host.record.data();
            sec.host = &host;
            sec.hostSection = range.number;
            sec.block = uint32_t(b);
            sec.entry = e + 1;
            sec.endPosition = range.end;
            sec.pageWidth = Ld32(r + HostSectionRecord::kPageWidth);
            sec.pageHeight = Ld32(r + HostSectionRecord::kPageHeight);
            if (sec.pageWidth == 0) sec.pageWidth = pageWidth;
            if (sec.pageHeight == 0) sec.pageHeight = pageHeight;
            const int32_t m[4] = {hostfmt::LdI16(r + HostSectionRecord::kLeft),
                                  hostfmt::LdI16(r + HostSectionRecord::kTop),
                                  hostfmt::LdI16(r + HostSectionRecord::kRight),
                                  hostfmt::LdI16(r + HostSectionRecord::kBottom)};
            sec.left = m[0] < 0 ? margins[0] : m[0];
            sec.top = m[1] < 0 ? margins[1] : m[1];
            sec.right = m[2] < 0 ? margins[2] : m[2];
            sec.bottom = m[3] < 0 ? margins[3] : m[3];
            // If the side margins leave less than one unit of text width, both are set to 0 and
            // the text takes the full page width. The height is handled the same way.
            sec.textWidth = int32_t(sec.pageWidth) - sec.right - sec.left;
            if (sec.textWidth < 1) {
                sec.textWidth = int32_t(sec.pageWidth);
                sec.left = sec.right = 0;
            }
            sec.textHeight = int32_t(sec.pageHeight) - sec.top - sec.bottom;
            if (sec.textHeight < 1) {
                sec.textHeight = int32_t(sec.pageHeight);
                sec.top = sec.bottom = 0;
            }
            const uint16_t parts = Ld16(r + HostSectionRecord::kParts);
            const int16_t hd = hostfmt::LdI16(r + 14), altHd = hostfmt::LdI16(r + 16);
            const int16_t fd = hostfmt::LdI16(r + 18), altFd = hostfmt::LdI16(r + 20);
            // The alternative distance is used only when its own bit is set and neither of the
            // other two is: parts 0x2 takes it, while 0x3 and 0x82 take the normal one. The footer
            // follows the same rule with its own bits.
            sec.headerDistance = ((parts & 0x2) && !(parts & 0x1) && !(parts & 0x80)) ? altHd : hd;
            sec.footerDistance =
                ((parts & 0x8) && !(parts & 0x4) && !(parts & 0x8000)) ? altFd : fd;
            // 567 twentieths of a point is about one centimetre; it replaces a negative distance
            // after the choice above.
            if (sec.headerDistance < 0) sec.headerDistance = 567;
            if (sec.footerDistance < 0) sec.footerDistance = 567;
            const uint32_t hostFlags = Ld32(r + HostSectionRecord::kFlags);
            if (hostFlags & 0x400) sec.flags |= ExportSection::kRestart;
            for (uint32_t i = 0; i < 6; ++i) {
                const uint32_t s = kHostSlotOf[i];
                const DecodedSection::Slot* source = &host.slots[s];
                // Follow links to the section that owns the slot.
                uint32_t hops = 0;
                // A link is the 1-based number of another section, and 0 marks the owner. The walk
                // also stops at a number out of range, at a link back to this section, or after as
                // many hops as there are sections, so a cycle of links ends.
                while (source->source != 0 && source->source <= hostSectionCount &&
                       source->source != range.number && hops++ < hostSectionCount) {
                    const DecodedSection::Slot* next = &hostSections[source->source - 1].slots[s];
                    if (next == source) break;
                    source = next;
                }
                // The block is taken if the section owns its slot or the walk reached another one.
                // A link that could not be followed at all leaves the slot empty.
                if (source->source == 0 || source != &host.slots[s]) {
                    sec.slot[i].block = source->block;
                    sec.slot[i].size = source->blockBytes;
                }
                // The host has one bit per slot, counted in host order, to take the previous
                // section's content: export slot 0 is host slot 4 and tests 0x100000.
                if (sec.slot[i].block == nullptr && !sections.empty() &&
                    (hostFlags & (0x10000u << s))) {
                    sec.slot[i] = sections.back().slot[i];
                    sec.slot[i].relationshipId = 0;
                }
                // This comes after inheritance, so an inherited block counts too. A first-page
                // slot switches on the title page for this section, while an even slot sets a flag
                // for the whole document.
                if (sec.slot[i].block != nullptr) {
                    if (i == 4 || i == 5) sec.flags |= ExportSection::kTitlePage;
                    if (i == 0 || i == 2) flags |= kExpEvenOddHeaders;
                }
            }
            sections.push_back(sec);
        }
    }
    sectionCount = liveSectionCount = uint32_t(sections.size());

    // Slot completion.
    const TBlock* empty = emptyStory.get();
    auto isEmpty = [&](const ExportSlot& s) { return s.block == nullptr || !IsRealSlot(s, empty); };
    for (size_t i = 0; i < sections.size(); ++i) {
        ExportSection& r = sections[i];
        size_t n = i + 1;
        // Further pieces of the same host section lose their slots and inherit from the first
        // piece. The search ends at the next different host section, which may need a placeholder.
        while (n < sections.size() && sections[n].hostSection == r.hostSection) {
            sections[n].slot = {};
            ++n;
        }
        ExportSection* next = n < sections.size() ? &sections[n] : nullptr;
        // A missing reference would make the next section repeat this header or footer. Where the
        // host shows none, the empty story is put in to stop that.
        for (uint32_t s : {1u, 3u}) {
            if (next && IsRealSlot(r.slot[s], empty) && next->slot[s].block == nullptr) {
                next->slot[s] = emptySlot;
            }
        }
        // The even and odd switch holds for the whole document. A section with only a default
        // header must therefore repeat it in its even slot, or its even pages would lose it.
        if (flags & kExpEvenOddHeaders) {
            for (auto [even, def] : {std::pair{0u, 1u}, std::pair{2u, 3u}}) {
                if (IsRealSlot(r.slot[even], empty)) {
                    if (next && next->slot[even].block == nullptr) next->slot[even] = emptySlot;
                } else if (IsRealSlot(r.slot[def], empty)) {
                    r.slot[even] = r.slot[def];
                    if (next && next->slot[even].block == nullptr) next->slot[even] = emptySlot;
                }
            }
        }
        if (r.flags & ExportSection::kTitlePage) {
            for (auto [first, def] : {std::pair{4u, 1u}, std::pair{5u, 3u}}) {
                // A title page with no first-page content of its own shows the default one. The
                // next title-page section gets a placeholder if its slot is null, so the copy does
                // not carry on into it.
                if (isEmpty(r.slot[first]) && IsRealSlot(r.slot[def], empty)) {
                    r.slot[first] = r.slot[def];
                    for (size_t k = i + 1; k < sections.size(); ++k) {
                        if (sections[k].flags & ExportSection::kTitlePage) {
                            if (sections[k].slot[first].block == nullptr) {
                                sections[k].slot[first] = emptySlot;
                            }
                            break;
                        }
                    }
                }
            }
        } else {
            r.slot[4] = {};
            r.slot[5] = {};
        }
    }
    // A run of sections holding the same block keeps it only in its first.
    for (uint32_t s = 0; s < 6; ++s) {
        // A null slot inherits, so it leaves the current block in place: A, A, null, A, B becomes
        // A, null, null, null, B. Placeholders are blocks too, so A, empty, A keeps all three.
        // This must follow completion, which puts them in.
        const uint8_t* current = nullptr;
        for (auto& sec : sections) {
            if (sec.slot[s].block == nullptr) continue;
            if (sec.slot[s].block == current) {
                sec.slot[s] = {};
            } else {
                current = sec.slot[s].block;
            }
        }
    }
    ResolvePageNumberStarts(sections, empty);
}

// Asks the current block which section entries the range covers and marks those sections deleted.
// They stay in the vector, so section numbers remain valid, and only the live count drops.
void CExporter::DeleteSectionsInRange(uint32_t recordIndex, uint32_t position) {
    if (currentBlock == nullptr || currentBlock->number == 0) return;
    uint32_t first = 0, last = 0;
    currentBlock->SetRecordLevel(recordIndex, position, &first, &last);
    if (first == 0) return;
    // Block numbers are 1-based here, while a section stores the 0-based index of its block.
    // Entries are 1-based on both sides.
    const uint32_t block = currentBlock->number - 1;
    for (ExportSection& sec : sections) {
        if (sec.block != block || sec.entry < first || sec.entry > last) continue;
        // Overlapping ranges may reach a section twice; this keeps it from being counted down
        // again.
        if (sec.flags & ExportSection::kDeleted) continue;
        sec.flags |= ExportSection::kDeleted;
        if (liveSectionCount > 0) --liveSectionCount;
    }
}

}  // namespace mw
