#include "export/story_hooks.h"

namespace mw {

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
