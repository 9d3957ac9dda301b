// Drawings of w:drawing are not read yet. The DrawingML import replaces
// these functions: CImport::OnDrawingChild and CImport::EndDrawing read the
// DrawingML of w:drawing into a shape. Until then its subtree is skipped.
#include "import/core/cimport.h"

namespace mw {

void CImport::OnDrawingChild() {}

void CImport::EndDrawing() {}

}  // namespace mw
