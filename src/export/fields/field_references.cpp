// The bookmarks that the fields and links of the host document refer to. A
// hidden bookmark ("_Ref...", "_Hlk...") is written under its own name when
// a cross reference or a link to a place names it; any other hidden name gets
// the "mvbm_" prefix that keeps it visible. The host's field records of the
// main story, of every header and footer and of every text box are read
// once, on the first hidden name met.
#include <unordered_set>

#include "common/error.h"
#include "export/exporter.h"
#include "export/objects/export_object.h"
#include "host/bookmark_names.h"
#include "host/host_attribute_list.h"
#include "host/le_bytes.h"

namespace mw {

namespace {

constexpr uint8_t kLinkKind = 1;          // an address, optionally with "#" and a place
constexpr uint8_t kPlaceLinkKind = 2;     // a place in the document
constexpr uint8_t kKeywordFieldKind = 7;  // keyword and arguments, NUL-separated
constexpr uint8_t kInstructionKind = 8;   // a complete instruction

// The references of one field data record.
void AddRecordReferences(const uint8_t* head, BookmarkReferences& references,
                         std::u16string& text) {
    const uint8_t kind = head[HostAttributeRecord::kKind];
    if (kind != kLinkKind && kind != kPlaceLinkKind && kind != kKeywordFieldKind &&
        kind != kInstructionKind) {
        return;
    }
    const uint32_t length = hostfmt::Ld32(head + HostAttributeRecord::kLength) / 2;
    const uint8_t* payload = head + HostAttributeRecord::kHeadSize;
    text.clear();
    for (uint32_t i = 0; i < length; ++i) {
        char16_t c = char16_t(hostfmt::Ld16(payload + 2 * uint64_t(i)));
        if (c == 0) {
            // The strings of a keyword field are its words.
            if (kind != kKeywordFieldKind) break;
            c = u' ';
        }
        text.push_back(c);
    }
    switch (kind) {
        case kLinkKind:
            if (const size_t hash = text.find(u'#'); hash != std::u16string::npos) {
                references.Add(std::u16string_view(text).substr(hash + 1));
            }
            break;
        case kPlaceLinkKind:
            references.Add(std::u16string_view(text).substr(!text.empty() && text[0] == u'#'));
            break;
        default:
            references.AddFromInstruction(text);
            break;
    }
}

// The references of the field records of a story's blocks.
void AddStoryReferences(const uint8_t* first, const uint8_t* limit, uint32_t blockCount,
                        BookmarkReferences& references) {
    if (first == nullptr || blockCount == 0) return;
    HostBufferList blocks;
    blocks.Init(first, limit, blockCount, 0);
    std::u16string text;
    for (size_t b = 0; b < blocks.Count(); ++b) {
        const BlockSection& s = blocks.At(b)->attributes;
        if (!s.present) continue;
        const uint8_t* p = s.data;
        const uint8_t* end = s.data + s.bytes;
        for (uint32_t i = 0; i < s.count; ++i) {
            if (uint64_t(end - p) < HostAttributeRecord::kHeadSize) break;
            const uint64_t size = HostAttributeRecord::kHeadSize +
                                  uint64_t(hostfmt::Ld32(p + HostAttributeRecord::kLength));
            if (size > uint64_t(end - p)) break;
            AddRecordReferences(p, references, text);
            p += size;
        }
    }
}

}  // namespace

bool CExporter::KeepsHiddenBookmarkName(std::u16string_view name) {
    if (!IsReferableHiddenBookmark(name)) return false;
    if (!context.bookmarkReferencesRead) {
        context.bookmarkReferencesRead = true;
        const CExporter* root = this;
        while (root->parent != nullptr) root = root->parent;
        const HostDocumentView& view = root->hostView;
        AddStoryReferences(view.firstBlock, view.blocksEnd, view.blockCount,
                           context.bookmarkReferences);
        // The text boxes' stories: each a host buffer of its own (one that
        // does not parse is left to its writer to refuse).
        for (const auto& lists : root->objectLists) {
            for (const std::vector<ExportObject*>& objects : lists) {
                for (const ExportObject* object : objects) {
                    if (object == nullptr || object->kind != kObjectTextFrame) continue;
                    const auto* frame = static_cast<const FrameState*>(object);
                    if (frame->hostBuffer == nullptr) continue;
                    try {
                        const HostDocumentView story =
                            ParseHostDocument(frame->hostBuffer, frame->hostBufferSize);
                        AddStoryReferences(story.firstBlock, story.blocksEnd, story.blockCount,
                                           context.bookmarkReferences);
                    } catch (const exception&) {
                    }
                }
            }
        }
        // Sections may share a header or footer story: each is read once.
        std::unordered_set<const uint8_t*> read;
        for (const ExportSection& section : root->sections) {
            for (const ExportSlot& story : section.slot) {
                if (story.block == nullptr || !read.insert(story.block).second) continue;
                AddStoryReferences(story.block, story.block + story.size, 1,
                                   context.bookmarkReferences);
            }
        }
    }
    return context.bookmarkReferences.Contains(name);
}

}  // namespace mw
