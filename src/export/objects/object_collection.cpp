// The collection of the host's object records before the first story is
// written: every record of every story becomes an ExportObject in the list
// of its story, in the order the story writer meets the anchors, and gets
// its parts (media, customXML, OLE presentation and embedding). Every offset
// and size taken from a record is checked against the record: a malformed
// picture gives the empty metafile of the object's extent, never a read past
// the record.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/code_page.h"
#include "common/error.h"
#include "common/metafile.h"
#include "common/shared_buffer.h"
#include "common/value_format.h"
#include "export/exporter.h"
#include "export/objects/object_export.h"
#include "host/bookmark_names.h"
#include "host/cdoc_data.h"
#include "host/host_buffer_reader.h"
#include "host/host_document.h"
#include "host/host_object_record.h"
#include "host/inline_object_head.h"
#include "host/le_bytes.h"
#include "host/placeholder_picture.h"
#include "package/package.h"
#include "package/rid_owner.h"
#include "platform/compound_file.h"
#include "platform/emf_in_wmf.h"
#include "platform/system_values.h"
#include "platform/wmf_writer.h"
#include "xml/image_types.h"

namespace mw {

using namespace hostfmt;

namespace {

// CollectStoryObject reads one of these values at byte 4 of the common object head and picks the
// class of the export object from it. kTypeDocumentFrame has no case there: ReadDocumentFrame
// looks for it on its own before the stories are walked, and in the normal collection such a
// record becomes a plain ExportObject without parts.
constexpr uint16_t kTypePicture = 0x8000, kTypeOle = 0x8001, kTypeTextFrame = 0x8007,
                   kTypeDocumentFrame = 0x8008, kTypeChart = 0x8009, kTypeBarcode = 0x8010,
                   kTypeDrawing = 0x8011, kTypeSignatureLine = 0x8018;

// AttachPicturePart applies this minimum twice, to the bytes that are there before it reads the
// marker and to the size the part states for itself before it reads the lengths behind it.
// Anything shorter becomes the empty metafile.
constexpr uint64_t kMinPicturePart = 27;

// Export slot (0 even header, 1 default header, 2 even footer, 3 default
// footer, 4 first header, 5 first footer) to the host's slot order.
constexpr uint32_t kHostSlotOfExportSlot[6] = {4, 0, 5, 2, 1, 3};

// Indexed by PictureObject's drawingClass, so the order has to follow those class values. The text
// becomes the stem of both the customXML part and the picture part, as in chart3.xml and
// chart3.png.
const char16_t* const kClassNames[3] = {u"barcode", u"chart", u"drawing"};

std::u16string ToU16(uint32_t n) {
    std::u16string s;
    AppendUnsignedText(s, n);
    return s;
}

// The extent of an empty metafile in HIMETRIC from twips, within u16.
uint16_t Himetric(int32_t twips) {
    // 254/144 is 2540/1440, HIMETRIC per inch over twips per inch: 1440 twips give 2540, and from
    // 37154 twips upwards the result stays at 65535. A negative extent counts as 0.
    const int32_t v = MulDiv(std::max(twips, 0), 254, 144);
    return uint16_t(std::clamp(v, 0, 0xFFFF));
}

// Puts a placeable header in front of the metafile bits in `wmf`, so that a
// reader sizes the picture as the object's server showed it. The bounds are
// the window the bits set up, at the units per inch that make that window
// the presentation's extent (the mean of the two directions when they
// disagree, as a placeable header has one unit for both); bits without a
// window are bounded by the extent in twips at 1440 per inch. The extent is
// the presentation's own, else the object's.
void PrependPlaceableHeader(SharedBuffer& wmf, const platform::CachedPresentation& cached,
                            int32_t widthTwips, int32_t heightTwips) {
    // The presentation's own extent wins for each direction separately. A missing or negative
    // object extent comes out as 0, which the tests on himX and himY below treat as unknown.
    const auto himetric = [](uint32_t own, int32_t twips) {
        return own != 0 ? double(own) : double(std::max(twips, 0)) * 2540.0 / 1440.0;
    };
    const double himX = himetric(cached.width, widthTwips), himY = himetric(cached.height, heightTwips);
    // The lower bound of 1 keeps a zero out of the header, since a reader divides by the units per
    // inch to get the picture's size.
    const auto clampUnits = [](double v) {
        return uint16_t(std::clamp<double>(std::round(v), 1.0, double(UINT16_MAX)));
    };
    uint8_t header[kPlaceableHeaderSize];
    platform::WmfRect window{};
    if (platform::ReadWmfWindow(wmf.Data(), wmf.Size(), &window)) {
        // The window may run right to left or bottom to top, so its size is taken without sign,
        // while the header below gets the four edges as they were read.
        const double w = std::abs(int32_t(window.right) - window.left);
        const double h = std::abs(int32_t(window.bottom) - window.top);
        double units = 1440.0;
        // One direction needs 2540 * w / himX units per inch, and half the sum of both directions
        // gives the factor 1270. A window of 1000 by 500 over an extent of 2540 by 1270 HIMETRIC
        // gives 1270 * (1000/2540 + 500/1270) = 1000 units per inch, so the picture is 1 inch by
        // half an inch.
        if (w > 0 && h > 0 && himX > 0 && himY > 0) units = 1270.0 * (w / himX + h / himY);
        else if (w > 0 && himX > 0) units = 2540.0 * w / himX;
        else if (h > 0 && himY > 0) units = 2540.0 * h / himY;
        WritePlaceableHeader(header, window.left, window.top, window.right, window.bottom,
                             clampUnits(units));
    } else if (himX > 0 && himY > 0) {
        const auto twips = [](double v) {
            return int16_t(std::clamp<double>(std::round(v * 1440.0 / 2540.0), 1.0, INT16_MAX));
        };
        WritePlaceableHeader(header, 0, 0, twips(himX), twips(himY), 1440);
    } else {
        // Without a window and without a complete extent the header still has to name some size:
        // 192 units at 96 per inch, a square of two inches.
        WritePlaceableHeader(header, 0, 0, 192, 192, 96);
    }
    const uint64_t n = wmf.Size();
    // This Resize has to keep the old bytes, because they are moved up from the front of the
    // returned buffer afterwards. The pointer must be the one from after the resize, and the move
    // must be a memmove because source and target overlap. The header is copied last, over bytes
    // that have already been moved.
    uint8_t* p = wmf.Resize(n + kPlaceableHeaderSize);
    std::memmove(p + kPlaceableHeaderSize, p, n);
    std::memcpy(p, header, kPlaceableHeaderSize);
}

// A picture type found from the first bytes: its canonical extension and
// content type; kNoContentType when the bytes are none of these.
ContentTypeId SniffImageType(const uint8_t* p, uint64_t n, std::u16string& extension) {
    auto starts = [&](std::initializer_list<uint8_t> sig) {
        if (n < sig.size()) return false;
        return std::equal(sig.begin(), sig.end(), p);
    };
    struct Sniff {
        bool match;
        const char16_t* ext;
    };
    // All the rows are evaluated while the array is built, before the loop looks at the first one,
    // so each test has to guard its own length: starts() compares the size first, and the metafile
    // row asks for 44 bytes before it touches p[43].
    const Sniff sniffs[] = {
        {starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}), u"png"},
        {starts({0xFF, 0xD8, 0xFF}), u"jpg"},
        {starts({'G', 'I', 'F', '8'}), u"gif"},
        {starts({'B', 'M'}), u"bmp"},
        {starts({'I', 'I', 0x2A, 0}) || starts({'M', 'M', 0, 0x2A}), u"tif"},
        {starts({0xD7, 0xCD, 0xC6, 0x9A}), u"wmf"},
        {n >= 44 && p[0] == 1 && p[1] == 0 && p[2] == 0 && p[3] == 0 && p[40] == ' ' &&
             p[41] == 'E' && p[42] == 'M' && p[43] == 'F',
         u"emf"},
        {starts({'<', '?', 'x', 'm', 'l'}) || starts({'<', 's', 'v', 'g'}), u"svg"},
    };
    for (const Sniff& s : sniffs) {
        if (s.match) return ImageTypeFromExtension(s.ext, extension);
    }
    extension.clear();
    return kNoContentType;
}

