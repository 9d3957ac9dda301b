// The memory map is parsed afresh on every call (mappings change at any
// time), with a small state machine over fixed-size chunks, so that no call
// allocates and no line length matters.
#include "platform/memory_query.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace mw::platform {
namespace {

// The range is half-open: end is the first address past the mapping, so its last byte is end - 1.
struct Mapping {
    uintptr_t start;
    uintptr_t end;
    bool readable;
    bool writable;
};

// Calls visit(mapping) for every line of /proc/self/maps in address order
// until it returns false. Returns false when the map could not be read.
template <typename Visit>
bool ForEachMapping(Visit&& visit) {
    int fd;
    do {
        fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;

    // A line such as "1000-3000 r--p ..." passes through the states in this order: hex digits up
    // to '-', hex digits up to the space, four permission characters, then everything up to the
    // newline.
    enum class State { kStart, kEnd, kPerm, kSkip };
    State state = State::kStart;
    Mapping m{0, 0, false, false};
    int permIndex = 0;
    bool ok = true;
    bool stop = false;
    // The state, the partly filled mapping and permIndex live outside the read loop, so a line cut
    // by the end of a chunk simply continues in the next one.
    char chunk[4096];
    while (!stop) {
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (got == 0) break;
        for (ssize_t i = 0; i < got && !stop; ++i) {
            const char c = chunk[i];
            switch (state) {
                case State::kStart:
                case State::kEnd: {
                    uintptr_t& field = state == State::kStart ? m.start : m.end;
                    int digit = -1;
                    if (c >= '0' && c <= '9')
                        digit = c - '0';
                    else if (c >= 'a' && c <= 'f')
                        digit = c - 'a' + 10;
                    else if (c >= 'A' && c <= 'F')
                        digit = c - 'A' + 10;
                    if (digit >= 0) {
                        // Digits arrive most significant first: "1a" gives 1, then 1 * 16 + 10 =
                        // 26. This relies on both fields being zeroed before each line.
                        field = field * 16 + static_cast<uintptr_t>(digit);
                    } else if (state == State::kStart && c == '-') {
                        state = State::kEnd;
                    } else if (state == State::kEnd && c == ' ') {
                        state = State::kPerm;
                        permIndex = 0;
                    } else {
                        // An unexpected character makes the whole walk fail, because a misread
                        // address could give a wrong answer.
                        ok = false;
                        stop = true;
                    }
                    break;
                }
                case State::kPerm:
                    if (permIndex == 0) m.readable = c == 'r';
                    if (permIndex == 1) m.writable = c == 'w';
                    // The mapping is handed over once the fourth permission character is consumed,
                    // without waiting for the rest of the line. A visitor that stops the walk
                    // leaves ok true, so an early stop does not count as a failure.
                    if (++permIndex == 4) {
                        if (!visit(m)) stop = true;
                        state = State::kSkip;
                    }
                    break;
                case State::kSkip:
                    if (c == '\n') {
                        state = State::kStart;
                        m = Mapping{0, 0, false, false};
                    }
                    break;
            }
        }
    }
    ::close(fd);
    return ok;
}

// Moves a cursor through the mappings, which must arrive in address order: everything from first
// up to the cursor is known to be accessible. For p = 0x1000 and n = 0x2000, last is 0x2fff; a
// mapping 1000-2000 moves the cursor to 0x2000, and an adjoining 2000-3000 then completes the
// range.
bool IsBadRange(const void* p, uint64_t n, bool needWrite) noexcept {
    if (n == 0) return false;
    if (p == nullptr) return true;
    const uintptr_t first = reinterpret_cast<uintptr_t>(p);
    // Compares n - 1 with the room left above first, so that the addition below cannot wrap
    // around.
    if (n - 1 > UINTPTR_MAX - first) return true;
    const uintptr_t last = first + static_cast<uintptr_t>(n - 1);
    uintptr_t cursor = first;
    bool good = false;
    bool bad = false;
    const bool readOk = ForEachMapping([&](const Mapping& m) {
        if (m.end <= cursor) return true;
        // A mapping that starts above the cursor means that the byte at the cursor is unmapped.
        if (m.start > cursor || !m.readable || (needWrite && !m.writable)) {
            bad = true;
            return false;
        }
        if (m.end - 1 >= last) {
            good = true;
            return false;
        }
        cursor = m.end;
        return true;
    });
    // An unreadable map counts as bad, and so does a map that ends before last is reached, where
    // neither flag was set.
    return !readOk || bad || !good;
}

}  // namespace

bool IsBadReadRange(const void* p, uint64_t n) noexcept {
    return IsBadRange(p, n, false);
}

bool IsBadWriteRange(void* p, uint64_t n) noexcept {
    return IsBadRange(p, n, true);
}

// The first mapping that ends above the address decides the result; a readable neighbour directly
// after it is not added. An address in a gap meets a mapping that starts above it and gives 0.
uint64_t ReadableBytesAt(const void* p) noexcept {
    if (p == nullptr) return 0;
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    uint64_t result = 0;
    ForEachMapping([&](const Mapping& m) {
        if (m.end <= at) return true;
        if (m.start <= at && m.readable) result = m.end - at;
        return false;
    });
    return result;
}

}  // namespace mw::platform
