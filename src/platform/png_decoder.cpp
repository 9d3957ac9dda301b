/*
 * Decodes a PNG held in memory into 24-bit BGR rows, top row first, each padded to a multiple of
 * four bytes. The header is read first, the pixel buffer is sized from it, and then the rows are
 * read straight into that buffer. A libpng error jumps back into whichever reading helper is
 * active, so the vectors belong to the caller, whose frame the jump never crosses. Failed reads
 * and failed allocations meet at one cleanup that frees libpng's structures and empties the
 * output.
 */
#include "platform/png_decoder.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <new>

namespace mw::platform {
namespace {

// Everything libpng's callbacks and the two reading steps share. Plain data
// only: the steps below return through longjmp, which skips destructors.
struct PngSource {
    const uint8_t* data;
    size_t size;
    // Never exceeds size, which keeps the subtraction in ReadBytes from wrapping.
    size_t pos;
};

void ReadBytes(png_structp png, png_bytep out, size_t n) {
    auto* s = static_cast<PngSource*>(png_get_io_ptr(png));
    // With 10 bytes left, a request for 12 ends the decode; png_error does not return, so the copy
    // is not reached.
    if (n > s->size - s->pos) png_error(png, "truncated");
    std::memcpy(out, s->data + s->pos, n);
    s->pos += n;
}

// libpng requires that an error handler never returns. The value 1 makes setjmp return non-zero,
// and the active helper then returns false.
void OnError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Reads the header and sets the transforms to 8-bit BGR without alpha.
bool ReadHeader(png_structp png, png_infop info, uint32_t* width, uint32_t* height,
                size_t* rowBytes) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    const png_byte colourType = png_get_color_type(png, info);
    if (png_get_bit_depth(png, info) == 16) png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        // Scales low-depth samples to the full range, so a 1-bit 1 becomes 255, before the grey
        // value is repeated in three channels.
        png_set_expand_gray_1_2_4_to_8(png);
        png_set_gray_to_rgb(png);
    }
    // A tRNS chunk would become an alpha channel that is then dropped.
    png_set_strip_alpha(png);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    // Applies the transforms to info; row bytes and channels queried earlier would describe the
    // stored format.
    png_read_update_info(png, info);
    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    *rowBytes = png_get_rowbytes(png, info);
    return png_get_channels(png, info) == 3 && png_get_bit_depth(png, info) == 8;
}

bool ReadRows(png_structp png, png_bytepp rows) {
    // Each helper sets its own jump target, because jumping into a function that has already
    // returned is undefined.
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    // Reads on to the end of the file, so an error after the last row also fails the decode.
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

bool DecodePngToBgr(const uint8_t* data, size_t size, uint32_t maxSide, BgrBitmap* out) {
    *out = BgrBitmap{};
    // The size test must precede the signature test, which reads eight bytes.
    if (data == nullptr || size < 8 || png_sig_cmp(data, 0, 8) != 0) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    PngSource source{data, size, 0};
    png_set_read_fn(png, &source, ReadBytes);
    // Oversized images fail while the header is read, before any pixel memory is allocated.
    png_set_user_limits(png, maxSide, maxSide);
    // Ancillary chunks (text, profiles) are bounded as well.
    png_set_chunk_malloc_max(png, 8u << 20);

    bool ok = false;
    uint32_t width = 0, height = 0;
    size_t rowBytes = 0;
    try {
        if (ReadHeader(png, info, &width, &height, &rowBytes) && width > 0 && height > 0 &&
            static_cast<uint64_t>(width) * height <= kMaxPngPixels &&
            rowBytes == static_cast<size_t>(width) * 3) {
            // For a width of 5, 15 bytes become (15 + 3) & ~3 = 16; the padding byte stays zero.
            const uint64_t stride = (static_cast<uint64_t>(width) * 3 + 3) & ~uint64_t{3};
            out->pixels.assign(static_cast<size_t>(stride * height), 0);
            std::vector<png_bytep> rows(height);
            for (uint32_t y = 0; y < height; ++y) rows[y] = out->pixels.data() + stride * y;
            if (ReadRows(png, rows.data())) {
                out->width = width;
                out->height = height;
                out->stride = static_cast<uint32_t>(stride);
                ok = true;
            }
        }
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    // Drops a partly filled pixel buffer, so a failed call leaves an empty bitmap.
    if (!ok) *out = BgrBitmap{};
    return ok;
}

}  // namespace mw::platform
