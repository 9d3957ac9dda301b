// Markup compatibility: mc:AlternateContent, mc:Choice and mc:Fallback. A
// Choice is read only when it requires one of the drawing namespaces the
// import understands, at the place in the document where they belong;
// otherwise the Fallback is read.
#include "import/core/cimport.h"

namespace mw {

namespace {

constexpr int32_t kMcAlternateContent = static_cast<int32_t>(ElementCode::AlternateContent);
constexpr int32_t kMcChoice = static_cast<int32_t>(ElementCode::Choice);
constexpr int32_t kMcFallback = static_cast<int32_t>(ElementCode::Fallback);
constexpr int32_t kNsMc = static_cast<int32_t>(NamespaceId::kMarkupCompatibility);

// Both fields have to match: the namespace the Choice requires and the element around the
// mc:AlternateContent.
struct RequirableNamespace {
    NamespaceId ns;
    ElementCode enclosing;
};

// A Choice requiring the 2010 shape namespace is taken inside a run but declined directly inside a
// paragraph, where the Fallback is read.
constexpr RequirableNamespace kRequirable[] = {
    {NamespaceId::kWord2008WordprocessingGroup, ElementCode::r},
    {NamespaceId::kWord2008WordprocessingShape, ElementCode::r},
    {NamespaceId::kWord2010WordprocessingCanvas, ElementCode::r},
    {NamespaceId::kWord2010WordprocessingGroup, ElementCode::r},
    {NamespaceId::kWord2010WordprocessingShape, ElementCode::r},
    {NamespaceId::kWord2010WordprocessingDrawing, ElementCode::anchor},
    {NamespaceId::kUrnVml, ElementCode::r},
};

}  // namespace

bool CImport::ParentIsAlternateContent() const {
    // An element at depth 1 has only the document level above it, which is no element.
    if (depth_ < 2) return false;
    const ElementEntry& parent = elements_[depth_ - 1];
    return parent.ns == kNsMc && parent.elementCode == kMcAlternateContent;
}

void CImport::SkipMcBranch() {
    // Skipped: the frame saves the child handler, nothing is current and the
    // skip depth stays at the branch.
    PushEndHandler(&CImport::PopHandler);
}

// startElement calls this for each mc element it dispatches, in place of the child handler.
// mcLevel_ counts the open AlternateContent elements, and mcTaken_ tells whether the innermost one
// has had a branch chosen.
void CImport::OnMarkupCompatibility() {
    switch (CurrentCode()) {
        case kMcAlternateContent: {
            if (mcLevel_ != 0) {
                // The outer element's choice is put aside before the inner one starts. Entering
                // the second level finds mcLevel_ at 1 and writes entry 0, which
                // EndAlternateContent reads back.
                const size_t bit = mcLevel_ - 1;
                if (bit < mcSaved_.size()) {
                    mcSaved_[bit] = mcTaken_ != 0;
                } else {
                    mcSaved_.push_back(mcTaken_ != 0);
                }
            }
            ++mcLevel_;
            mcTaken_ = 0;
            HandlerFrame& frame = frames_[depth_];
            frame.savedChild = childHandler_;
            frame.end = &CImport::EndAlternateContent;
            // With the skip lifted and the child handler left in force, the branches are
            // dispatched, and a chosen branch is read as if its content stood in place of the
            // mc:AlternateContent.
            skipDepth_ = 0;
            return;
        }
        case kMcChoice: {
            if (ParentIsAlternateContent() && mcTaken_ == 0) {
                // NextAttribute normally keeps mc attributes back. With this flag it delivers
                // Requires after the last attribute, when the declarations on the Choice itself
                // are already in the prefix map.
                stateFlags_ |= kStateRequiresEval;
                while (NextAttribute()) {
                    if (cursor_.ns == kNsMc &&
                        cursor_.code == static_cast<int32_t>(AttributeCode::Requires)) {
                        EvaluateRequires(cursor_.value);
                    }
                }
                stateFlags_ &= ~kStateRequiresEval;
                // EvaluateRequires has set up the frame for the accepted branch, so it must not be
                // skipped below.
                if (mcTaken_ != 0) return;
            }
            SkipMcBranch();
            return;
        }
        case kMcFallback: {
            if (ParentIsAlternateContent() && mcTaken_ == 0) {
                // Marks the Fallback as the chosen branch too, so any further branch of the same
                // element is skipped.
                mcTaken_ = 1;
                HandlerFrame& frame = frames_[depth_];
                frame.savedChild = childHandler_;
                frame.end = &CImport::PopHandler;
                skipDepth_ = 0;
                return;
            }
            SkipMcBranch();
            return;
        }
        default:
            // Any other element of the namespace is skipped with its subtree.
            return;
    }
}

void CImport::EndAlternateContent() {
    if (mcLevel_ == 0) return;
    --mcLevel_;
    if (mcLevel_ > 0) {
        const size_t bit = mcLevel_ - 1;
        mcTaken_ = bit < mcSaved_.size() && mcSaved_[bit] ? 1 : 0;
    } else {
        mcTaken_ = 0;
    }
    stateFlags_ &= ~kStateRequiresEval;
}

void CImport::EvaluateRequires(std::u16string_view requiresValue) {
    if (mcTaken_ != 0) return;
    // With false the mc elements are stepped over, which gives the element around the
    // mc:AlternateContent and not the mc:AlternateContent itself.
    const int32_t enclosing = EnclosingElement(false);
    std::vector<std::pair<std::u16string, std::u16string>> scope;
    CollectInScopeNamespaces(scope);
    std::u16string key = u"xmlns:";
    key.append(requiresValue);
    int32_t ns = -1;
    for (const auto& [name, uri] : scope) {
        if (name == key) {
            ns = static_cast<int32_t>(FindNamespaceId(uri));
            break;
        }
    }
    if (ns < 0) return;
    bool accepted = false;
    bool vml = false;
    for (const RequirableNamespace& row : kRequirable) {
        if (static_cast<int32_t>(row.ns) == ns &&
            static_cast<int32_t>(row.enclosing) == enclosing) {
            accepted = true;
            vml = row.ns == NamespaceId::kUrnVml;
            break;
        }
    }
    if (!accepted) return;
    mcTaken_ = 1;
    HandlerFrame& frame = frames_[depth_];
    frame.savedChild = childHandler_;
    frame.end = &CImport::PopHandler;
    // Outside the content pass the accepted branch is skipped: skipDepth_ stays at the Choice. It
    // still counts as taken, so the Fallback is not read in its place. PopHandler brings the child
    // handler back at the end of the branch.
    if (phase_ == kPhaseContent) {
        skipDepth_ = 0;
        if (vml) childHandler_ = &CImport::OnPictOrObject;
    } else {
        childHandler_ = nullptr;
    }
}

}  // namespace mw
