/*
 * Covers the wrapper around a COM stream, the compound file signature check and the helpers that
 * read or write a whole buffer through a file handle. A scripted stream counts calls and
 * references, so the tests can see when the wrapper reads, commits and releases. Failures are
 * observed as the code carried by the thrown exception. The file tests work on an unlinked
 * temporary file whose offset they move between calls.
 */
#include "common/byte_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <vector>

#include "common/error.h"
#include "support/cfb_fixture.h"

namespace {

using mw::ByteStream;

// Runs `body` and gives the code of the mw::exception it threw, or 0 when it threw nothing. Any
// other exception type passes through and fails the test.
template <typename Body>
uint32_t CodeOf(Body&& body) {
    try {
        body();
    } catch (const mw::exception& e) {
        return e.code;
    }
    return 0;
}

// A stream with scripted results: every Read hands out at most `chunk` bytes
// of `data`; `readResult`, `statResult` and `commitResult` are returned.
class FakeStream : public IStream {
  public:
    explicit FakeStream(std::vector<uint8_t> data) : data_(std::move(data)) {}
    ULONG AddRef() override { return ++refs; }
    // The count only goes down and nothing is deleted, because the tests keep the fake on the
    // stack. It starts at 1 for the test's own reference.
    ULONG Release() override { return --refs; }
    HRESULT Read(void* buffer, ULONG n, ULONG* read) override {
        ++reads;
        // Only failure codes stop here. S_FALSE is a success code, so a read scripted with it
        // still delivers its bytes and then returns S_FALSE.
        if (Failed(readResult)) return readResult;
        // The result is the smallest of the request, `chunk` and what is left: with six bytes and
        // a chunk of 4, a request for 6 gives 4 and the next one 2.
        ULONG give = n < chunk ? n : chunk;
        if (give > data_.size() - pos_) give = static_cast<ULONG>(data_.size() - pos_);
        std::memcpy(buffer, data_.data() + pos_, give);
        pos_ += give;
        if (read != nullptr) *read = give;
        return readResult;
    }
    HRESULT Stat(STATSTG* stat, DWORD flag) override {
        lastStatFlag = flag;
        if (Failed(statResult)) return statResult;
        *stat = STATSTG{};
        stat->type = STGTY_STREAM;
        stat->cbSize = data_.size();
        return S_OK;
    }
    HRESULT Commit(DWORD) override {
        // Counted before the result is returned, so a failing commit counts as well.
        ++commits;
        return commitResult;
    }
    ULONG refs = 1;
    int reads = 0;
    int commits = 0;
    // A value the tests do not expect, so a Stat call that passed its flag on can be told from
    // none.
    DWORD lastStatFlag = 99;
    ULONG chunk = 0xFFFFFFFFu;
    HRESULT readResult = S_OK;
    HRESULT statResult = S_OK;
    HRESULT commitResult = S_OK;

