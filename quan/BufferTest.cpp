/*
 * Exercises three kinds of quan buffer through their data and size members: a view over memory it
 * is given, a buffer that owns its block, and a cursor whose window shrinks as bytes pass through
 * it. A typical test builds its input on the stack or through Dynamic, makes a call, then compares
 * the result code and the bytes, which Bytes turns into a string. Refused calls count as much as
 * successful ones: the old contents must still be there afterwards. Null data with a non-zero size
 * is a recurring case, legal for counting but not as a source to copy into real memory.
 */
#include "quan/Buffer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDirTest.h"

namespace {

// More than malloc can ever hand out, so that allocation failures are reproducible.
constexpr std::uint64_t cHugeSize = std::uint64_t{1} << 62;

// The explicit length keeps embedded zero bytes, which the save and load test depends on. An empty
// buffer may have null data, so its pointer is not used. A view with null data and a non-zero size
// must not be passed here.
std::string Bytes(const quan::Buffer& buffer) {
    return buffer.size == 0 ? std::string()
                            : std::string(reinterpret_cast<const char*>(buffer.data), buffer.size);
}

// Uses EXPECT because ASSERT returns without a value, which does not compile in a function that
// returns a buffer. An empty text gives a buffer with null data.
quan::BufferDynamic Dynamic(const std::string& text) {
    quan::BufferDynamic buffer;
    EXPECT_EQ(quan::SUCCESS, buffer.Set(text));
    return buffer;
}

// ---- Buffer ----

TEST(Buffer, SetCopiesOnlyWhenTheSizeMatches) {
    unsigned char bytes[4] = {'a', 'b', 'c', 'd'};
    quan::Buffer view(bytes, 4);
    // Three bytes would fit into four, but a view wants the exact size, not just enough room.
    EXPECT_EQ(quan::ERROR_SIZE, view.Set(3, "xyz"));
    EXPECT_EQ("abcd", Bytes(view));
    EXPECT_EQ(quan::SUCCESS, view.Set(4, "wxyz"));
    EXPECT_EQ("wxyz", Bytes(view));
}

TEST(Buffer, SetHandlesOverlappingSource) {
    unsigned char bytes[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
    quan::Buffer view(bytes + 1, 4);
    // The source is bytes 0 to 3 and the target bytes 1 to 4. A plain forward copy would spread
    // the first byte and give "aaaaaf"; the expected "aabcdf" needs a copy that tolerates overlap.
    EXPECT_EQ(quan::SUCCESS, view.Set(4, bytes));
    EXPECT_EQ(0, std::memcmp(bytes, "aabcdf", 6));
}

TEST(Buffer, ReverseTurnsBytesAround) {
    const struct {
        std::string in, out;
    } cases[] = {{"", ""}, {"a", "a"}, {"ab", "ba"}, {"abc", "cba"}, {"abcd", "dcba"}};
    for (const auto& c : cases) {
        std::string bytes = c.in;
        // For the empty case &bytes[0] is still valid, as it refers to the string's terminator.
        quan::Buffer::Reverse(&bytes[0], bytes.size());
        EXPECT_EQ(c.out, bytes) << "'" << c.in << "'";
    }
}

TEST(Buffer, WipeLeavesEveryByteAA) {
    unsigned char bytes[5] = {1, 2, 3, 4, 5};
    // The length is one short of the array, so the surviving 5 shows that the wipe stops where it
    // is told.
    quan::Buffer::Wipe(4, bytes);
    EXPECT_EQ(0, std::memcmp(bytes, "\xAA\xAA\xAA\xAA\x05", 5));
}

TEST(Buffer, FillRandTakesOneRandCallPerByte) {
    std::srand(7);
    // Declarators in one declaration are evaluated left to right, so the three names hold the
    // sequence in order.
    const int first = std::rand(), second = std::rand(), third = std::rand();
    std::srand(7);
    quan::Buffer().FillRand();  // an empty buffer draws nothing
    unsigned char bytes[2];
    quan::Buffer view(bytes, 2);
    view.FillRand();
    EXPECT_EQ(first & 0xFF, bytes[0]);
    EXPECT_EQ(second & 0xFF, bytes[1]);
    // After the reseed, getting the third number here proves that exactly two were drawn: none by
    // the empty buffer and one for each of the two bytes.
    EXPECT_EQ(third, std::rand());
}

// ---- BufferDynamic: blocks ----

TEST(BufferDynamic, ConstructorsAllocateOrThrowMem) {
    quan::BufferDynamic empty;
    EXPECT_EQ(nullptr, empty.data);
    EXPECT_EQ(0u, empty.size);

    quan::BufferDynamic sized(16);
    EXPECT_NE(nullptr, sized.data);
    EXPECT_EQ(16u, sized.size);

    // EXPECT_THROW checks just the type, so a hand-written catch is needed to look at the code.
    try {
        quan::BufferDynamic huge(cHugeSize);
        FAIL() << "no exception";
    } catch (const quan::Exception& e) {
        EXPECT_EQ(quan::ERROR_MEM, e.code);
    }
}

TEST(BufferDynamic, CopiesOwnTheirBytes) {
    const quan::BufferDynamic original = Dynamic("abc");
    quan::BufferDynamic copy(original);
    EXPECT_NE(original.data, copy.data);
    EXPECT_EQ("abc", Bytes(copy));

    unsigned char bytes[2] = {'x', 'y'};
    EXPECT_EQ("xy", Bytes(quan::BufferDynamic(quan::Buffer(bytes, 2))));

    // Braces are needed: with parentheses this line would declare a function.
    const quan::BufferDynamic fromEmpty{quan::Buffer()};
    EXPECT_EQ(nullptr, fromEmpty.data);
    EXPECT_EQ(0u, fromEmpty.size);

    unsigned char one = 0;
    // The view claims far more bytes than the single one behind it, so the allocation has to fail
    // before anything is read from the source.
    EXPECT_THROW(quan::BufferDynamic(quan::Buffer(&one, cHugeSize)), quan::Exception);
}

TEST(BufferDynamic, SetReallocatesToTheNewSize) {
    quan::BufferDynamic buffer(4);
    EXPECT_EQ(quan::SUCCESS, buffer.Set(3, "xyz"));
    EXPECT_EQ("xyz", Bytes(buffer));
    EXPECT_EQ(quan::SUCCESS, buffer.Set(std::string("hello")));
    EXPECT_EQ("hello", Bytes(buffer));
    // Setting nothing leaves null data, not a block of length zero.
    EXPECT_EQ(quan::SUCCESS, buffer.Set(std::string()));
    EXPECT_EQ(nullptr, buffer.data);
}

TEST(BufferDynamic, AllocFailureKeepsTheOldBlock) {
    quan::BufferDynamic buffer = Dynamic("abcd");
    // Kept to tell the old block from a new one that happens to hold the same bytes.
    unsigned char* block = buffer.data;
    EXPECT_EQ(quan::ERROR_MEM, buffer.Alloc(cHugeSize));
    EXPECT_EQ(quan::ERROR_MEM, buffer.Realloc(cHugeSize));
    // The source has two bytes, so here too the allocation must fail before the copy starts.
    EXPECT_EQ(quan::ERROR_MEM, buffer.Set(cHugeSize, "x"));
    EXPECT_EQ(block, buffer.data);
    EXPECT_EQ("abcd", Bytes(buffer));

    EXPECT_EQ(quan::SUCCESS, buffer.Alloc(8));
    EXPECT_EQ(8u, buffer.size);
    EXPECT_EQ(quan::SUCCESS, buffer.Alloc(0));
    EXPECT_EQ(nullptr, buffer.data);
    EXPECT_EQ(0u, buffer.size);
}

TEST(BufferDynamic, ReallocKeepsTheCommonPrefix) {
    quan::BufferDynamic buffer = Dynamic("ab");
    EXPECT_EQ(quan::SUCCESS, buffer.Realloc(4));
    EXPECT_EQ(4u, buffer.size);
    // The two bytes gained by growing have no promised value, so the comparison covers the first
    // two alone.
    EXPECT_EQ("ab", Bytes(buffer).substr(0, 2));

    unsigned char* block = buffer.data;
    // Asking for the current size must leave the block where it is.
    EXPECT_EQ(quan::SUCCESS, buffer.Realloc(4));
    EXPECT_EQ(block, buffer.data);

    EXPECT_EQ(quan::SUCCESS, buffer.Realloc(1));
    EXPECT_EQ("a", Bytes(buffer));

    EXPECT_EQ(quan::SUCCESS, buffer.Realloc(0));
    EXPECT_EQ(nullptr, buffer.data);
    EXPECT_EQ(0u, buffer.size);

    EXPECT_EQ(quan::SUCCESS, buffer.Realloc(3));  // a buffer without a block gets one
    EXPECT_NE(nullptr, buffer.data);
    EXPECT_EQ(3u, buffer.size);
}

TEST(BufferDynamic, DetachHandsOverTheBlock) {
    quan::BufferDynamic buffer = Dynamic("abc");
    // From here the test owns the block and has to release it with std::free.
    unsigned char* block = buffer.Detach();
    EXPECT_EQ(nullptr, buffer.data);
    EXPECT_EQ(0u, buffer.size);
    EXPECT_EQ(0, std::memcmp(block, "abc", 3));
    std::free(block);  // the sanitizer reports a double free if the buffer kept it
}

TEST(BufferDynamic, AssignmentCopiesOrThrowsTheCode) {
    quan::BufferDynamic target = Dynamic("old");
    const quan::BufferDynamic source = Dynamic("newer");
    target = source;
    EXPECT_EQ("newer", Bytes(target));
    EXPECT_NE(source.data, target.data);

    // The reference keeps compilers from warning about a plain self-assignment. An assignment that
    // released its block before copying would read freed memory here.
    const quan::BufferDynamic& self = target;
    target = self;
    EXPECT_EQ("newer", Bytes(target));

    unsigned char one = 0;
    try {
        target = quan::Buffer(&one, cHugeSize);
        FAIL() << "no exception";
    } catch (const quan::Exception& e) {
        EXPECT_EQ(quan::ERROR_MEM, e.code);
    }
    // The throw must come before the target gives up its block, so the value from the earlier
    // assignment is still there.
    EXPECT_EQ("newer", Bytes(target));
}

TEST(BufferDynamic, AppendBufferJoinsBytes) {
    const struct {
        std::string first, second, joined;
    } cases[] = {{"ab", "cd", "abcd"}, {"ab", "", "ab"}, {"", "cd", "cd"}, {"", "", ""}};
    for (const auto& c : cases) {
        quan::BufferDynamic buffer = Dynamic(c.first);
        EXPECT_EQ(quan::SUCCESS, buffer.AppendBuffer(Dynamic(c.second)));
        EXPECT_EQ(c.joined, Bytes(buffer)) << "'" << c.first << "' + '" << c.second << "'";
    }
}

TEST(BufferDynamic, AppendBufferOfItselfDoublesContents) {
    quan::BufferDynamic buffer = Dynamic("abc");
    // The source is the buffer's own block. If growing moves that block, the source pointer goes
    // stale, so the append has to allow for it.
    EXPECT_EQ(quan::SUCCESS, buffer.AppendBuffer(buffer));
    EXPECT_EQ("abcabc", Bytes(buffer));
    // A slice inside the block is harder to recognise than the whole buffer: offset 4 of "abcabc"
    // is "bc", which makes "abcabcbc".
    EXPECT_EQ(quan::SUCCESS, buffer.AppendBuffer(quan::Buffer(buffer.data + 4, 2)));
    EXPECT_EQ("abcabcbc", Bytes(buffer));
}

TEST(BufferDynamic, AppendBufferFailureKeepsContents) {
    quan::BufferDynamic buffer = Dynamic("ab");
    unsigned char one = 0;
    EXPECT_EQ(quan::ERROR_MEM, buffer.AppendBuffer(quan::Buffer(&one, cHugeSize)));
    EXPECT_EQ("ab", Bytes(buffer));
}

TEST(BufferDynamic, CopyFromCountingViewIsRefusedInsteadOfReadingNull) {
    // Claims three bytes but has none to read. BufferShifting uses such a view to measure, while
    // an owning buffer cannot copy it.
    const quan::Buffer counting(nullptr, 3);
    quan::BufferDynamic buffer = Dynamic("ab");
    EXPECT_EQ(quan::ERROR_PARAM, buffer.Set(3, nullptr));
    EXPECT_EQ("ab", Bytes(buffer));
    try {
        buffer = counting;
        FAIL() << "no exception";
    } catch (const quan::Exception& e) {
        EXPECT_EQ(quan::ERROR_PARAM, e.code);
    }
    EXPECT_EQ("ab", Bytes(buffer));
    try {
        quan::BufferDynamic copy(counting);
        FAIL() << "no exception";
    } catch (const quan::Exception& e) {
        EXPECT_EQ(quan::ERROR_PARAM, e.code);
    }
    unsigned char three[3] = {1, 2, 3};
    quan::Buffer view(three, 3);
    // The sizes match, so the refusal comes from the null source and not from the size check.
    EXPECT_EQ(quan::ERROR_PARAM, view.Set(3, nullptr));
}

TEST(BufferDynamic, AppendBufferRefusesCountingViewInsteadOfReadingNull) {
    quan::BufferDynamic buffer = Dynamic("ab");
    EXPECT_EQ(quan::ERROR_PARAM, buffer.AppendBuffer(quan::Buffer(nullptr, 3)));
    EXPECT_EQ("ab", Bytes(buffer));
}

// ---- Files ----

using BufferFile = testkit::TempDirTest;

TEST_F(BufferFile, SaveThenLoadKeepsEveryByte) {
    // The length is given because the zero byte would otherwise end the string after "a". The line
    // ending would show a text-mode translation, and 0xFF a mix-up with end of file.
    const std::string content("a\0b\r\n\xFF", 6);
    EXPECT_EQ(quan::SUCCESS, Dynamic(content).Save(PathOf("file").c_str()));
    EXPECT_EQ(content, testkit::ReadFile(PathOf("file")));

    // Starts with other contents to show that loading replaces them and does not append.
    quan::BufferDynamic loaded = Dynamic("old");
    EXPECT_EQ(quan::SUCCESS, loaded.Load(PathOf("file").c_str()));
    EXPECT_EQ(content, Bytes(loaded));
}

TEST_F(BufferFile, SaveOfEmptyBufferTruncatesTheFile) {
    Write("file", "old content");
    EXPECT_EQ(quan::SUCCESS, quan::Buffer().Save(PathOf("file").c_str()));
    // Opening succeeds only if the file still exists, which separates a truncated file from a
    // removed one.
    std::ifstream in(PathOf("file"));
    EXPECT_TRUE(in.good());
    EXPECT_EQ("", testkit::ReadFile(PathOf("file")));
}

TEST_F(BufferFile, SaveIntoMissingDirectoryIsWriteError) {
    // Save reports a path it cannot open as a write error, whereas Load has ERROR_FILE_OPEN for
    // that.
    EXPECT_EQ(quan::ERROR_WRITE, Dynamic("x").Save(PathOf("missing/file").c_str()));
}

TEST_F(BufferFile, SaveReportsFullDiskAsWriteError) {
    // A small buffer stays in the stream until it is closed; a large one fails at once.
    for (std::uint64_t size : {std::uint64_t{100}, std::uint64_t{1} << 20}) {
        quan::BufferDynamic buffer(size);
        std::memset(buffer.data, 'x', size);
        TResult result;
        {
            // The inner scope lifts the limit before the result is checked, so a failure report is
            // not written under it.
            const testkit::ScopedFileSizeLimit limit(10);
            result = buffer.Save(PathOf("file").c_str());
        }
        EXPECT_EQ(quan::ERROR_WRITE, result) << size << " bytes";
    }
}

TEST_F(BufferFile, LoadOfEmptyFileEmptiesTheBuffer) {
    Write("empty", "");
    quan::BufferDynamic buffer = Dynamic("old");
    EXPECT_EQ(quan::SUCCESS, buffer.Load(PathOf("empty").c_str()));
    EXPECT_EQ(nullptr, buffer.data);
    EXPECT_EQ(0u, buffer.size);
}

TEST_F(BufferFile, LoadOfMissingFileIsOpenErrorAndKeepsContents) {
    quan::BufferDynamic buffer = Dynamic("old");
    // The file must be opened before the old block is touched, or a wrong path would cost the
    // caller its data.
    EXPECT_EQ(quan::ERROR_FILE_OPEN, buffer.Load(PathOf("missing").c_str()));
    EXPECT_EQ("old", Bytes(buffer));
}

// ---- BufferShifting ----

TEST(BufferShifting, ShiftMovesTheWindowOrRefuses) {
    unsigned char bytes[5] = {};
    quan::BufferShifting cursor(quan::Buffer(bytes, 5));
    EXPECT_EQ(quan::ERROR_SIZE, cursor.Shift(6));
    EXPECT_EQ(bytes, cursor.data);
    EXPECT_EQ(5u, cursor.size);
    // Shifting by the whole size is allowed. It leaves data one past the end, not null, with
    // nothing left to read.
    EXPECT_EQ(quan::SUCCESS, cursor.Shift(5));
    EXPECT_EQ(bytes + 5, cursor.data);
    EXPECT_EQ(0u, cursor.size);
}

TEST(BufferShifting, CopiesInAndOutAsItGoes) {
    unsigned char bytes[6] = {};
    quan::BufferShifting writer(quan::Buffer(bytes, 6));
    // The window goes from 6 to 4, 2 and 0 bytes over the three writes, after which even one more
    // byte is refused.
    EXPECT_EQ(quan::SUCCESS, writer.SetStringAndShift("ab"));
    EXPECT_EQ(quan::SUCCESS, writer.SetBufferAndShift(2, "cd"));
    unsigned char tail[2] = {'e', 'f'};
    EXPECT_EQ(quan::SUCCESS, writer.SetBufferAndShift(quan::Buffer(tail, 2)));
    EXPECT_EQ(0u, writer.size);
    EXPECT_EQ(quan::ERROR_SIZE, writer.SetStringAndShift("g"));
    EXPECT_EQ(0, std::memcmp(bytes, "abcdef", 6));

    quan::BufferShifting reader(quan::Buffer(bytes, 6));
    char out[4] = {};
    EXPECT_EQ(quan::SUCCESS, reader.GetAndShift(4, out));
    EXPECT_EQ(0, std::memcmp(out, "abcd", 4));
    // Two bytes remain and three are asked for. The call is refused outright, with no partial copy
    // and no shift.
    EXPECT_EQ(quan::ERROR_SIZE, reader.GetAndShift(3, out));
    EXPECT_EQ(2u, reader.size);
}

TEST(BufferShifting, SetStringWritesNoTerminatingNull) {
    unsigned char bytes[3] = {'x', 'x', 'x'};
    // The window covers two of the three bytes, so a terminator written after "ab" would overwrite
    // the last 'x'.
    quan::BufferShifting cursor(quan::Buffer(bytes, 2));
    EXPECT_EQ(quan::SUCCESS, cursor.SetStringAndShift("ab"));
    EXPECT_EQ(0, std::memcmp(bytes, "abx", 3));

    quan::BufferShifting tooSmall(quan::Buffer(bytes, 1));
    EXPECT_EQ(quan::ERROR_SIZE, tooSmall.SetStringAndShift("ab"));
    EXPECT_EQ(1u, tooSmall.size);
}

TEST(BufferShifting, NullDataOnlyCounts) {
    quan::BufferShifting counter(quan::Buffer(nullptr, 10));
    EXPECT_EQ(quan::SUCCESS, counter.SetStringAndShift("abc"));
    EXPECT_EQ(nullptr, counter.data);
    EXPECT_EQ(7u, counter.size);
    char destination[8] = "intact";
    // With null data there is nothing to copy, so the destination stays as it was while the count
    // drops from 7 to 0.
    EXPECT_EQ(quan::SUCCESS, counter.GetAndShift(7, destination));
    EXPECT_STREQ("intact", destination);
    EXPECT_EQ(0u, counter.size);
    EXPECT_EQ(quan::ERROR_SIZE, counter.Shift(1));
}

TEST(BufferShifting, CountingSourceIsRefusedInsteadOfReadingNull) {
    const quan::Buffer counting(nullptr, 3);
    unsigned char bytes[4] = {'a', 'b', 'c', 'd'};
    quan::BufferShifting cursor(quan::Buffer(bytes, 4));
    // Five bytes exceed the window of four, and the size error wins over the null source. The next
    // two calls fit, so they get ERROR_PARAM.
    EXPECT_EQ(quan::ERROR_SIZE, cursor.SetBufferAndShift(quan::Buffer(nullptr, 5)));
    EXPECT_EQ(quan::ERROR_PARAM, cursor.SetBufferAndShift(counting));
    EXPECT_EQ(quan::ERROR_PARAM, cursor.SetBufferAndShift(3, nullptr));
    EXPECT_EQ(bytes, cursor.data);
    EXPECT_EQ(4u, cursor.size);
    EXPECT_EQ(0, std::memcmp(bytes, "abcd", 4));

    quan::BufferShifting counter(quan::Buffer(nullptr, 4));
    // A counting target copies nothing, so a null source does no harm: 4 - 3 leaves 1.
    EXPECT_EQ(quan::SUCCESS, counter.SetBufferAndShift(counting));
    EXPECT_EQ(nullptr, counter.data);
    EXPECT_EQ(1u, counter.size);
}

// ---- Wrappers ----

TEST(Wrappers, CallTheCLibrary) {
    EXPECT_EQ(0, quan::strcmp("abc", "abc"));
    // C promises only the sign of the result, not its value.
    EXPECT_LT(quan::strcmp("abc", "abd"), 0);
    char copy[4];
    EXPECT_EQ(copy, quan::strcpy(copy, "abc"));
    EXPECT_STREQ("abc", copy);
    const char* haystack = "a needle here";
    EXPECT_EQ(haystack + 2, quan::strstr(haystack, "needle"));
    EXPECT_EQ(nullptr, quan::strstr(haystack, "pin"));
    EXPECT_EQ(3u, quan::strlen("abc"));
    // Parsing stops at the first character that is not a digit.
    EXPECT_EQ(-42, quan::stoi("-42x"));
    EXPECT_EQ(nullptr, quan::fopen("/nonexistent/dir/file", "rb"));
}

}  // namespace