// A UTF-16 text entry of a picture's link entries: taken when it ends within
// the entry (its length up to the terminator below half the entry length).
bool EntryText(const uint8_t* p, uint32_t length, std::u16string& out) {
    out.clear();
    // An odd last byte is ignored. An entry of 6 bytes has three units: 'p', 'n', 0 gives "pn",
    // while 'p', 'n', 'g' has no terminator inside the entry and is refused with `out` emptied. A
    // terminator in the first unit is accepted and gives an empty text.
    const uint32_t units = length / 2;
    for (uint32_t i = 0; i < units; ++i) {
        const char16_t c = char16_t(Ld16(p + 2 * i));
        if (c == 0) return true;
        out.push_back(c);
    }
    out.clear();
    return false;
}

// What the entries of a link or trailer area carry.
struct LinkEntries {
    std::u16string target;           // tag 1
    std::u16string extension;        // tag 3
    std::u16string fallbackExtension;  // tag 7
    const uint8_t* fallbackBytes = nullptr;  // tag 8
    uint32_t fallbackSize = 0;
    std::u16string fallbackTarget;  // tag 9
};

// Walks the entries at [p, p + n): u32 tag, u32 length, u32 reserved, then
// the bytes. A tag 0, a length beyond the rest or a text that does not end
// within its entry ends the walk.
void WalkEntries(const uint8_t* p, uint64_t n, LinkEntries& out) {
    uint64_t at = 0;
    while (at + 12 <= n) {
        const uint32_t tag = Ld32(p + at);
        const uint32_t length = Ld32(p + at + 4);
        // The loop condition guarantees 12 bytes from `at`, so n - at - 12 cannot wrap. With n =
        // 40 a first entry of length 10 puts the next one at 22, and that one may then be at most
        // 6 bytes long.
        if (tag == 0 || length > n - at - 12) return;
        const uint8_t* bytes = p + at + 12;
        // The position moves on before the tag is looked at, so each `continue` below goes to the
        // next entry and an unknown tag is simply stepped over.
        at += 12 + uint64_t(length);
        std::u16string* text = nullptr;
        using E = hostobj::PictureEntry;
        switch (tag) {
            case E::kTagLinkTarget: text = &out.target; break;
            case E::kTagExtension: text = &out.extension; break;
            case E::kTagFallbackExtension: text = &out.fallbackExtension; break;
            case E::kTagFallbackLink: text = &out.fallbackTarget; break;
            case E::kTagFallbackBytes:
                // Only a pointer into the record is kept, not the bytes, so the result must not
                // outlive the buffer that the entries were read from.
                out.fallbackBytes = bytes;
                out.fallbackSize = length;
                continue;
            default: continue;
        }
        // A text this short has no room for a character and its terminator. It is skipped, whereas
        // a longer text without a terminator ends the whole walk.
        if (length < 3) continue;
        std::u16string value;
        if (!EntryText(bytes, length, value)) return;
        // An empty value leaves what was there before. AttachPicturePart depends on this, as it
        // fills the target with the ANSI link name first and lets a Unicode entry replace it only
        // when that entry says something.
        if (!value.empty()) *text = value;
    }
}

// The look of a text frame that its story's document data holds: the inner
// margins (a negative one is 0), the fill colour, the border width and,
// from the border record, its colour; a double border (style 64) keeps the
// width of one of its three lines, so the frame's border is three times it.
void ReadFrameLook(FrameState& frame, const DocDataView& view) {
    const uint8_t* h = view.header;
    const uint32_t margins[4] = {CDocData::kHdrLeft, CDocData::kHdrTop, CDocData::kHdrRight,
                                 CDocData::kHdrBottom};
    for (int i = 0; i < 4; ++i)
        frame.margins[size_t(i)] = std::max<int32_t>(LdI16(h + margins[i]), 0);
    frame.fillColour = Ld32(h + CDocData::kHdrBackground);
    frame.borderWidth = Ld16(h + CDocData::kHdrBorderWidth);
    // Without a border record the colour and style keep the values the frame already has. With
    // style 64 a stored width of 15 becomes a frame border of 45.
    if (view.extension != nullptr) {
        frame.borderColour = Ld32(view.extension);
        if (Ld16(view.extension + 4) == 64) {
            frame.borderStyle = 1;
            frame.borderWidth *= 3;
        }
    }
}

}  // namespace

// Keeps the part of the list from `base` on in ascending order of anchor position and leaves
// everything before `base` alone, because the stories of all headers and footers share one list
// and positions are comparable only within a story. Equal positions stay in order of arrival:
// inserting 9 into 5, 9, 9, 12 puts it just before the 12. The first test covers the usual case,
// records that arrive in order, without a search.
void InsertObjectByPosition(std::vector<ExportObject*>& list, size_t base, ExportObject* object) {
    const uint32_t key = object->AnchorPosition();
    if (base >= list.size() || key >= list.back()->AnchorPosition()) {
        list.push_back(object);
        return;
    }
    size_t i = base;
    while (i < list.size() && list[i]->AnchorPosition() <= key) ++i;
    list.insert(list.begin() + long(i), object);
}

namespace {

// Stable: zero keys, then the others with non-negative keys first, each run
// ascending by key.
void OrderByKey(std::vector<ExportObject*>::iterator first,
                std::vector<ExportObject*>::iterator last) {
    // Keys -5, 3, 0, -9, 1 come out as 0, 1, 3, -9, -5. The zeros need no step of their own
    // because they are the smallest of the non-negative keys, and stability leaves objects with
    // equal keys in anchor order.
    auto positive = std::stable_partition(
        first, last, [](const ExportObject* o) { return o->ZOrderKey() >= 0; });
    auto byKey = [](const ExportObject* a, const ExportObject* b) {
        return a->ZOrderKey() < b->ZOrderKey();
    };
    std::stable_sort(first, positive, byKey);
    std::stable_sort(positive, last, byKey);
}

void NumberHeights(std::vector<ExportObject*>& group, uint32_t base) {
    uint32_t k = 0;
    for (ExportObject* o : group) {
        // An object with key 0 keeps its relativeHeight and uses up no step, because k is advanced
        // only inside the assignment. The numbered ones get base, base + 1024, base + 2048 and so
        // on.
        if (o->ZOrderKey() != 0) o->relativeHeight = base + 1024 * k++;
    }
}

}  // namespace

