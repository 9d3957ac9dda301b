/*
 * Imports a package through MV_Import, copies the resulting host document out of global memory and
 * sets up readers over the blocks of its main story. The constructor does all of this; the query
 * methods then only walk those readers. Record positions are 1-based, so each lookup into a
 * block's text subtracts one. After a failed import the bytes, view and block list stay
 * default-constructed, so check the result code first.
 */
#include "support/imported_document.h"

#include <cstring>

#include "mwdocx/mwdocx.h"
#include "support/zip_fixture.h"

namespace mwtest {

ImportedDocument::ImportedDocument(const std::string& docx, void* params) {
    HGLOBAL input = BytesToHGlobal(docx);
    // The slot works in both directions: it carries 1800 in and, after a result of 0, the global
    // handle of the document out.
    uint64_t slot = 1800;
    code_ = MV_Import(input, INVALID_HANDLE_VALUE, nullptr, &slot, params, 0);
    GlobalFree(input);
    if (code_ != 0) return;
    HGLOBAL document = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(slot));
    const size_t size = GlobalSize(document);
    const auto* data = static_cast<const uint8_t*>(GlobalLock(document));
    bytes_.assign(data, data + size);
    GlobalUnlock(document);
    GlobalFree(document);
    // Parses the member copy, not the locked memory, because the view and the block readers are
    // used long after the handle has been freed.
    view_ = mw::ParseHostDocument(bytes_.data(), bytes_.size());
    blocks_.Init(view_.firstBlock, view_.blocksEnd, view_.blockCount,
                 mw::HostBufferReader::kKeepStrings);
}

std::u16string ImportedDocument::MainText() const {
    std::u16string text;
    for (size_t i = 0; i < blocks_.Count(); ++i) {
        const mw::HostBufferReader& block = *blocks_.At(i);
        text.append(block.Text(), 0, block.N());
    }
    return text;
}

std::vector<HostParagraph> ImportedDocument::Paragraphs() const {
    std::vector<HostParagraph> out;
    for (size_t b = 0; b < blocks_.Count(); ++b) {
        const mw::HostBufferReader& block = *blocks_.At(b);
        const std::u16string& text = block.Text();
        for (uint32_t i = 0; i < block.paragraphs.count; ++i) {
            HostParagraph p;
            p.record = block.Paragraph(i);
            p.block = &block;
            if (p.record.format >= 1 && p.record.format <= block.paraFormats.count) {
                p.format = block.ParaFormat(p.record.format - 1);
            }
            const uint32_t start = p.record.start;
            const uint32_t end = p.record.end;
            // `end` is the position of the paragraph mark itself. With start 1 and end 6 the text
            // is indices 0 to 4 and the mark sits at index 5. A record with a range outside the
            // block is still returned, with empty text.
            if (start >= 1 && end >= start && end <= text.size()) {
                p.text = text.substr(start - 1, end - start);
            }
            out.push_back(std::move(p));
        }
    }
    return out;
}

bool ImportedDocument::RunAt(uint32_t position, mw::TextRun& run,
                             mw::HostCharFormat& format) const {
    for (size_t b = 0; b < blocks_.Count(); ++b) {
        const mw::HostBufferReader& block = *blocks_.At(b);
        for (uint32_t i = 0; i < block.runs.count; ++i) {
            const mw::TextRun r = block.Run(i);
            // A run covers start up to, but not including, start + length: start 5 with length 3
            // covers 5, 6 and 7. Blocks are tried in order and the first match wins.
            if (r.length == 0 || position < r.start || position >= r.start + r.length) continue;
            run = r;
            // Format numbers are 1-based and 0 means none. For 0 or a number past the table,
            // `format` keeps what the caller passed in.
            if (r.format >= 1 && r.format <= block.charFormats.count) {
                format = block.CharFormat(r.format - 1);
            }
            return true;
        }
    }
    return false;
}

std::string Utf8(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            // Joins a surrogate pair and steps over its second half: D83D DE00 gives 0x10000 +
            // 0xF400 + 0x200 = 0x1F600. An unpaired surrogate is not rejected; it goes through the
            // three-byte branch below.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace mwtest
