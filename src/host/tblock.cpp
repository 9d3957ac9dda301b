/*
 * Builds text blocks and searches them for special characters. The bytes of an empty story are
 * laid out once, in a constant template filled during static initialization, and each empty block
 * copies them and then changes only the font height. The search decodes the block anew on each
 * call and turns a block that cannot be read into the answer 0 instead of passing the exception
 * on.
 */
#include "host/tblock.h"

#include <cstring>

#include "host/host_block_format.h"
#include "host/host_buffer_reader.h"
#include "host/host_records.h"
#include "host/le_bytes.h"

namespace mw {

using namespace hostfmt;
using namespace hostblock;

namespace {

// The empty story: no characters, one run, format, paragraph and paragraph
// format, the character format extension (F 0x1) only.
struct EmptyBlockTemplate {
    // Starts as zeros, so the constructor writes only fields that differ from 0; the rest of the
    // font name stays zero as well.
    uint8_t b[kEmptyBlockSize] = {};
    EmptyBlockTemplate() {
        uint8_t* p = b;
        St32(p, kUtf16HeaderBits);
        p += kHeaderWordSize + 2;  // the final 0
        St32(p + kInfoSizeField, kEmptyBlockSize - uint32_t(p - b) - 4);
        St16(p + kInfoRuns, 1);
        St16(p + kInfoCharFormats, 1);
        St16(p + kInfoParagraphs, 1);
        St16(p + kInfoParaFormats, 1);
        St16(p + kInfoFlags, kFCharFormatExt);
        p += kInfoSize;
        TextRun run;
        run.format = 1;
        run.start = 1;
        HostRunRecord::EncodeTo(run, p, nullptr);
        p += kRunSize;
        uint8_t* cf = p;
        St16(cf + HostCharFormat::kHeight, uint16_t(-200));
        St16(cf + HostCharFormat::kWeight, 400);
        std::memcpy(cf + HostCharFormat::kFaceName, "Arial", 5);
        p += kCharFormatBaseSize;
        ParagraphRecord par;
        par.format = 1;
        par.start = 1;
        par.end = 1;
        HostParagraphRecord::EncodeTo(par, p, nullptr);
        p += kParagraphSize;
        St32(p + HostParaFormat::kLineSpacing, 100);
        // Each tab takes 3 bytes from offset 20 on, a byte 1 and a u16 multiple of 1134: for i = 1
        // the byte lies at 23 and 2268 at 24.
        for (uint32_t i = 0; i < HostParaFormat::kTabCount; ++i) {
            p[20 + 3 * i] = 1;
            St16(p + 20 + 3 * i + 1, uint16_t(1134 * (i + 1)));
        }
        p += kParaFormatBaseSize;
        const char16_t* name = u"Arial";
        for (int i = 0; i < 5; ++i) St16(p + 16 + 2 * i, uint16_t(name[i]));
        p += kCharFormatExtSize;
    }
};

const EmptyBlockTemplate kEmptyTemplate;

// Where the character format begins. The assertion below stops the build when the record sizes no
// longer add up to the size of the template array.
constexpr uint32_t kEmptyFontHeightAt = kHeaderWordSize + 2 + kInfoSize + kRunSize;
static_assert(kHeaderWordSize + 2 + kInfoSize + kRunSize + kCharFormatBaseSize + kParagraphSize +
                  kParaFormatBaseSize + kCharFormatExtSize ==
              kEmptyBlockSize);

}  // namespace

void TBlock::FillEmptyStory() {
    uint8_t* p = bytes.Resize(kEmptyBlockSize, SharedBuffer::kZeroAll);
    std::memcpy(p, kEmptyTemplate.b, kEmptyBlockSize);
    St16(p + kEmptyFontHeightAt, uint16_t(-10));
}

uint32_t TBlock::FindSpecialChar(uint32_t from) const {
    try {
        HostBufferReader r;
        r.Attach(bytes.Data(), bytes.Data() + bytes.Size(), 0);
        const std::u16string& t = r.Text();
        // Positions count from 1, so 0 and 1 both begin at t[0]; from = 5 begins at t[4], and a
        // hit there returns 5.
        for (size_t i = from ? from - 1 : 0; i < t.size(); ++i) {
            const char16_t c = t[i];
            if ((c >= 0xFDD0 && c <= 0xFDEF) || c == 0xFFFE || c == 0xFFFF) return uint32_t(i + 1);
        }
    } catch (const mw::exception&) {
    }
    return 0;
}

std::shared_ptr<TBlock> MakeTBlock(uint32_t start, uint32_t end, uint32_t specialCount) {
    auto b = std::make_shared<TBlock>();
    b->start = start;
    b->end = end;
    b->specialCount = specialCount;
    return b;
}

std::shared_ptr<TBlock> MakeEmptyTBlock() {
    auto b = MakeTBlock(0, 0, 0);
    b->FillEmptyStory();
    return b;
}

}  // namespace mw
