// Opens the input as an OLE compound file, both through the table reader
// (every stream entry resolved and read whole) and through the storage
// interface (the root's streams opened by name and read to their end).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz_touch.h"
#include "platform/com_storage.h"
#include "platform/compound_file.h"

namespace {

using mw::platform::CompoundFile;

// Walks the entries by index, because ResolveStream takes the index and not the entry. A failed
// open ends the function, an entry that does not resolve is skipped, and a failed read gives up
// that one stream only.
void ReadTables(ILockBytes* bytes) {
    std::shared_ptr<const CompoundFile> file;
    if (CompoundFile::Open(bytes, &file) != S_OK) return;
    const auto& entries = file->Entries();
    std::vector<uint8_t> buffer(4096);
    for (uint32_t i = 0; i < entries.size(); ++i) {
        if (entries[i].type != mw::platform::kCfbTypeStream) continue;
        CompoundFile::StreamExtent extent;
        if (file->ResolveStream(i, &extent) != S_OK) continue;
        // An empty stream is never read. Otherwise n is at least 1 while at is below extent.size,
        // so the loop ends: 5000 bytes are read as 4096 and then 904.
        for (uint64_t at = 0; at < extent.size;) {
            const auto n =
                static_cast<uint32_t>(std::min<uint64_t>(buffer.size(), extent.size - at));
            if (file->ReadStream(extent, at, buffer.data(), n) != S_OK) break;
            mwfuzz::Touch(buffer.data(), n);
            at += n;
        }
    }
    (void)file->FindChild(u"Package");
}

void ReadStorage(ILockBytes* bytes) {
    IStorage* storage = nullptr;
    if (mw::platform::StgOpenStorageOnILockBytes(bytes, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE,
                                                 nullptr, 0, &storage) != S_OK)
        return;
    STATSTG stat{};
    (void)storage->Stat(&stat, STATFLAG_NONAME);
    // The names the import asks for, and the names the file itself holds.
    std::vector<std::u16string> names = {u"Package", u"EncryptedPackage",
                                         u"\x05SummaryInformation"};
    std::shared_ptr<const CompoundFile> file;
    if (CompoundFile::Open(bytes, &file) == S_OK) {
        for (const auto& e : file->Entries()) {
            // The limit counts the three fixed names too, so at most 61 come from the file. They
            // are taken from entries of every type, so OpenStream is also asked for names that are
            // not streams.
            if (names.size() >= 64) break;
            names.push_back(e.name);
        }
    }
    std::vector<uint8_t> buffer(4096);
    for (const std::u16string& name : names) {
        IStream* stream = nullptr;
        if (storage->OpenStream(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0,
                                &stream) != S_OK)
            continue;
        STATSTG s{};
        (void)stream->Stat(&s, STATFLAG_NONAME);
        for (;;) {
            ULONG got = 0;
            if (stream->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &got) != S_OK) break;
            // This has to come before Touch: a count above the buffer's size would send Touch past
            // the end of the buffer.
            if (got > buffer.size()) __builtin_trap();
            mwfuzz::Touch(buffer.data(), got);
            // A short read marks the end. A stream of exactly 8192 bytes fills the buffer twice
            // and needs a third read to stop the loop.
            if (got < buffer.size()) break;
        }
        stream->Release();
    }
    storage->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ILockBytes* bytes = nullptr;
    if (mw::platform::CreateILockBytesOnMemory(data, size, &bytes) != S_OK) return 0;
    ReadTables(bytes);
    ReadStorage(bytes);
    // Both readers work on this one object in turn, so it is released only after the second has
    // returned.
    bytes->Release();
    return 0;
}
