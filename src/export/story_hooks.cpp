/*
 * Tells whether an element's finished children may be written early, by walking up its ancestors,
 * and builds the five hooks of one exporter from their factories.
 */
#include "export/story_hooks.h"

#include "xml/zel_dom_tree.h"

namespace mw {

bool IsWrittenInOrder(const DomNode* container) {
    for (const DomNode* n = container; n != nullptr; n = n->parent) {
        switch (n->code) {
            case ElementCode::body:
            case ElementCode::sdt:
            case ElementCode::sdtContent:
            case ElementCode::tbl:
            case ElementCode::tr:
            case ElementCode::tc:
            case ElementCode::comment:
                break;
            default:
                // An unlisted element is accepted only at depth 0. A null container skips the loop
                // and gives false.
                if (n->depth != 0) return false;
                break;
        }
    }
    return container != nullptr;
}

StoryHooks MakeStoryHooks(CExporter& exporter) {
    StoryHooks hooks;
    hooks.fields = MakeFieldHooks(exporter);
    hooks.tables = MakeTableHooks(exporter);
    hooks.toc = MakeTocHooks(exporter);
    hooks.objects = MakeObjectHooks(exporter);
    hooks.sdt = MakeSdtHooks(exporter);
    return hooks;
}

}  // namespace mw
