// Exporter services shared by the field, form-field, table and object
// writers: field text, field continuation, the field state, embedded-object
// records and the text height measured through the host window.
#include <cstring>

#include "export/exporter.h"
#include "export/position_marks.h"
#include "host/le_bytes.h"
#include "platform/window.h"

namespace mw {

// Collects the text of the field's consecutive runs into `out`, going on into later blocks when
// the field reaches the block end. Returns the 1-based number of its first run in the current
// block, 0 when there is none.
uint32_t CExporter::GetFieldText(uint16_t fieldId, std::u16string& out) {
    out.clear();
    if (fieldId == 0 || currentBlock == nullptr || currentBlock->runs.count == 0) return 0;
    const HostBufferReader& block = *currentBlock;
    const std::u16string& text = block.Text();
    uint32_t first = 0;
    uint32_t i = 0;
    for (; i < block.runs.count; ++i) {
        if (block.Run(i).attrId == fieldId) break;
    }
    if (i == block.runs.count) return 0;
    first = i + 1;
    auto appendRun = [&](const HostBufferReader& b, const std::u16string& t, uint32_t index) {
        const TextRun r = b.Run(index);
        // Run starts are 1-based and the length is clipped to the text: start 4 and length 10 in 8
        // characters append the last 5.
        if (r.start == 0 || r.start > t.size()) return;
        const size_t length = std::min<size_t>(r.length, t.size() - (r.start - 1));
        out.append(t, r.start - 1, length);
    };
    for (; i < block.runs.count && block.Run(i).attrId == fieldId; ++i) appendRun(block, text, i);
    if (i == block.runs.count && !block.lastBlock && markModel) {
        HostBufferList& list = markModel->Blocks();
        for (size_t b = block.number; b < list.Count(); ++b) {
            const HostBufferReader& next = *list.At(b);
            uint32_t k = 0;
            for (; k < next.runs.count && next.Run(k).attrId == fieldId; ++k) {
                appendRun(next, next.Text(), k);
            }
            // A run with another id, or a block without runs, ends the field.
            if (k < next.runs.count || next.runs.count == 0) break;
        }
    }
    return first;
}

bool CExporter::RecordHasFieldId(const HostBufferReader* blockReader, uint32_t fieldId) const {
    if (blockReader == nullptr || blockReader->runs.count == 0) return false;
    // A zero id stands for the open field. Just the block's first run is compared, so the result
    // tells whether the field continues into the block.
    const uint32_t id = fieldId != 0 ? fieldId : openFieldId;
    if (id == 0) return false;
    return blockReader->Run(0).attrId == id;
}

// Leaves kExpComplexFieldOpen in flags and fieldBookmarkId as they are.
void CExporter::ResetFieldState() {
    openFieldId = 0;
    openFieldFlags[0] = openFieldFlags[1] = 0;
    openFieldData = 0;
    formField.reset();
}

// Returns the byte count at offset 38 when the class matches, else 0. The count must fit behind
// byte 42: a 100-byte record needs 96 in its first field and a count of at most 58.
uint32_t CExporter::IsEmbeddedObjectRecord(const uint8_t* record, uint64_t size) {
    // Each record is judged on its own: a malformed one gives the
    // placeholder without changing how the next records are read.
    if (record == nullptr || size <= 42 || hostfmt::Ld32(record) + uint64_t(4) != size ||
        hostfmt::Ld32(record + 38) >= hostfmt::Ld32(record) ||
        hostfmt::Ld32(record + 38) > size - 42) {
        return 0;
    }
    flags |= kExpObjectClassTested;
    if (hostfmt::Ld16(record + 8) == 10 && std::memcmp(record + 10, "CMvobjItem", 10) == 0) {
        flags |= kExpObjectClassEmbedded;
        return hostfmt::Ld32(record + 38);
    }
    flags &= ~kExpObjectClassEmbedded;
    return 0;
}

uint32_t CExporter::MeasureTextHeight(const uint8_t* block, uint64_t blockSize, int32_t width) {
    if (hostWindow == nullptr || docData == nullptr || block == nullptr || width < 0) return 0;
    // Header, block, 8 bytes, document data and a closing 2: 100 block bytes and 50 data bytes
    // make 174.
    const uint64_t size = 14 + blockSize + 8 + docDataSize + 2;
    GlobalMemory buffer;
    // GHND zeroes the memory, so header bytes 8 to 13 (blob count and blob area offset) are 0
    // without being written.
    auto* p = static_cast<uint8_t*>(buffer.AllocateLocked(GHND, size));
    if (p == nullptr) return 0;
    hostfmt::St16(p, uint16_t(hostVersion));
    hostfmt::St16(p + 2, 1);
    hostfmt::St32(p + 4, 14);
    std::memcpy(p + 14, block, blockSize);
    uint8_t* q = p + 14 + blockSize;
    hostfmt::St32(q, 0);
    hostfmt::St32(q + 4, docDataSize);
    std::memcpy(q + 8, docData, docDataSize);
    hostfmt::St16(q + 8 + docDataSize, 0);
    // The window gets the movable handle, not the pointer, so the lock is released first.
    buffer.Unlock();
    MW_RECT rect{0, 0, width, 0};
    // SendMessage returns after the window has handled the message, so the local buffer and rect
    // live long enough.
    const intptr_t result =
        platform::SendMessage(hostWindow, 1300, uintptr_t(buffer.Handle()), intptr_t(&rect));
    if ((result & 0xFFFF) != 0 && rect.bottom > rect.top) return uint32_t(rect.bottom - rect.top);
    return 0;
}

}  // namespace mw
