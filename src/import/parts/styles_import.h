// The import's styles: every StyleRecord of the styles part with its ids and
// names, the resolution of parents (merged parents first) and of built-in
// rows, the document's default and Normal styles, and the host style records
// made from them. The styles readers of CImport fill it; the paragraph and
// run readers ask it for a style's attributes and its host number.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/shared_buffer.h"
#include "common/string_table.h"
#include "host/host_records.h"
#include "import/parts/style_record.h"
#include "import/props/token_list.h"
#include "import/text/run_format.h"

namespace mw {

// The property list a token reader of a style fills.
enum StyleTokenKind : uint32_t {
    kStyleTokensNone = 0,
    kStyleTokensPPr = 1,
    kStyleTokensRPr = 2,
    kStyleTokensTblPr = 3,
    kStyleTokensTrPr = 4,
    kStyleTokensTcPr = 5,
};

class ImportStyles {
  public:
    // ---- the styles read (indices are 1-based; 0 names no style)
    const std::vector<StyleRecord>& Records() const { return styles_; }
    // The style of `style`; null for 0 or an index beyond the list.
    const StyleRecord* At(uint32_t style) const;
    // The style of `style` for the content pass to mark (its TOC tabs
    // written); null for 0 or an index beyond the list.
    StyleRecord* MutableAt(uint32_t style);
    // The style being read; null outside a w:style.
    StyleRecord* Current();
    uint32_t CurrentIndex() const { return current_; }
    // The index of the first style with that style id (interned first).
    uint32_t FindIndex(std::u16string_view styleId);
    // The index of the first style with style-id pool id `id`.
    uint32_t IndexById(uint32_t id) const;
    // The style's name and the text of a style-id pool id; empty for none.
    std::u16string NameOf(const StyleRecord& style) const;
    std::u16string IdText(uint32_t id) const;

    // The document's default paragraph and character styles (0 none). After
    // the hand-over to the host the default paragraph style is never 0.
    uint32_t DefaultParagraphStyle() const { return defaultParaStyle_; }
    uint32_t DefaultCharacterStyle() const { return defaultCharStyle_; }
    // The style that maps to the built-in Normal and the character style
    // that maps to Default Paragraph Font (0 none).
    uint32_t NormalStyle() const { return normalStyle_; }
    uint32_t DefaultFontStyle() const { return defaultFontStyle_; }
    // The host's style number of `style`: its own when it was sent, else
    // that of the style sent as Normal; 0 for no style.
    uint16_t HostStyleId(uint32_t style) const;
    // The built-in row of `style`; -1 for none or no style.
    int32_t BuiltinIndex(uint32_t style) const;
    // Applies the style's paragraph list (not for a character style) to
    // `para` and its run list to `run` with `runOption`; a null target is
    // skipped, as is an index that names no style.
    void ApplyStyleTokens(uint32_t style, ParaAttrSet* para, CharAttrSet* run,
                          uint8_t runOption) const;
    // Styles whose w:style ended in the last part read.
    uint32_t StylesRead() const { return stylesRead_; }

    // ---- reading the part
    // A part's parse begins and ends; EndPart closes the step (also after a
    // failure).
    void BeginPart();
    void EndParse();
    void EndPart();
    // Starts a style with the document defaults as its attribute sets; null
    // (the w:style is passed over) once the part gave kMaxStyles styles.
    StyleRecord* BeginStyle(const ParaAttrSet& paraDefaults, const CharAttrSet& charDefaults);
    // The current style's w:styleId; EndStyleAttributes makes the style
    // the one its id names when no earlier style has that id.
    void SetStyleId(std::u16string_view styleId);
    void EndStyleAttributes();
    // The current style's w:name: a name another style took becomes unique.
    void SetName(const std::u16string& name);
    // The current style's w:basedOn (`styleId` empty without w:val): the
    // parent is resolved now when it fits, kept for the end of the part
    // when it is not read yet, else dropped.
    void SetBasedOn(std::u16string_view styleId);
    void SetNext(std::u16string_view styleId);
    void SetLink(std::u16string_view styleId);
    // A token reader of `kind` starts for the current style; the list it
    // filled is taken (and `tokens` emptied) at its end, into the style's
    // own lists or those of its current table condition.
    void BeginTokens(uint32_t kind) { tokenKind_ = kind; }
    void TakeTokens(PropertyTokenList& tokens, const std::array<uint32_t, 2>& runMasks);
    // The current w:style ends: defaults, built-in row and name settled. A
    // style the host would store beyond its 0x7FFF (Normal excepted), or one
    // of another kind beyond 0x7FFF of those, is dropped with its id.
    void EndStyle();
    // The part's w:styles ends: parents resolved and merged, attribute sets
    // computed from the merged lists.
    void EndStyles();
    // Drops every style, the host records and the defaults; the styles are
    // unavailable and the step failed.
    void Clear();