// Turns the signed z-order keys into the heights that are written. The sorting is done on copies,
// so both lists keep their anchor order and only relativeHeight changes in the objects. The two
// bases differ by one and the step is 1024, so a main object and a header or footer object never
// get the same height.
void AssignRelativeHeights(std::vector<ExportObject*>& headerFooter,
                           std::vector<ExportObject*>& main) {
    // Main group: keys 0, then positive, then negative, each run ascending.
    if (main.size() >= 2) {
        std::vector<ExportObject*> order = main;
        OrderByKey(order.begin(), order.end());
        NumberHeights(order, 0x0F0003FF);
    } else {
        NumberHeights(main, 0x0F0003FF);
    }
    // Header and footer group: zero keys first, then per run of one story
    // the non-negative keys before the negative ones, each ascending.
    std::vector<ExportObject*> order = headerFooter;
    if (order.size() >= 2) {
        // Taking out the zero keys is stable, so the objects of one story still lie next to each
        // other, as CollectAllObjects appended them. The search for the end of a run relies on
        // that: it stops at the first object with another section or slot.
        auto rest = std::stable_partition(order.begin(), order.end(),
                                          [](const ExportObject* o) { return o->ZOrderKey() == 0; });
        while (rest != order.end()) {
            auto runEnd = std::find_if(rest, order.end(), [&](const ExportObject* o) {
                return !o->BelongsTo((*rest)->sectionNumber, (*rest)->slot);
            });
            OrderByKey(rest, runEnd);
            rest = runEnd;
        }
    }
    // The numbering runs on across the stories without starting again, so objects of a later
    // header or footer story lie above those of an earlier one.
    NumberHeights(order, 0x0F000400);
}

// The lists own their objects through raw pointers, and this is where they are given back.
// Afterwards the lists are empty, so a second call finds nothing to delete. The document frame is
// held by a shared pointer outside these lists and is not touched.
void CExporter::DeleteObjectLists() {
    for (auto& lists : objectLists) {
        for (auto& list : lists) {
            for (ExportObject* object : list) delete object;
            // The list's storage goes too: a million emptied places are 8 MB.
            std::vector<ExportObject*>().swap(list);
        }
    }
}

// Finds the list that a story writer takes its objects from. An exporter with a parent writes the
// story of a text frame, so it gets the frame's children and the list number is ignored. Otherwise
// list 0 is the main story and list 1 holds all headers and footers. The result is null when the
// parent object is no text frame or the number is out of range, so callers have to test it.
std::vector<ExportObject*>* ObjectExport::ObjectList(uint32_t list, bool anchored) {
    if (ex_.parent != nullptr) {
        ExportObject* owner = ex_.parentObject;
        if (owner == nullptr || owner->kind != kObjectTextFrame) return nullptr;
        // The test of the kind just above is what makes this cast valid.
        FrameState* frame = static_cast<FrameState*>(owner);
        return anchored ? &frame->anchoredChildren : &frame->inlineChildren;
    }
    if (list >= ex_.objectLists.size()) return nullptr;
    return &ex_.objectLists[list][anchored ? 1 : 0];
}

uint32_t& ObjectExport::ObjectIndex(uint32_t list, bool anchored) {
    auto& indices = ex_.objectIndices;
    // A reference has to be returned, so an unknown list number falls back to the indices of list
    // 0 instead of failing as ObjectList does.
    return indices[list < indices.size() ? list : 0][anchored ? 1 : 0];
}

void ObjectExport::AdvanceObjectIndex(uint32_t list) {
    const std::vector<ExportObject*>* objects = ObjectList(list, false);
    uint32_t& next = ObjectIndex(list, false);
    // The index may come to rest at the size of the list, which means that every inline object has
    // been used. It does not go past that.
    if (objects != nullptr && next < objects->size()) ++next;
}

// Fills all object lists, and the order of the steps matters. The document frame is read first,
// then the header and footer stories section by section and slot by slot, then the main story.
// Part numbers and relationship ids are handed out along the way and so follow this order. Heights
// come last, since the flag that asks for them is raised by the records themselves.
void ObjectExport::CollectAllObjects() {
    if (!ex_.frame) ex_.frame = std::make_shared<FrameState>();
    const uint8_t* limit = ex_.hostData + ex_.hostDataSize;
    const HostDocumentView& view = ex_.hostView;
    ReadDocumentFrame({view.objectArea, limit, view.objectCount});

    auto& inline1 = ex_.objectLists[1][0];
    auto& anchored1 = ex_.objectLists[1][1];
    for (uint32_t s = 0; s < ex_.sections.size(); ++s) {
        const ExportSection& section = ex_.sections[s];
        for (uint32_t slot = 0; slot < 6; ++slot) {
            const ExportSlot& story = section.slot[slot];
            if (story.block == nullptr) continue;
            FrameRecordSpan frames;
            if (section.host != nullptr) {
                // The host keeps its slots in another order: the frame records for export slot 0,
                // the even header, come from host slot 4. A section without a host record still
                // has its blocks collected, just without frame records.
                const DecodedSection::Slot& hostSlot = section.host->slots[kHostSlotOfExportSlot[slot]];
                frames = {hostSlot.objects, limit, hostSlot.objectCount};
            }
            // Sections are passed counted from 1, because CollectFrameRecords takes section 0 as
            // the sign of the main story, which is collected below with slot -1.
            CollectObjects(story.block, story.block + story.size, 1, inline1, anchored1, false,
                           frames, s + 1, int32_t(slot));
        }
    }
    CollectObjects(view.firstBlock, view.blocksEnd, view.blockCount, ex_.objectLists[0][0],
                   ex_.objectLists[0][1], false, {view.objectArea, limit, view.objectCount}, 0, -1);

    if (ex_.flags & kExpRelativeHeights) {
        // The document frame takes part in the ordering through this copy only. In the real list
        // it would be deleted by DeleteObjectLists although the shared pointer owns it.
        std::vector<ExportObject*> main = ex_.objectLists[0][1];
        if (ex_.frame->HoldsFrame()) main.push_back(ex_.frame.get());
        if (!anchored1.empty() || !main.empty()) AssignRelativeHeights(anchored1, main);
    }
}

// Collects one story: for each block the inline objects and then the anchored ones, and after the
// blocks the frame records that belong to the story as a whole. A child story, the text inside a
// frame, yields its inline objects only.
void ObjectExport::CollectObjects(const uint8_t* first, const uint8_t* limit, uint32_t blockCount,
                                  std::vector<ExportObject*>& inlineList,
                                  std::vector<ExportObject*>& anchoredList, bool childStory,
                                  const FrameRecordSpan& frames, uint32_t section, int32_t slot) {
    if (first == nullptr || blockCount == 0) return;
    HostBufferList blocks;
    blocks.Init(first, limit, blockCount, HostBufferReader::kKeepStrings);
    // Remembers where this story starts in a list that may already hold other stories. Anchored
    // objects are sorted in from here on, also those from the frame records, which arrive after
    // all blocks.
    const size_t base = anchoredList.size();
    for (size_t i = 0; i < blocks.Count(); ++i) {
        const HostBufferReader& block = *blocks.At(i);
        if (block.objects.count != 0) CollectInline(block, inlineList, childStory, section, slot);
        if (!childStory && block.frames.present && block.frames.count != 0) {
            CollectAnchored(block, anchoredList, base, section, slot);
        }
    }
    if (!childStory && frames.count != 0) CollectFrameRecords(frames, anchoredList, base, section, slot);
}

