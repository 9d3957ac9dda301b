// Pictures of embedded objects turned into Windows metafiles, the form in
// which the host keeps an object's presentation: a PNG drawn as a bitmap, an
// EMF carried in comment records, and the test that recognises
// enhanced-metafile bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/shared_buffer.h"

namespace mw {

// Decodes the PNG at `bytes` and draws it at its pixel size into a new
// metafile (one StretchDIBits of the 24-bit bitmap) whose bits go into
// `out`. Returns the byte count, or 0 with `out` unchanged for bytes that
// do not decode and pictures larger than a metafile's extent or the pixel
// cap of the decoder.
// REQUIRES: bytes points at length readable bytes (or length is 0).
uint32_t PngToMetafile(const uint8_t* bytes, size_t length, SharedBuffer& out);

// The EMF at `bytes` as a Windows metafile that carries it whole in comment
// records (its drawing records are not converted); its bits go into `out`.
// Returns the byte count, or 0 with `out` unchanged for bytes that are no
// EMF (IsEmfHeader).
// REQUIRES: bytes points at length readable bytes (or length is 0).
uint32_t EmfToWmf(const uint8_t* bytes, size_t length, SharedBuffer& out);

// True for at least 88 bytes beginning with an EMF header record: type 1, a
// header size of at least 88 and not above `length`, and the signature
// " EMF" at offset 40.
// REQUIRES: bytes points at length readable bytes (or length is 0).
bool IsEmfHeader(const uint8_t* bytes, size_t length);

}  // namespace mw
