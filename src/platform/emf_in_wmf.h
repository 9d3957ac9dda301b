// Enhanced metafiles carried inside Windows metafiles, as GDI converts them
// (GetWinMetaFileBits and SetWinMetaFileBits): the EMF bytes travel whole in
// a run of comment escapes ("WMFC" enhanced-metafile comments), so that a
// reader that knows them gets the EMF back unchanged and one that does not
// passes over them. No record of the EMF is converted into WMF drawing
// records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mw::platform {

// Largest EMF piece in one comment record (the size GDI uses).
constexpr uint32_t kEmfCommentChunk = 0x2000;

// The metafile bits of a WMF that carries the `size` bytes of `emf` in
// comment records, in MM_ANISOTROPIC with a window of the EMF's bounds.
// Empty when the bytes are no EMF (a header record of type 1 with the
// " EMF" signature) or too large for the comment records' 32-bit sizes.
// REQUIRES: emf points at size readable bytes (or size is 0).
std::vector<uint8_t> EmfToWinMetafile(const uint8_t* emf, size_t size);

// The EMF carried in the comment records of the WMF bits at `wmf` (with or
// without a placeable header). False, with `out` unchanged, when the
// metafile carries none, or its pieces do not join up to the size they
// announce or to an EMF.
// REQUIRES: wmf points at size readable bytes (or size is 0).
bool EmfFromWinMetafile(const uint8_t* wmf, size_t size, std::vector<uint8_t>* out);

}  // namespace mw::platform