// Inline objects have a record head of their own. It is translated here into the common head that
// the other two record kinds use, so that CollectStoryObject can treat all three alike: type at
// byte 4, width and height at 18 and 22, payload length at 56, signature line flag at 72.
void ObjectExport::CollectInline(const HostBufferReader& block, std::vector<ExportObject*>& list,
                                 bool childStory, uint32_t section, int32_t slot) {
    const BlockSection& positions = block.objectPositions;
    for (uint32_t i = 0; i < block.objects.count; ++i) {
        uint64_t size = 0;
        const uint8_t* record = block.ObjectRecord(i, &size);
        if (record == nullptr) break;
        const uint8_t* position = nullptr;
        // The position table is optional and may be shorter than the object list. An entry is used
        // only when it lies completely inside the table's bytes; otherwise the head is converted
        // with a null position.
        if (positions.present && i < positions.count &&
            uint64_t(i + 1) * HostObjectPosition::kSize <= positions.bytes) {
            position = positions.data + uint64_t(i) * HostObjectPosition::kSize;
        }
        InlineObjectHead in;
        ConvertInlineObjectHead(in, record, position);
        ObjectHeadRecord head;
        uint8_t* o = head.bytes.data();
        St16(o + 4, in.objectType);
        St32(o + 18, uint32_t(in.width));
        St32(o + 22, uint32_t(in.height));
        St16(o + 26, in.horizontalScale);
        St16(o + 28, in.verticalScale);
        St16(o + 30, in.secondType);
        St32(o + 40, in.ident);
        St16(o + 44, in.objectId);
        St16(o + 50, in.thirdIdent);
        St32(o + 56, in.payloadLength);
        if (in.signatureLine) {
            o[72] = 1;
            o[73] = in.signatureShown;
            St16(o + 54, in.secondNameId);
        }
        std::u16string name, text;
        block.GetString(in.objectId, name);
        if (in.signatureLine) block.GetString(in.secondNameId, text);
        // The stated payload length is cut to what the record really holds behind its head, so a
        // stated 500 bytes in a record with 300 left are taken as 300.
        const uint64_t dataSize = std::min<uint64_t>(in.payloadLength, size - hostobj::InlineHead::kSize);
        CollectStoryObject(head, record + hostobj::InlineHead::kSize, dataSize, name, text, list, 0,
                           kPassInline, section, slot, childStory);
    }
}

void ObjectExport::CollectAnchored(const HostBufferReader& block, std::vector<ExportObject*>& list,
                                   size_t base, uint32_t section, int32_t slot) {
    const BlockSection& frames = block.frames;
    uint64_t at = 0;
    for (uint32_t i = 0; i < frames.count; ++i) {
        // The records follow each other without an index, so the start of the next one is known
        // only from the size of this one. A record that does not fit therefore ends the walk, and
        // the objects collected before it remain. Testing the head first also keeps the
        // subtraction two lines below from wrapping.
        if (at + hostobj::AnchoredHead::kSize > frames.bytes) break;
        const uint8_t* record = frames.data + at;
        const uint64_t dataSize = Ld32(record + hostobj::AnchoredHead::kDataSize);
        if (dataSize > frames.bytes - at - hostobj::AnchoredHead::kSize) break;
        at += hostobj::AnchoredHead::kSize + dataSize;
        ObjectHeadRecord head;
        ConvertObjectHeader(head, record, block.firstPosition);
        // Byte 46 of the common head holds the z-order key. A single object with a key other than
        // 0 is enough to have heights assigned at the end of the collection.
        if (LdI32(head.bytes.data() + 46) != 0) ex_.flags |= kExpRelativeHeights;
        std::u16string name, text;
        block.GetString(Ld16(record + hostobj::AnchoredHead::kNameId), name);
        if (head.bytes[72]) block.GetString(Ld16(record + hostobj::AnchoredHead::kSecondNameId), text);
        CollectStoryObject(head, record + hostobj::AnchoredHead::kSize, dataSize, name, text, list,
                           base, kPassAnchored, section, slot, false);
    }
}

void ObjectExport::CollectFrameRecords(const FrameRecordSpan& frames,
                                       std::vector<ExportObject*>& list, size_t base,
                                       uint32_t section, int32_t slot) {
    const uint8_t* p = frames.first;
    const bool main = section == 0;
    for (uint32_t i = 0; i < frames.count && p != nullptr; ++i) {
        const uint64_t room = uint64_t(frames.limit - p);
        if (room < hostdoc::kObjectRecordHeadSize) break;
        const uint64_t size = hostdoc::kObjectRecordHeadSize + uint64_t(Ld32(p + hostdoc::kObjectPayloadAt));
        if (size > room) break;
        const uint8_t* record = p;
        // The pointer moves on before the record is examined, so the `continue` for a main story
        // record without a usable trailer goes on with the next record.
        p += size;
        const uint32_t placement = Ld32(record + hostobj::PageHead::kPlacementLength);
        const uint32_t payload = Ld32(record + hostobj::PageHead::kDataSize);
        // A frame of a header or footer slot takes no anchor from a trailer. It keeps key 1, and
        // its place comes from the offsets worked out below.
        uint32_t key = 1;
        int32_t xOffset = 0, yOffset = 0;
        std::array<uint16_t, 2> codes{0, 0};
        if (main) {
            // The main story's frames need their trailer: it holds the anchor
            // and the position codes.
            if (placement < hostobj::Placement::kSize || payload < placement) continue;
            // The trailer is the last `placement` bytes of the payload: with a payload of 200 and
            // a placement length of 40 it starts 160 bytes behind the record head. The test above
            // keeps this difference from wrapping.
            const uint8_t* trailer =
                record + hostdoc::kObjectRecordHeadSize + (payload - placement);
            key = Ld32(trailer + hostobj::Placement::kPosition);
            codes = {Ld16(trailer + hostobj::Placement::kHorizontalCode),
                     Ld16(trailer + hostobj::Placement::kVerticalCode)};
        } else {
            if (section > ex_.sections.size() || slot < 0 || slot > 5) return;
            // A slot frame is placed from the text area's left edge and below
            // the slot's origin: headers at their distance from the top,
            // footers above the bottom by their distance and height.
            const ExportSection& s = ex_.sections[section - 1];
            const ExportSlot& story = s.slot[uint32_t(slot)];
            xOffset = s.left;
            switch (slot) {
                case 0:
                case 1:
                case 4: yOffset = s.headerDistance; break;
                default:
                    // With a page height of 15840, a footer distance of 720 and a footer text 300
                    // high, the origin lies at 14820 from the top of the page. The text has to be
                    // measured for this, because the height of a footer depends on how it wraps at
                    // the section's text width.
                    yOffset = int32_t(s.pageHeight) - s.footerDistance -
                              int32_t(FooterHeight(story.block, story.size, s.textWidth));
                    break;
            }
        }
        ObjectHeadRecord head;
        std::u16string name, text;
        ReadObjectRecordHead(head, record, size_t(size), key, uint32_t(xOffset), uint32_t(yOffset),
                             &name, &text);
        // Has to come after the head is read, since it replaces the offsets in it, and before the
        // codes are stored in the object, since it rewrites those too.
        ResolvePercentPositions(codes, head);
        if (LdI32(head.bytes.data() + 46) != 0) ex_.flags |= kExpRelativeHeights;
        ExportObject* object = CollectStoryObject(head, record + hostdoc::kObjectRecordHeadSize,
                                                  Ld32(head.bytes.data() + 56), name, text, list,
                                                  base, kPassFrameRecord, section, slot, false);
        if (object != nullptr) object->positionCodes = codes;
    }
}