    // ---- hand-over to the host
    // Numbers the styles sent to the host (a Normal style made from the
    // defaults when the part has none) and empties the host block; returns
    // their count. Beyond the host's 0x7FFF styles the later ones are left
    // out and their ids forgotten.
    uint32_t NumberForHost(const ParaAttrSet& paraDefaults, const CharAttrSet& charDefaults);
    // Appends the host record of style `style` with its character part
    // `run` (the host form of its run attributes) and paragraph part `para`.
    // REQUIRES: At(style) is not null.
    void AppendHostRecord(uint32_t style, const HostRunFormat& run, const HostParaFormat& para);
    // The records are complete: `count` styles were sent.
    void FinishHost(uint32_t count);
    const SharedBuffer& HostBlock() const { return block_; }
    uint32_t StylesSent() const { return stylesSent_; }

    // The styles part is being read (its paragraph and run readers build
    // formats without recording runs).
    bool definitionMode = false;
    // The styles part failed or had no styles: no style is named anywhere.
    bool unavailable = false;

  private:
    // The pool id of a name that collides with nothing: `name` itself or
    // `name` followed by 1, 2, ...; `name` becomes the name taken.
    uint32_t AddUniqueName(std::u16string& name, bool checkExisting, bool allowNormal);
    // The built-in row taken for `style` (its name, else its id, of a fitting
    // kind), or a value above 375; names TOC styles.
    uint32_t ResolveBuiltin(StyleRecord& style);
    void ResolvePendingBasedOn();
    // Merges the chain above `style` into it (parents first); false on a
    // basedOn cycle.
    bool ResolveBasedOn(uint32_t style);
    // Appends a paragraph style "Normal" sent to the host; its index.
    uint32_t CreateNormalStyle(const ParaAttrSet& paraDefaults, const CharAttrSet& charDefaults);
    // Records `style` as the first with its style id.
    void IndexStyleId(uint32_t style);

    std::vector<StyleRecord> styles_;
    uint32_t current_ = 0;
    uint32_t stylesRead_ = 0;
    // Styles kept of the kinds the host stores and of the others.
    uint32_t hostStylesKept_ = 0;
    uint32_t otherStylesKept_ = 0;
    uint32_t defaultParaStyle_ = 0;
    uint32_t normalStyle_ = 0;
    uint32_t defaultCharStyle_ = 0;
    uint32_t defaultFontStyle_ = 0;
    uint32_t stylesSent_ = 0;
    uint32_t hostNormalNumber_ = 0;  // host number of the style sent as Normal
    CStringTable names_;
    CStringTable ids_;
    // Style-id pool id to the index of the first style with it.
    std::vector<uint32_t> indexById_;
    SharedBuffer block_;
    // 0x1 styles being read, 0x2 character style converted, 0x4 styles
    // failed, 0x8 parse running.
    uint32_t status_ = 0;
    uint32_t tokenKind_ = kStyleTokensNone;
    // Token words of all merged lists, against the merge budget.
    size_t mergedTokenWords_ = 0;
    // The next counter to try for a numbered variant of a name.
    std::unordered_map<std::u16string, uint32_t> nameCounters_;
};

}  // namespace mw
