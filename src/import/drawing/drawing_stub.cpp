// The hooks of the drawing import into the content readers. Until the drawing
// readers are part of the import, a VML branch of mc:AlternateContent is
// skipped with its subtree.
#include "import/core/cimport.h"

namespace mw {

void CImport::OnPictOrObject() {}

}  // namespace mw