// Starts from the exporter's own page and lets the first section replace single values. A section
// width or height of 0 and a negative section margin mean that no value is given, while a margin
// of 0 is a real value and does replace. Margins that are still negative at the end count as 0.
// The order is left, top, right, bottom.
ObjectExport::FirstPage ObjectExport::FirstPageGeometry() const {
    FirstPage page;
    page.width = ex_.pageWidth;
    page.height = ex_.pageHeight;
    for (int i = 0; i < 4; ++i) page.margins[i] = ex_.margins[size_t(i)];
    if (!ex_.sections.empty()) {
        const ExportSection& s = ex_.sections.front();
        if (s.pageWidth != 0) page.width = s.pageWidth;
        if (s.pageHeight != 0) page.height = s.pageHeight;
        const int32_t sm[4] = {s.left, s.top, s.right, s.bottom};
        for (int i = 0; i < 4; ++i) {
            if (sm[i] >= 0) page.margins[i] = sm[i];
        }
    }
    for (int32_t& v : page.margins) v = std::max(v, 0);
    return page;
}

// Turns a position given relative to an area into an absolute offset. The high byte of a code
// tells how the position is meant and the low byte which area it refers to. The first page is used
// for every frame, whatever section its anchor is in.
void ObjectExport::ResolvePercentPositions(std::array<uint16_t, 2>& codes,
                                           ObjectHeadRecord& head) const {
    auto percent = [](uint16_t code) { return (code >> 8) == ExportObject::kPositionPercent; };
    if (!percent(codes[0]) && !percent(codes[1])) return;
    const FirstPage page = FirstPageGeometry();
    const int64_t l = page.margins[0], t = page.margins[1], r = page.margins[2],
                  b = page.margins[3];
    // The extents of the reference areas, as the import resolves them.
    const int64_t extents[2][6] = {{page.width, page.width - l - r, l, r, r, l},
                                   {page.height, page.height - t - b, t, b, t, b}};
    for (size_t axis = 0; axis < 2; ++axis) {
        if (!percent(codes[axis])) continue;
        const int reference = ExportObject::PositionReference(codes[axis]);
        const int64_t extent = reference < 0 ? 0 : std::max<int64_t>(extents[axis][reference], 0);
        uint8_t* at = head.bytes.data() + (axis == 0 ? 10 : 14);
        // The stored value is in thousandths of the area. On a page 12240 wide with side margins
        // of 1800 the text area is 8640, so a value of 500 becomes 4320. The product is formed in
        // 64 bits, and an area that the margins leave negative counts as 0.
        const int64_t offset = extent * LdI32(at) / 1000;
        St32(at, uint32_t(int32_t(std::clamp<int64_t>(offset, INT32_MIN, INT32_MAX))));
        // The code now says absolute but keeps its reference area, so the offset is not scaled a
        // second time and still starts from the same edge.
        codes[axis] = uint16_t((ExportObject::kPositionAbsolute << 8) | (codes[axis] & 0xFF));
    }
}

uint32_t ObjectExport::FooterHeight(const uint8_t* block, uint64_t size, int32_t width) {
    if (block == nullptr || size == 0) return 0;
    return ex_.MeasureTextHeight(block, size, width);
}

// Finds the frame that belongs to the document as a whole and places it on the first page. The
// first record of its type with a non-zero count at +2 is used. One with a zero count clears what
// the frame held, and the search goes on. When no record is found or its story cannot be read, the
// function returns before kind and data are set.
void ObjectExport::ReadDocumentFrame(const FrameRecordSpan& records) {
    FrameState& frame = *ex_.frame;
    frame.documentFrame = true;
    const uint8_t* p = records.first;
    const uint8_t* record = nullptr;
    uint64_t recordSize = 0;
    for (uint32_t i = 0; i < records.count && p != nullptr; ++i) {
        const uint64_t room = uint64_t(records.limit - p);
        if (room < hostdoc::kObjectRecordHeadSize) break;
        const uint64_t size = hostdoc::kObjectRecordHeadSize + uint64_t(Ld32(p + hostdoc::kObjectPayloadAt));
        if (size > room) break;
        const uint8_t* data = p + hostdoc::kObjectRecordHeadSize;
        const uint64_t dataSize = size - hostdoc::kObjectRecordHeadSize;
        if (Ld16(p + hostobj::PageHead::kType) == kTypeDocumentFrame && dataSize >= 15) {
            if (Ld16(data + 2) != 0) {
                record = p;
                recordSize = size;
                break;
            }
            frame.Reset();
            frame.documentFrame = true;
        }
        p += size;
    }
    if (record == nullptr) return;
    const uint8_t* data = record + hostdoc::kObjectRecordHeadSize;
    const uint64_t dataSize = recordSize - hostdoc::kObjectRecordHeadSize;
    ReadObjectRecordHead(frame.head, record, size_t(recordSize), 1, 0, uint32_t(-567), nullptr,
                         nullptr);
    uint8_t* o = frame.head.bytes.data();
    if (LdI32(o + 46) != 0) {
        ex_.flags |= kExpRelativeHeights;
    } else {
        // A document frame without a key gets the highest positive one, so it is numbered after
        // the main story's other non-negative objects and before the negative ones. This does not
        // raise the flag, so the frame alone does not cause heights to be assigned.
        St32(o + 46, 0x7FFFFFFF);
    }
    if (!ReadFrameStory(frame, data, dataSize)) return;
    frame.data = data;
    frame.kind = kObjectTextFrame;
    frame.pass = kPassFrameRecord;
    // The page the frame is placed on: the header's, or the first section's.
    const FirstPage page = FirstPageGeometry();
    const int64_t width = page.width, height = page.height;
    const int32_t* m = page.margins;
    int32_t x = LdI32(o + 10), y = LdI32(o + 14), w = LdI32(o + 18), h = LdI32(o + 22);
    // An origin beyond the page is brought back first, then the size is limited to the area
    // between the margins: on a page 12240 wide with side margins of 1800 a frame is at most 8640
    // wide. The border correction comes after both and works on the limited values.
    if (int64_t(x) >= width) x = m[0];
    if (int64_t(y) >= height) y = 567;
    w = int32_t(std::min<int64_t>(w, width - m[2] - m[0]));
    h = int32_t(std::min<int64_t>(h, height - m[3] - m[1]));
    if (frame.borderWidth != 0) {
        // The frame moves in by half its border and shrinks by the other half, with the odd unit
        // taken from the size: a border of 45 moves x by 22 and takes 23 from the width. The limit
        // keeps the width positive as a signed number.
        const int32_t b = int32_t(std::min<uint32_t>(frame.borderWidth, 0x7FFF));
        x += b / 2;
        y += b / 2;
        w += b / 2 - b;
        h += b / 2 - b;
    }
    St32(o + 10, uint32_t(x));
    St32(o + 14, uint32_t(y));
    St32(o + 18, uint32_t(w));
    St32(o + 22, uint32_t(h));
}

