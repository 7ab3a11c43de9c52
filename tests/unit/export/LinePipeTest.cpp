// The pipe a streaming run writes its script into and executes it from: the lines read are the
// lines written, whatever chunk they fall in, and each side stops the other.
#include <gtest/gtest.h>

#include <algorithm>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "export/LinePipe.h"
#include "export/ThreadPriority.h"

namespace vorlanex {
namespace {

std::vector<std::string> readAll(TLinePipe& pipe) {
    std::vector<std::string> lines;
    std::string line;
    std::string_view end;
    while (pipe.ReadLine(line, end))
        lines.push_back(line + "|" + std::string(end == "\r\n" ? "CRLF" : end == "\n" ? "LF" : ""));
    return lines;
}

TEST(LinePipe, LinesComeAsWrittenAcrossChunks) {
    // Chunks of 7 bytes: lines longer than a chunk, a CR and its LF in two chunks, a last line
    // without its end.
    TLinePipe pipe(7, 2);
    std::thread writer([&] {
        for (const char* piece : {"INSERT INTO t VALUES (1);\r\n", "ab\r", "\n", "", "x\n", "\n",
                                  "a line in\nthree ", "pieces\r\n", "last"})
            pipe.Write(piece);
        pipe.Close();
    });
    const std::vector<std::string> lines = readAll(pipe);
    writer.join();
    EXPECT_EQ(lines,
              (std::vector<std::string>{"INSERT INTO t VALUES (1);|CRLF", "ab|CRLF", "x|LF", "|LF",
                                        "a line in|LF", "three pieces|CRLF", "last|"}));
}

TEST(LinePipe, TheWritersErrorComesAfterItsLines) {
    TLinePipe pipe(4, 2);
    std::thread writer([&] {
        pipe.Write("one\r\ntwo\r\n");
        pipe.Fail(std::make_exception_ptr(std::runtime_error("the source went away")));
    });
    std::string line;
    std::string_view end;
    ASSERT_TRUE(pipe.ReadLine(line, end));
    EXPECT_EQ(line, "one");
    ASSERT_TRUE(pipe.ReadLine(line, end));
    EXPECT_EQ(line, "two");
    EXPECT_THROW(pipe.ReadLine(line, end), std::runtime_error);
    writer.join();
}

TEST(LinePipe, AnAbandonedPipeStopsItsWriter) {
    TLinePipe pipe(4, 1);
    std::thread writer([&] {
        // Far more than the pipe holds: the writer waits for room until the reader leaves.
        EXPECT_THROW(
            {
                for (int i = 0; i < 100000; ++i)
                    pipe.Write("row\r\n");
            },
            PipeAbandonedError);
        pipe.Close();
    });
    std::string line;
    std::string_view end;
    ASSERT_TRUE(pipe.ReadLine(line, end));
    pipe.Abandon();
    writer.join();
}

TEST(LinePipe, TheFeedGivesWayToOtherWork) {
    // The thread that reads rows ahead of the run gives way to other work once more than the
    // run's thread, which keeps its own priority.
    const int before = CurrentNiceness();
    int feeding = before;
    TLinePipe pipe;
    {
        const TPipeFeed feed(pipe, [&] {
            feeding = CurrentNiceness();
            pipe.Close();
        });
        std::string line;
        std::string_view end;
        EXPECT_FALSE(pipe.ReadLine(line, end));
    }
    EXPECT_EQ(feeding, std::min(before + kNicenessStep, kLowestPriority));
    EXPECT_EQ(CurrentNiceness(), before);
}

}  // namespace
}  // namespace vorlanex