  private:
    std::vector<uint8_t> data_;
    size_t pos_ = 0;
};

TEST(ByteStreamTest, HoldsAReferenceAndClosesWithACommit) {
    FakeStream fake({1, 2, 3, 4, 5, 6});
    {
        ByteStream s(&fake);
        // One reference is the test's, the other the wrapper's.
        EXPECT_EQ(2u, fake.refs);
        EXPECT_EQ(6u, s.GetSize());
        EXPECT_EQ(STATFLAG_NONAME, fake.lastStatFlag);
        // Close commits once, drops the reference and leaves the wrapper empty, after which its
        // size is 0 and no longer that of the fake.
        s.Close();
        EXPECT_EQ(1, fake.commits);
        EXPECT_EQ(1u, fake.refs);
        EXPECT_EQ(nullptr, s.Stream());
        EXPECT_EQ(0u, s.GetSize());
    }
    { ByteStream s(&fake); }
    EXPECT_EQ(1u, fake.refs);  // the destructor releases without a commit
    EXPECT_EQ(1, fake.commits);
}

TEST(ByteStreamTest, ReadEndsAtAShortChunk) {
    FakeStream fake({1, 2, 3, 4, 5, 6});
    ByteStream s(&fake);
    uint8_t buf[10] = {};
    EXPECT_EQ(0u, s.Read(buf, 0));
    EXPECT_EQ(6u, s.Read(buf, 10));
    EXPECT_EQ(6, buf[5]);
    // Two reads on the wrapper made one call on the stream: the request for 0 bytes never reached
    // it, and getting 6 of 10 ended the other without a second try.
    EXPECT_EQ(1, fake.reads);

    FakeStream pieces({1, 2, 3, 4, 5, 6});
    pieces.chunk = 4;  // the stream hands out less than asked
    ByteStream p(&pieces);
    // Read returns the 4 bytes of the first chunk although 2 more are available, so a caller that
    // needs a full buffer has to use ReadExact.
    EXPECT_EQ(4u, p.Read(buf, 6));
}

TEST(ByteStreamTest, ReadExactOfMoreThanTheStreamHoldsRaisesRead) {
    FakeStream fake({1, 2, 3, 4, 5, 6});
    ByteStream s(&fake);
    uint8_t buf[10];
    EXPECT_EQ(mw::kErrRead, CodeOf([&] { s.ReadExact(buf, 10); }));
    // Without a stream a request for one byte raises the read code, while a request for none
    // succeeds.
    ByteStream closed;
    EXPECT_EQ(mw::kErrRead, CodeOf([&] { closed.ReadExact(buf, 1); }));
    EXPECT_EQ(0u, CodeOf([&] { closed.ReadExact(buf, 0); }));
}

TEST(ByteStreamTest, FailuresMapToTheirCodes) {
    // Each row scripts the results of Read, Stat and Commit and lists the code each must raise, 0
    // for none. Out-of-memory results keep their own code; other failures take the code of the
    // operation. S_FALSE is refused for a read but accepted for a commit.
    struct Case {
        HRESULT read, stat, commit;
        uint32_t readCode, statCode, commitCode;
    } cases[] = {
        {E_FAIL, E_FAIL, E_FAIL, mw::kErrRead, mw::kErrGeneral, mw::kErrWrite},
        {E_OUTOFMEMORY, STG_E_INSUFFICIENTMEMORY, E_OUTOFMEMORY, mw::kErrOutOfMemory,
         mw::kErrOutOfMemory, mw::kErrOutOfMemory},
        {S_FALSE, S_OK, S_FALSE, mw::kErrRead, 0, 0},  // only S_OK is a good read
    };
    for (const Case& c : cases) {
        FakeStream fake({1, 2, 3});
        fake.readResult = c.read;
        fake.statResult = c.stat;
        fake.commitResult = c.commit;
        ByteStream s(&fake);
        uint8_t buf[3];
        EXPECT_EQ(c.readCode, CodeOf([&] { s.Read(buf, 3); }));
        EXPECT_EQ(c.statCode, CodeOf([&] { s.GetSize(); }));
        EXPECT_EQ(c.commitCode, CodeOf([&] { s.Close(); }));
        // The stream is gone and the reference returned even in the rows where the commit made
        // Close throw.
        EXPECT_EQ(nullptr, s.Stream());
        EXPECT_EQ(1u, fake.refs);
    }
}

TEST(ByteStreamTest, SubStreamOfACompoundFile) {
    std::vector<uint8_t> package(3000);
    for (size_t i = 0; i < package.size(); ++i) package[i] = static_cast<uint8_t>(i * 7);
    const std::vector<uint8_t> file = mwtest::BuildCompoundFile(
        {{u"Package", package}, {u"Other", {9, 9}}}, {3, mwtest::kPackageStorageClsid, 0});
    ASSERT_TRUE(mw::IsCompoundFile(file.data(), file.size()));
    IStorage* storage = nullptr;
    ASSERT_EQ(S_OK, mw::platform::StgOpenStorageOnMemory(file.data(), file.size(), &storage));

    ByteStream s;
    // A missing name and a null storage are reported by the return value, not by an exception.
    EXPECT_FALSE(s.OpenSubStream(storage, u"Missing"));
    EXPECT_EQ(nullptr, s.Stream());
    EXPECT_FALSE(s.OpenSubStream(nullptr, u"Package"));
    ASSERT_TRUE(s.OpenSubStream(storage, u"Package"));
    // Fatal on a mismatch, because the buffer below is sized from `package` and ReadExact raises
    // when the stream holds less.
    ASSERT_EQ(package.size(), s.GetSize());
    std::vector<uint8_t> read(package.size());
    s.ReadExact(read.data(), read.size());
    EXPECT_EQ(package, read);
    // Opening another stream replaces the one held; a failed open closes it.
    ASSERT_TRUE(s.OpenSubStream(storage, u"Other"));
    EXPECT_EQ(2u, s.GetSize());
    EXPECT_FALSE(s.OpenSubStream(storage, u"Missing"));
    EXPECT_EQ(nullptr, s.Stream());
    // The failed open above already closed the wrapper's stream, so nothing of this storage is
    // held when it is released.
    storage->Release();
}

TEST(CompoundFileTest, SignatureAndMinimumSize) {
    // The limit lies between 512 and 513: the same bytes with a valid signature are accepted at
    // 513 and refused at 512.
    std::vector<uint8_t> bytes(513, 0);
    const uint8_t signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(bytes.data(), signature, 8);
    EXPECT_TRUE(mw::IsCompoundFile(bytes.data(), 513));
    EXPECT_FALSE(mw::IsCompoundFile(bytes.data(), 512));
    // Changes only the last signature byte, which shows that the comparison reaches the eighth
    // byte.
    bytes[7] = 0xE0;
    EXPECT_FALSE(mw::IsCompoundFile(bytes.data(), 513));
    bytes[0] = 'P';
    EXPECT_FALSE(mw::IsCompoundFile(bytes.data(), 513));
    EXPECT_FALSE(mw::IsCompoundFile(nullptr, 1000));
}

class FileAllTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkstemp writes the chosen name into this array, so it cannot be a pointer to a literal.
        char path[] = "/tmp/mwdocx-bytes-XXXXXX";
        fd_ = mkstemp(path);
        ASSERT_GE(fd_, 0);
        // The file lives on until its descriptor is closed, so nothing stays behind in the
        // directory even after a crash.
        unlink(path);
    }
    void TearDown() override { close(fd_); }
    HANDLE h() const { return MW_HANDLE_FROM_FD(fd_); }
    int fd_ = -1;
};