// Fills the frame's story, host buffer, document data and look from the record's data. All of
// these are pointers into that data, so it must stay in place as long as the frame is used. A
// false result is handled differently by the callers: ReadDocumentFrame goes on without the frame,
// CollectStoryObject raises an error.
bool ObjectExport::ReadFrameStory(FrameState& frame, const uint8_t* data, uint64_t dataSize) {
    // The frame's data is a host document buffer of its own (the layout
    // document the import sends the host): its head gives the block count
    // at +2 and the offset of the story's first block at +4, and its
    // document data follows the blocks.
    if (data == nullptr || dataSize < 8) return false;
    const uint32_t offset = Ld32(data + 4);
    // The first 8 bytes are the head that has just been read, so a block offset inside them cannot
    // be right, and neither can one at or behind the end of the data.
    if (offset < 8 || offset >= dataSize) return false;
    frame.storyLength = Ld16(data + 2);
    frame.storyBlock = data + offset;
    frame.hostBuffer = data;
    frame.hostBufferSize = dataSize;
    try {
        const HostDocumentView view = ParseHostDocument(frame.hostBuffer, frame.hostBufferSize);
        // Missing document data is thrown into the handler below, so that it is cleaned up in the
        // same way as a buffer that does not parse.
        if (view.docData == nullptr) throw exception(kErrInvalidInput);
        frame.docData = view.docData;
        frame.docDataSize = view.docDataSize;
        ReadFrameLook(frame, view.docDataView);
    } catch (const exception&) {
        frame.hostBuffer = nullptr;
        frame.hostBufferSize = 0;
        frame.docData = nullptr;
        frame.docDataSize = 0;
        return false;
    }
    return true;
}

// Makes the export object for one record, whatever kind of record it came from: it chooses the
// class by type, fills the common fields, builds the parts in the package and only then puts the
// object into its list. It returns a pointer that the list owns.
ExportObject* ObjectExport::CollectStoryObject(const ObjectHeadRecord& head, const uint8_t* data,
                                               uint64_t dataSize, const std::u16string& name,
                                               const std::u16string& signatureText,
                                               std::vector<ExportObject*>& list, size_t base,
                                               uint32_t pass, uint32_t section, int32_t slot,
                                               bool childStory) {
    if (childStory && pass != kPassInline) return nullptr;
    ExportContext& context = ex_.context;
    const uint16_t type = Ld16(head.bytes.data() + 4);
    // The object is held here until its parts are complete, so an error thrown on the way frees it
    // and leaves no half-made entry in the list.
    std::unique_ptr<ExportObject> made;
    PictureObject* picture = nullptr;
    OleExportObject* ole = nullptr;
    FrameState* frame = nullptr;
    switch (type) {
        case kTypeTextFrame:
            // A text frame inside another frame's story becomes a plain object whose story is not
            // opened. This ends the recursion through CollectObjects after one level.
            if (childStory) {
                made = std::make_unique<ExportObject>();
            } else {
                auto f = std::make_unique<FrameState>();
                frame = f.get();
                made = std::move(f);
            }
            break;
        case kTypePicture:
        case kTypeSignatureLine:
        case kTypeChart:
        case kTypeBarcode:
        case kTypeDrawing: {
            auto p = std::make_unique<PictureObject>();
            picture = p.get();
            p->kind = type == kTypeSignatureLine ? kObjectSignatureLine : kObjectPicture;
            p->drawingClass = type == kTypeChart     ? PictureObject::kClassChart
                              : type == kTypeBarcode ? PictureObject::kClassBarcode
                              : type == kTypeDrawing ? PictureObject::kClassDrawing
                                                     : PictureObject::kClassNone;
            made = std::move(p);
            break;
        }
        case kTypeOle: {
            auto p = std::make_unique<OleExportObject>();
            ole = p.get();
            p->kind = kObjectOle;
            made = std::move(p);
            break;
        }
        default:
            made = std::make_unique<ExportObject>();
            break;
    }
    ExportObject& object = *made;
    object.head = head;
    object.pass = pass;
    object.sectionNumber = section;
    object.slot = slot;
    object.SetNameId(MakeUniqueIdName(name, context.objectNames, context.objectNameCounter));
    if (object.IsSignatureLine() && !signatureText.empty()) {
        object.SetSignatureTextId(context.signatureTexts.Add(signatureText));
    }

    if (ole != nullptr) {
        const uint32_t length = ex_.IsEmbeddedObjectRecord(data, dataSize);
        // A length of 0 means that the data is no embedded object. The object is then kept in its
        // list without parts, and only a failure on a recognised one raises an error.
        if (length != 0 && !CollectOleObject(*ole, data, length)) ThrowError(kErrGeneral);
    } else if (frame != nullptr) {
        if (!ReadFrameStory(*frame, data, dataSize)) ThrowError(kErrGeneral);
        frame->data = data;
        // ReadFrameStory has already parsed this buffer once, but only to check it and to take the
        // look. The block list is needed as well, so the buffer is parsed again. The children get
        // the section and slot of the frame's own story.
        const HostDocumentView story = ParseHostDocument(frame->hostBuffer, frame->hostBufferSize);
        CollectObjects(story.firstBlock, story.blocksEnd, story.blockCount, frame->inlineChildren,
                       frame->anchoredChildren, true, {}, section, slot);
    } else if (picture != nullptr) {
        CompletePicture(*picture, data, dataSize);
    }

    ExportObject* raw = made.release();
    // Inline objects are met in text order and can be appended. The others may come out of order,
    // above all the frame records, which follow after all blocks, so they are sorted in by anchor.
    if (pass == kPassInline) {
        list.push_back(raw);
    } else {
        InsertObjectByPosition(list, base, raw);
    }
    return raw;
}

void ObjectExport::CompletePicture(PictureObject& object, const uint8_t* data, uint64_t dataSize) {
    ExportContext& context = ex_.context;
    const uint8_t* part = data;
    uint64_t partRoom = dataSize;
    std::u16string stem = u"image";
    uint32_t number = 0;
    if (object.drawingClass != PictureObject::kClassNone) {
        // The picture of a chart, barcode or drawing lies behind a data block. When that block is
        // too short or its payload does not fit, the room stays 0 and AttachPicturePart attaches
        // the empty metafile.
        partRoom = 0;
        if (dataSize >= hostobj::ObjectDataBlock::kSize) {
            const uint64_t offset = Ld32(data + hostobj::ObjectDataBlock::kPayloadOffset);
            const uint64_t length = Ld32(data + hostobj::ObjectDataBlock::kPayloadLength);
            // The offset is compared with the size before it is subtracted from it, so the
            // difference cannot wrap. In 1000 bytes of data a valid block with offset 100 and
            // payload length 500 puts the picture at 600 with 400 bytes of room.
            if (offset >= hostobj::ObjectDataBlock::kSize && offset <= dataSize &&
                length <= dataSize - offset) {
                if (length != 0) {
                    object.Extra().dataBlock = data;
                    object.Extra().dataBlockSize = dataSize;
                    if (object.drawingClass != PictureObject::kClassDrawing) {
                        // Charts and barcodes share one counter, so a chart numbered 1 may be
                        // followed by barcode2. The number is passed on to the picture so that
                        // both parts carry the same one. A drawing, or a block with an empty
                        // payload, leaves it at 0, and the picture is then named and counted as an
                        // ordinary image.
                        number = ++context.objectCounters[2];
                        stem = kClassNames[object.drawingClass];
                        std::u16string name = u"/customXML/" + stem + ToU16(number) + u".xml";
                        auto xmlPart = context.package->AddPart(PartName(name, PartName::kModePart),
                                                                ContentTypeId::kTextXml);
                        if (!xmlPart) ThrowError(kErrGeneral);
                        xmlPart->SetBytes(data + offset, uint32_t(length), false);
                        object.Extra().customXml = xmlPart->Name();
                        // The second id belongs to the data part. The first one is left for the
                        // picture, which is attached below.
                        object.ids[1] = NextRelationshipId();
                    }
                }
                part = data + offset + length;
                partRoom = dataSize - offset - length;
            }
        }
    }
    if (object.kind == kObjectSignatureLine && object.SignatureWithoutPicture()) {
        // This buffer is gone when the function returns, so the part must copy the bytes.
        // AttachPicturePart decides that by the same condition as the one above, and the two have
        // to be changed together.
        SharedBuffer placeholder;
        const uint32_t size = MakePlaceholderPicture(placeholder);
        AttachPicturePart(object, placeholder.Data(), size, stem, number);
        return;
    }
    AttachPicturePart(object, part, partRoom, stem, number);
}

