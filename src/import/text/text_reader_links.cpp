// The links from the paragraph and run readers to the style readers.
#include "import/core/cimport.h"

namespace mw {

// ---- styles and lists

bool CImport::LinkSelectStyleByIndex(uint32_t style) {
    return SelectStyleByIndex(style);
}

uint32_t CImport::LinkFindStyleIndex(const std::u16string& id) {
    return FindStyleIndex(id);
}

uint32_t CImport::LinkDefaultParagraphStyle() const {
    return defaultParaStyle_;
}

uint32_t CImport::LinkDefaultCharacterStyle() const {
    return defaultCharStyle_;
}

uint16_t CImport::LinkHostStyleId(uint32_t style) const {
    if (style == 0 || style > styles_.size()) return 0;
    uint32_t number = styles_[style - 1].hostNumber;
    if (number == 0) number = hostNormalNumber_;
    return static_cast<uint16_t>(number);
}

int32_t CImport::LinkBuiltinStyleIndex(uint32_t style) const {
    return style != 0 && style <= styles_.size() ? styles_[style - 1].builtin : -1;
}

void CImport::LinkApplyStyleTokens(uint32_t style, ParaAttrSet* para, CharAttrSet* run,
                                   uint8_t runOption) {
    if (style == 0 || style > styles_.size()) return;
    const StyleRecord& s = styles_[style - 1];
    if (para != nullptr && s.type != kStyleCharacter) para->ApplyTokens(s.pPr);
    if (run != nullptr) run->ApplyTokens(s.rPr, runOption);
}

}  // namespace mw
