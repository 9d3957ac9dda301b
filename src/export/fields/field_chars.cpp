/*
 * Writes the marks and the instruction text of complex fields and makes text fit to stand in them.
 * WriteFldChar keeps the exporter's kExpComplexFieldOpen flag in step with the marks: begin sets
 * it, end needs it and clears it, so a second end after one begin writes nothing. WriteInstrText
 * cleans its text before it asks for a run, so a rejected instruction leaves no empty run behind.
 */
#include "export/fields/field_chars.h"

#include "export/export_dom.h"
#include "export/exporter.h"

namespace mw {

namespace {

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

DomNode* WriteFldChar(CExporter& exporter, DomNode* parent, FldCharType type) {
    if (parent == nullptr) return nullptr;
    // Indexed by the value of FldCharType, so the order of the names must match the enum.
    static constexpr const char16_t* kTypeNames[] = {u"begin", u"end", u"separate"};
    if (type == FldCharType::kEnd) {
        if (!(exporter.flags & kExpComplexFieldOpen)) return nullptr;
        exporter.flags &= ~kExpComplexFieldOpen;
    } else if (type == FldCharType::kBegin) {
        exporter.flags |= kExpComplexFieldOpen;
    }
    DomNode* run = exporter.StartRun(parent);
    if (run == nullptr) return nullptr;
    DomNode* node = AddW(run, ElementCode::fldChar);
    SetAttr(node, u"w:fldCharType", kTypeNames[uint32_t(type)]);
    return node;
}

bool WriteInstrText(CExporter& exporter, DomNode* parent, std::u16string_view instruction) {
    if (parent == nullptr) return false;
    std::u16string text = CleanFieldText(instruction);
    if (text.empty()) return false;
    if (text.front() != u' ') text.insert(text.begin(), u' ');
    if (text.back() != u' ') text.push_back(u' ');
    DomNode* run = exporter.StartRun(parent);
    if (run == nullptr) return false;
    const bool deleted = (exporter.run.record.revision & 2) != 0;
    DomNode* node = AddW(run, deleted ? ElementCode::delInstrText : ElementCode::instrText);
    // Without this attribute a reader may drop the blanks at both ends.
    SetDomAttributeNS(node->document, node, u"space", u"xml", u"preserve");
    CZelDomTree::SetText(node, text);
    return true;
}

void AppendQuotedArgument(std::u16string& out, std::u16string_view text) {
    out.push_back(u'"');
    for (const char16_t c : text) {
        if (c == u'\\') {
            out.append(u"\\\\");
        } else if (c == u'"') {
            out.append(u"%22");
        } else {
            out.push_back(c);
        }
    }
    out.push_back(u'"');
}

std::u16string CleanFieldText(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\t') {
            out.push_back(u' ');
        } else if (c < 0x20 || (c >= 0xFDD0 && c <= 0xFDEF) || c == 0xFFFE || c == 0xFFFF ||
                   IsLowSurrogate(c)) {
            continue;
        } else if (IsHighSurrogate(c)) {
            // A high surrogate without its partner is dropped alone; i stays put, so the next unit
            // is still judged by itself.
            if (i + 1 >= text.size() || !IsLowSurrogate(text[i + 1])) continue;
            // Moves i onto the low unit, so the pair is kept or dropped as a whole: D83F DFFE,
            // which is U+1FFFE, is dropped.
            const char16_t low = text[++i];
            // A pair that encodes U+xxFFFE or U+xxFFFF is a noncharacter too.
            if ((low & 0x3FF) >= 0x3FE && (c & 0x3F) == 0x3F) continue;
            out.push_back(c);
            out.push_back(low);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace mw