void ObjectExport::AttachEmptyMetafile(PictureObject& object, const std::u16string& stem,
                                       uint32_t number) {
    ExportContext& context = ex_.context;
    SharedBuffer wmf;
    MakeMetafileHeader58(wmf, Himetric(object.Width()), Himetric(object.Height()));
    // A number given by the caller is kept, so that a chart without a usable picture still pairs
    // with its customXML part. Only 0 draws the next one from the image counter.
    if (number == 0) number = ++context.objectCounters[0];
    const std::u16string name = u"/word/media/" + stem + ToU16(number) + u".wmf";
    auto part = context.package->AddPart(PartName(name, PartName::kModePart), ContentTypeId::kImageXWmf);
    if (!part) ThrowError(kErrGeneral);
    part->SetBuffer(wmf);
    object.media = part->Name();
    object.contentType = ContentTypeId::kImageXWmf;
    object.ids[0] = NextRelationshipId();
}

// Turns a picture sub-record into the object's media. The record has a head with the lengths, then
// the link area, an extra area, the picture bytes and possibly a trailer with more entries. The
// outcome is an external target for a linked picture, a media part for an embedded one, or the
// empty metafile when something does not fit, so media, content type and first id are set on each
// path that returns.
void ObjectExport::AttachPicturePart(PictureObject& object, const uint8_t* part, uint64_t available,
                                     const std::u16string& stem, uint32_t number) {
    using PS = hostobj::PictureSubRecord;
    ExportContext& context = ex_.context;
    if (part == nullptr || available < kMinPicturePart || Ld16(part + PS::kMarker) != PS::kMarkerValue) {
        AttachEmptyMetafile(object, stem, number);
        return;
    }
    const uint64_t partSize = Ld32(part + PS::kPartSize);
    if (partSize < kMinPicturePart || partSize > available) {
        AttachEmptyMetafile(object, stem, number);
        return;
    }
    const uint64_t linkLength = Ld16(part + PS::kLinkLength);
    const uint64_t start = PS::kPictureAt + linkLength + Ld16(part + PS::kExtraLength);
    // This also covers the link branch: because the start includes the link length, partSize -
    // PS::kPictureAt - linkLength cannot wrap there.
    if (start > partSize) {
        AttachEmptyMetafile(object, stem, number);
        return;
    }
    uint64_t end = partSize;
    const uint8_t* trailerEntries = nullptr;
    uint64_t trailerEntrySize = 0;
    constexpr uint64_t kTrailerSize = hostobj::PictureTrailer::kSize;
    hostobj::PictureTrailer trailer;
    if (partSize - start >= kTrailerSize &&
        hostobj::PictureTrailer::DecodeFrom(part + partSize - kTrailerSize, part + partSize,
                                            &trailer)) {
        const uint64_t realEnd = trailer.pictureEnd;
        const uint64_t entries = trailer.entryLength;
        // The trailer's values are believed only when the picture's end and the entries both lie
        // in front of the trailer. The second comparison bounds realEnd, so the subtraction in the
        // third cannot wrap. If one of them fails, the picture is taken to run to the end of the
        // part.
        if (realEnd >= start && realEnd <= partSize - kTrailerSize &&
            entries <= partSize - kTrailerSize - realEnd) {
            end = realEnd;
            trailerEntries = part + realEnd;
            trailerEntrySize = entries;
        }
    }

    // The type letters.
    char letters[4] = {0, 0, 0, 0};
    std::memcpy(letters, part + PS::kTypeLetters, 3);
    std::u16string extension;
    ContentTypeId type = ImageTypeFromExtensionA(std::string_view(letters, 3), extension);

    if (linkLength > 0) {
        // The ANSI link name, then the entries behind it.
        LinkEntries entries;
        // The ANSI name is the starting value. A target entry with text replaces it, which keeps
        // characters that the system code page cannot express. In the same way an extension entry
        // overrules the type letters.
        MultiByteToWString(entries.target, part + PS::kSize, int32_t(linkLength),
                           platform::GetACP());
        WalkEntries(part + PS::kPictureAt + linkLength, partSize - PS::kPictureAt - linkLength,
                    entries);
        if (!entries.extension.empty()) type = ImageTypeFromExtension(entries.extension.c_str(), extension);
        object.Extra().linkTarget = entries.target;
        object.contentType = type;
        object.media = PartName(entries.target, PartName::kModeExternal);
        object.ids[0] = NextRelationshipId();
        // A linked SVG keeps its fallback picture among the link's entries.
        if (type == ContentTypeId::kImageSvg) {
            AttachSvgFallback(object, part + PS::kPictureAt + linkLength,
                              partSize - PS::kPictureAt - linkLength);
        }
        // A linked picture ends here: no media part is added and no image number used, even when
        // picture bytes follow in the record.
        return;
    }
    const uint8_t* bytes = part + start;
    const uint64_t count = end - start;
    if (count == 0) {
        AttachEmptyMetafile(object, stem, number);
        return;
    }
    if (type == kNoContentType) {
        // Unknown or missing letters: the bytes tell the type where they can.
        std::u16string sniffed;
        const ContentTypeId found = SniffImageType(bytes, count, sniffed);
        if (found != kNoContentType) {
            type = found;
            extension = sniffed;
        } else if (letters[0] != 0) {
            // The letters name a type that the lookup does not know and the bytes do not reveal.
            // The picture keeps its extension, in lower case if the lookup gave one and otherwise
            // the letters as they stand. The extension is registered with the package and the part
            // is declared with the PNG content type.
            for (char16_t& c : extension) c = char16_t(c >= u'A' && c <= u'Z' ? c + 32 : c);
            if (extension.empty()) {
                for (int i = 0; i < 3 && letters[i]; ++i) extension.push_back(char16_t(uint8_t(letters[i])));
            }
            context.package->AddImageExtension(extension);
            type = ContentTypeId::kImagePng;
        } else {
            AttachEmptyMetafile(object, stem, number);
            return;
        }
    }
    if (number == 0) number = ++context.objectCounters[0];
    const std::u16string name = u"/word/media/" + stem + ToU16(number) + u"." + extension;
    auto media = context.package->AddPart(PartName(name, PartName::kModePart), type);
    if (!media) ThrowError(kErrGeneral);
    // The placeholder picture is the object's own; other bytes stay in the
    // locked host buffer until the archive is written.
    const bool copy = object.kind == kObjectSignatureLine && object.SignatureWithoutPicture();
    media->SetBytes(bytes, uint32_t(count), copy);
    object.media = media->Name();
    object.contentType = type;
    object.ids[0] = NextRelationshipId();
    if (type == ContentTypeId::kImageSvg && trailerEntries != nullptr) {
        AttachSvgFallback(object, trailerEntries, trailerEntrySize);
    }
}