TEST_F(FileAllTest, WriteThenReadBack) {
    std::vector<uint8_t> data(100000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    mw::WriteFileAll(h(), data.data(), data.size(), mw::kErrWrite);
    // Writing left the offset at the end, and the handle shares that offset with `fd_`, so it has
    // to be moved back before reading.
    ASSERT_EQ(0, lseek(fd_, 0, SEEK_SET));
    std::vector<uint8_t> back(data.size());
    mw::ReadFileAll(h(), back.data(), back.size(), mw::kErrRead);
    EXPECT_EQ(data, back);
}

TEST_F(FileAllTest, Failures) {
    // Size 0 does nothing, whatever the handle.
    EXPECT_EQ(0u, CodeOf([] { mw::ReadFileAll(INVALID_HANDLE_VALUE, nullptr, 0, 4); }));
    EXPECT_EQ(0u, CodeOf([] { mw::WriteFileAll(INVALID_HANDLE_VALUE, nullptr, 0, 5); }));
    uint8_t buf[10];
    // The last argument is the code to raise. The calls pass different numbers to show that the
    // caller's own code comes back.
    EXPECT_EQ(4u, CodeOf([&] { mw::ReadFileAll(INVALID_HANDLE_VALUE, buf, 10, 4); }));
    EXPECT_EQ(5u, CodeOf([&] { mw::WriteFileAll(INVALID_HANDLE_VALUE, buf, 10, 5); }));
    // With a valid handle, a null buffer is still an error once the size is not 0.
    EXPECT_EQ(7u, CodeOf([&] { mw::ReadFileAll(h(), nullptr, 10, 7); }));
    EXPECT_EQ(5u, CodeOf([&] { mw::WriteFileAll(h(), nullptr, 10, 5); }));
    // Ten bytes asked, six left.
    ASSERT_EQ(8, write(fd_, "12345678", 8));
    ASSERT_EQ(2, lseek(fd_, 2, SEEK_SET));
    EXPECT_EQ(4u, CodeOf([&] { mw::ReadFileAll(h(), buf, 10, 4); }));
    // A device that is always full.
    const int full = open("/dev/full", O_WRONLY);
    if (full >= 0) {
        EXPECT_EQ(5u, CodeOf([&] { mw::WriteFileAll(MW_HANDLE_FROM_FD(full), buf, 10, 5); }));
        close(full);
    }
}

}  // namespace
