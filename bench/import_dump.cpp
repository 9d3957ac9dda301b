// `import_dump DOCX OUT`: imports one package with MV_Import and writes the
// host document it gives to OUT, byte for byte, so that two builds of the
// library can be compared on the same input (an optimisation must not change
// a byte). Exits 1 when the import fails, after writing the result code to
// OUT instead.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mwdocx/mwdocx.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: import_dump DOCX OUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    const std::vector<char> docx{std::istreambuf_iterator<char>(in),
                                 std::istreambuf_iterator<char>()};
    HGLOBAL input = GlobalAlloc(GMEM_MOVEABLE, docx.size());
    if (input == nullptr) return 2;
    if (!docx.empty()) {
        std::memcpy(GlobalLock(input), docx.data(), docx.size());
        GlobalUnlock(input);
    }
    MW_FILTER_PARAMS params{};
    params.hostVersion = 1800;
    uint64_t slot = 1800;
    const uint16_t code = MV_Import(input, INVALID_HANDLE_VALUE, nullptr, &slot, &params, 0);
    GlobalFree(input);
    std::ofstream out(argv[2], std::ios::binary);
    if (code != 0) {
        out << "import failed: " << code << "\n";
        return 1;
    }
    HGLOBAL document = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(slot));
    const size_t size = GlobalSize(document);
    if (size != 0) {
        out.write(static_cast<const char*>(GlobalLock(document)), std::streamsize(size));
        GlobalUnlock(document);
    }
    GlobalFree(document);
    return 0;
}
