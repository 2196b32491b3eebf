#include "base/line_writer.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace kestrovia::base {
namespace {

// A pipe whose write end blocks, as standard error does, and that nobody
// reads until the test says so.
class LineWriterTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(::pipe(ends), 0);
        // A smaller pipe fills sooner; a write that waits would end the test
        // by the alarm instead of hanging it.
        ::fcntl(ends[1], F_SETPIPE_SZ, 16384);
        ::alarm(20);
    }
    void TearDown() override {
        ::alarm(0);
        ::close(ends[0]);
        ::close(ends[1]);
    }

    void fill() {
        const int flags = ::fcntl(ends[1], F_GETFL);
        ::fcntl(ends[1], F_SETFL, flags | O_NONBLOCK);
        const std::string block(512, 'x');
        while (::write(ends[1], block.data(), block.size()) > 0) {
        }
        ASSERT_EQ(errno, EAGAIN);
        ::fcntl(ends[1], F_SETFL, flags);
    }

    std::string drain() {
        const int flags = ::fcntl(ends[0], F_GETFL);
        ::fcntl(ends[0], F_SETFL, flags | O_NONBLOCK);
        std::string text;
        char chunk[4096];
        for (ssize_t got; (got = ::read(ends[0], chunk, sizeof chunk)) > 0;) {
            text.append(chunk, static_cast<std::size_t>(got));
        }
        ::fcntl(ends[0], F_SETFL, flags);
        return text;
    }

    int ends[2] = {-1, -1};
};

TEST_F(LineWriterTest, LinesGoOutWholeAndInOrder) {
    LineWriter writer(ends[1]);
    writer.write("one\n");
    writer.write("two\n");
    EXPECT_EQ(drain(), "one\ntwo\n");
    EXPECT_EQ(writer.left_out(), 0u);
}

TEST_F(LineWriterTest, AFullPipeCountsTheLinesAndTheNextLineSaysHowMany) {
    LineWriter writer(ends[1]);
    fill();
    for (int i = 0; i < 3; i++) {
        writer.write("dropped\n");  // would wait for a reader without the check
    }
    EXPECT_EQ(writer.left_out(), 3u);
    drain();
    writer.write("after\n");
    EXPECT_EQ(drain(),
              "kestrovia: 3 lines were left out here: standard error could not take them\n"
              "after\n");
    EXPECT_EQ(writer.left_out(), 0u);
    writer.write("again\n");
    EXPECT_EQ(drain(), "again\n") << "the count goes out once";
}

TEST_F(LineWriterTest, ADescriptorThatIsNotOpenCountsInsteadOfFailing) {
    LineWriter writer(-1);
    writer.write("nowhere\n");
    EXPECT_EQ(writer.left_out(), 1u);
}

}  // namespace
}  // namespace kestrovia::base