// Builds the picture that stands in for an SVG where a reader cannot show one. A link is
// preferred, then embedded bytes of a known type, and the empty metafile is the last resort. The
// result is a picture object with its own media and id that hangs on the SVG's object and appears
// in none of the lists.
void ObjectExport::AttachSvgFallback(PictureObject& object, const uint8_t* entries, uint64_t size) {
    LinkEntries found;
    WalkEntries(entries, size, found);
    auto fallback = std::make_unique<PictureObject>();
    // The copied head gives the fallback the extent of the SVG, which AttachEmptyMetafile needs
    // for its size. Only the type is changed, to an ordinary picture.
    fallback->head = object.head;
    St16(fallback->head.bytes.data() + 4, kTypePicture);
    fallback->kind = kObjectPicture;
    std::u16string extension;
    ContentTypeId type = ImageTypeFromExtension(found.fallbackExtension.c_str(), extension);
    ExportContext& context = ex_.context;
    if (!found.fallbackTarget.empty()) {
        fallback->Extra().linkTarget = found.fallbackTarget;
        fallback->media = PartName(found.fallbackTarget, PartName::kModeExternal);
        fallback->contentType = type;
        fallback->ids[0] = NextRelationshipId();
    } else if (found.fallbackBytes != nullptr && found.fallbackSize != 0 && type != kNoContentType) {
        const uint32_t number = ++context.objectCounters[0];
        const std::u16string name = u"/word/media/image" + ToU16(number) + u"." + extension;
        auto media = context.package->AddPart(PartName(name, PartName::kModePart), type);
        if (!media) ThrowError(kErrGeneral);
        media->SetBytes(found.fallbackBytes, found.fallbackSize, false);
        fallback->media = media->Name();
        fallback->contentType = type;
        fallback->ids[0] = NextRelationshipId();
    } else {
        AttachEmptyMetafile(*fallback, u"image", 0);
    }
    object.fallback = std::move(fallback);
}

// Builds the two parts of an embedded object, the presentation that is shown and the embedding
// that is opened. It returns false only when there is no storage to read; a part that cannot be
// added raises an error instead.
bool ObjectExport::CollectOleObject(OleExportObject& object, const uint8_t* item,
                                    uint32_t storageLength) {
    if (item == nullptr || storageLength == 0) return false;
    ExportContext& context = ex_.context;
    const uint8_t* storage = item + hostobj::OleItem::kStorage;
    CLSID clsid{};
    if (platform::ReadRootClsid(storage, storageLength, &clsid)) {
        object.progId = platform::ProgIdFromClsid(clsid);
    }
    // The name stored in the object itself is used only when the class id gave none. It has to be
    // settled before the package branch below, which picks the file extension by it.
    if (object.progId.empty()) object.progId = platform::ReadCompObjProgId(storage, storageLength);
    // The presentation the object's cache holds: a metafile as it stands, a
    // bitmap drawn into one, else the empty metafile of the object's extent;
    // a metafile is written with its placeable header.
    SharedBuffer wmf;
    platform::CachedPresentation cached;
    bool have = false;
    if (platform::ReadCachedPresentation(storage, storageLength, &cached)) {
        // 18 bytes is the size of a metafile's own header, so anything shorter cannot be one. Such
        // a presentation, like a bitmap that cannot be converted, leaves `have` false.
        if (cached.format == platform::CachedPresentation::kMetafilePict && cached.bytes.size() >= 18) {
            wmf.Resize(cached.bytes.size());
            std::memcpy(wmf.Data(), cached.bytes.data(), cached.bytes.size());
            have = true;
        } else if (cached.format == platform::CachedPresentation::kDib) {
            have = DibToWmf(cached.bytes.data(), cached.bytes.size(), wmf) != 0;
        }
    }
    if (!have) MakeMetafileHeader58(wmf, Himetric(object.Width()), Himetric(object.Height()));

    // A metafile that only carries an EMF (as the import caches an EMF
    // picture) is written as that EMF, the picture the object was shown by.
    std::vector<uint8_t> emf;
    // Has to be tested before a header is put in front, as an EMF is written without one. The
    // buffer is then filled anew, so its old content need not survive the resize.
    const bool isEmf = platform::EmfFromWinMetafile(wmf.Data(), wmf.Size(), &emf);
    if (isEmf) {
        std::memcpy(wmf.Resize(emf.size(), SharedBuffer::kNoContent), emf.data(), emf.size());
    } else if (!CheckPlaceableHeader(wmf.Data(), wmf.Size(), false)) {
        PrependPlaceableHeader(wmf, cached, object.Width(), object.Height());
    }

    // One number serves both parts, so OLEImage3.wmf belongs to OLEObject3.bin or to
    // Package3.xlsx.
    const uint32_t n = ++context.objectCounters[1];
    auto presentation = context.package->AddPart(
        PartName(u"/word/media/OLEImage" + ToU16(n) + (isEmf ? u".emf" : u".wmf"),
                 PartName::kModePart),
        isEmf ? ContentTypeId::kImageXEmf : ContentTypeId::kImageXWmf);
    if (!presentation) ThrowError(kErrGeneral);
    presentation->SetBuffer(wmf);
    object.presentation = presentation->Name();
    object.ids[0] = NextRelationshipId();
    // A package the import wrapped into a storage is written back as the
    // package it was, under the extension of its class.
    std::vector<uint8_t> packageBytes;
    object.package = platform::ReadWrappedPackage(storage, storageLength, &packageBytes);
    std::shared_ptr<CZelPackagePart> embedding;
    if (object.package) {
        const std::u16string_view progId(object.progId);
        // The dot belongs to the test: "Excel.Sheet.12" gives .xlsx, while a name that merely
        // begins with the same letters falls through to .zip.
        const char16_t* extension = progId.starts_with(u"Excel.")        ? u".xlsx"
                                    : progId.starts_with(u"PowerPoint.") ? u".pptx"
                                    : progId.starts_with(u"Word.")       ? u".docx"
                                                                         : u".zip";
        embedding = context.package->AddPart(
            PartName(u"/word/embeddings/Package" + ToU16(n) + extension, PartName::kModePart),
            ContentTypeId::kPackage);
        if (!embedding) ThrowError(kErrGeneral);
        SharedBuffer bytes;
        std::memcpy(bytes.Resize(packageBytes.size(), SharedBuffer::kNoContent), packageBytes.data(),
                    packageBytes.size());
        embedding->SetBuffer(bytes);
    } else {
        embedding = context.package->AddPart(
            PartName(u"/word/embeddings/OLEObject" + ToU16(n) + u".bin", PartName::kModePart),
            ContentTypeId::kOleObject);
        if (!embedding) ThrowError(kErrGeneral);
        // The storage is not copied, so the host buffer has to stay in place until the archive is
        // written. The unwrapped package above is a local vector and therefore goes into a buffer
        // that the part can keep.
        embedding->SetBytes(storage, storageLength, false);
    }
    object.embedding = embedding->Name();
    object.ids[1] = NextRelationshipId();
    return true;
}

}  // namespace mw
