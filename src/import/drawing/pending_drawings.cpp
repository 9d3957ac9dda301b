// Drawings, pictures and embedded objects are not read yet. The drawing
// import replaces these functions: CImport::BeginObject and
// CImport::BeginPict read w:object and w:pict, CImport::OnDrawingChild and
// CImport::EndDrawing read the DrawingML of w:drawing into a shape, and
// CImport::OnPictOrObject reads the VML branch of mc:AlternateContent. Until
// then each of these elements is skipped with its subtree.
#include "import/core/cimport.h"

namespace mw {

void CImport::BeginObject() {}

void CImport::BeginPict() {}

void CImport::OnDrawingChild() {}

void CImport::EndDrawing() {}

void CImport::OnPictOrObject() {}

}  // namespace mw
