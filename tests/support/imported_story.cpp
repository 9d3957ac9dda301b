/*
 * Imports a package and copies the main story of the resulting host document into strings and
 * vectors: the joined text, the runs and the paragraphs. All blocks are read while the document's
 * memory is locked, and the handle is freed before returning. Run records keep their positions
 * relative to their own block, so they do not index the joined story text directly.
 */
#include "support/imported_story.h"

#include <cstring>

#include "host/host_buffer_reader.h"
#include "host/host_document.h"
#include "mwdocx/mwdocx.h"

namespace mwtest {

// Reads the first two format bytes as a signed little-endian number, so F4 FF gives -12.
int16_t StoryRun::Height() const {
    return static_cast<int16_t>(format.bytes[0] | (format.bytes[1] << 8));
}

uint16_t StoryRun::Weight() const {
    return static_cast<uint16_t>(format.bytes[mw::HostCharFormat::kWeight] |
                                 (format.bytes[mw::HostCharFormat::kWeight + 1] << 8));
}

// The needle has to lie within a single run; text split across two runs is not found. An empty
// needle matches the first run.
const StoryRun* ImportedStory::RunWith(std::u16string_view needle) const {
    for (const StoryRun& r : runs) {
        if (r.text.find(needle) != std::u16string::npos) return &r;
    }
    return nullptr;
}

uint16_t ImportMainStory(const std::string& docx, ImportedStory* out) {
    *out = ImportedStory{};
    HGLOBAL input = GlobalAlloc(GMEM_MOVEABLE, docx.size());
    std::memcpy(GlobalLock(input), docx.data(), docx.size());
    GlobalUnlock(input);
    uint64_t slot = 1800;
    const uint16_t rc = MV_Import(input, INVALID_HANDLE_VALUE, nullptr, &slot, nullptr, 0);
    GlobalFree(input);
    if (rc != 0) return rc;
    HGLOBAL document = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(slot));
    const auto* data = static_cast<const uint8_t*>(GlobalLock(document));
    const uint64_t size = GlobalSize(document);
    const mw::HostDocumentView view = mw::ParseHostDocument(data, size);
    mw::HostBufferList list;
    list.Init(view.firstBlock, view.blocksEnd, view.blockCount, 0);
    for (size_t b = 0; b < list.Count(); ++b) {
        const mw::HostBufferReader& block = *list.At(b);
        const std::u16string& text = block.Text();
        const size_t base = out->text.size();
        out->text += text;
        for (uint32_t i = 0; i < block.runs.count; ++i) {
            StoryRun r;
            r.run = block.Run(i);
            if (r.run.format != 0 && r.run.format <= block.charFormats.count) {
                r.format = block.CharFormat(r.run.format - 1u);
            }
            // The check on `start` keeps substr from throwing; a length that runs past the block
            // is cut at its end.
            if (r.run.start >= 1 && r.run.start <= text.size()) {
                r.text = text.substr(r.run.start - 1, r.run.length);
            }
            out->runs.push_back(std::move(r));
        }
        for (uint32_t i = 0; i < block.paragraphs.count; ++i) {
            const mw::ParagraphRecord p = block.Paragraph(i);
            StoryParagraph para;
            if (p.start >= 1 && p.end >= p.start && p.end <= text.size()) {
                para.text = text.substr(p.start - 1, p.end - p.start);
                // `end` is the 1-based position of the mark: with start 1 and end 4 the text is
                // indices 0 to 2 and the mark index 3. The range check above keeps end - 1 from
                // wrapping below zero.
                para.mark = text[p.end - 1];
            }
            if (p.format != 0 && p.format <= block.paraFormats.count) {
                para.format = block.ParaFormat(p.format - 1u);
            }
            out->paragraphs.push_back(std::move(para));
        }
        (void)base;
    }
    // Unlocked only after the loop, since the readers were set up over the locked memory.
    GlobalUnlock(document);
    GlobalFree(document);
    return 0;
}

}  // namespace mwtest
