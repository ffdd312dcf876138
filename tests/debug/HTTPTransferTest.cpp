/*
 * Tests the background HTTP transfer against a real loopback server, from address splitting
 * through answers, failures and aborts to demo recording and playback. The transfer tests mostly
 * follow one path: set the report server address, call Start with a ready-made request, poll
 * GetResult until it leaves "in progress", then compare the result, the content and the bytes the
 * server received. Address, host resolver and demo hook are set through free functions rather than
 * on a transfer, so the fixture puts them back after each test. Servers and the fake demo are
 * declared before the transfers that use them, so they are destroyed after them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "LoopbackServer.h"
#include "core/debug/HTTPTransfer.h"
#include "platform/net/WinSock.h"

using namespace Lumo;
using LumoTest::LoopbackServer;

namespace {
// Content-Length has to match the body, here the five bytes of "hello"; change both together.
const std::string kRequest = "POST /x HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\nhello";

// Polls as the report window does, every 20 ms, until the transfer leaves "in progress".
int WaitForResult(HTTPTransfer& t, int limitMs = 5000) {
  for (int waited = 0; waited < limitMs; waited += 20) {
    int r = t.GetResult();
    if (r != HTTPTransfer::RESULT_NOT_COMPLETED)
      return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

// These settings outlive a single transfer and would carry over into the next test. The demo hook
// matters most, since it points at a local of the test body that is gone by the time TearDown
// runs.
class HTTPTransferTest : public ::testing::Test {
protected:
  void TearDown() override {
    SetReportServerAddress("");
    SetHostResolver(nullptr);
    SetHTTPTransferDemo(nullptr);
  }
};
} // namespace

// A missing scheme stays empty, a missing port becomes 80 and a missing path becomes "/". Nothing
// is sent here, so the fixture isn't needed.
TEST(HTTPAddressTest, SplitsSchemeHostPortAndPath) {
  struct Case {
    const char* address;
    const char* scheme;
    const char* host;
    int port;
    const char* path;
  } cases[] = {
      {"reports.example:8080/upload", "", "reports.example", 8080, "/upload"},
      {"http://reports.example", "http", "reports.example", 80, "/"},
      {"10.0.0.2", "", "10.0.0.2", 80, "/"},
      {"http://10.0.0.2:81/a/b", "http", "10.0.0.2", 81, "/a/b"},
  };
  for (const Case& c : cases) {
    HTTPTransfer::Address a = HTTPTransfer::SplitAddress(c.address);
    EXPECT_EQ(a.scheme, c.scheme) << c.address;
    EXPECT_EQ(a.host, c.host) << c.address;
    EXPECT_EQ(a.port, c.port) << c.address;
    EXPECT_EQ(a.path, c.path) << c.address;
  }
  // The port appears in the Host header when it is 8080 but is left out when it is the default 80.
  EXPECT_EQ(HTTPTransfer::HostHeader(HTTPTransfer::SplitAddress("http://h:8080/x")), "h:8080");
  EXPECT_EQ(HTTPTransfer::HostHeader(HTTPTransfer::SplitAddress("h/x")), "h");
}

TEST_F(HTTPTransferTest, AnswersGiveTheirResultsAndContent) {
  // Content-Length 4 cuts "abcdEXTRA" down to "abcd". Chunk sizes are hexadecimal, so "A"
  // announces the ten digits after "abc", and that answer is read as chunks even though its
  // Transfer-Encoding says gzip. A connection closed without any answer counts as success with
  // empty content, while the 404 row drops its body and leaves the content empty.
  struct Case {
    const char* name;
    std::string answer;
    int result;
    std::string content;
  } cases[] = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nabcdEXTRA", 0, "abcd"},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 0,
       "hello"},
      {"two chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n3\r\nabc\r\nA\r\n0123456789\r\n0\r\n\r\n",
       0, "abc0123456789"},
      {"until close", "HTTP/1.0 200 OK\r\n\r\nall of it", 0, "all of it"},
      {"no answer", "", 0, ""},
      {"404", "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nabc", 3, ""},
      {"500", "HTTP/1.1 500 Oops\r\n\r\n", 4, ""},
      {"short status", "HTTP/1.1 20\r\n\r\nx", 4, ""},
      {"huge length", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\nx", 4, ""},
      {"endless header", "HTTP/1.1 200 OK\r\nX: " + std::string(20000, 'a'), 4, ""},
  };
  for (const Case& c : cases) {
    LoopbackServer server(c.answer);
    SetReportServerAddress(server.Address());
    HTTPTransfer t;
    EXPECT_EQ(t.GetResult(), HTTPTransfer::RESULT_NOT_STARTED);
    t.Start(kRequest);
    EXPECT_EQ(WaitForResult(t), c.result) << c.name;
    EXPECT_EQ(t.GetContent(), c.content) << c.name;
    // The request must arrive byte for byte, with no header added or rewritten, whatever the
    // answer was.
    EXPECT_EQ(server.Request(), kRequest) << c.name;
  }
}

TEST_F(HTTPTransferTest, LargeRequestArrivesWhole) {
  std::string body(3 * 1024 * 1024, 'z');
  // Puts a changing letter every 4093 bytes ('a' at 0, 'l' at 4093, 'w' at 8186), so that the body
  // isn't uniform and a lost or swapped block can show up in the comparison. The step is
  // deliberately not a power of two, which keeps the marks from lining up with usual buffer sizes.
  for (size_t i = 0; i < body.size(); i += 4093)
    body[i] = static_cast<char>('a' + i % 26);
  std::string request = "POST / HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  LoopbackServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  // The path in the server address must not reach the request, which still has to arrive with its
  // own "POST /".
  SetReportServerAddress("http://" + server.Address() + "/ignored");
  HTTPTransfer t;
  t.Start(request);
  EXPECT_EQ(WaitForResult(t, 20000), 0);
  EXPECT_TRUE(t.GotOkStatus());
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both 3 MB strings on a mismatch.
  EXPECT_TRUE(server.Request() == request);
}

TEST_F(HTTPTransferTest, FailuresBeforeAnyAnswer) {
  SetHostResolver([](const std::string&, in_addr&) { return false; });
  struct Case {
    std::string address;
    int result;
  } cases[] = {
      {"nowhere.invalid", HTTPTransfer::RESULT_INVALID_ADDR},
      {"127.0.0.1:" + std::to_string(LumoTest::ClosedLoopbackPort()), HTTPTransfer::RESULT_CONNECT_FAIL},
      {"https://127.0.0.1/", HTTPTransfer::RESULT_CONNECT_FAIL}, // only plain http
      {"ftp://127.0.0.1/", HTTPTransfer::RESULT_CONNECT_FAIL},
      {"127.0.0.1:0", HTTPTransfer::RESULT_CONNECT_FAIL},
  };
  for (const Case& c : cases) {
    // The failing resolver serves only the first row. The second row restores the default, which
    // then stays in force for the https and ftp rows, although they don't start with "127."
    // themselves; keep the rows in this order.
    if (c.address.rfind("127.", 0) == 0)
      SetHostResolver(nullptr);
    SetReportServerAddress(c.address);
    HTTPTransfer t;
    t.Start(kRequest);
    EXPECT_EQ(WaitForResult(t), c.result) << c.address;
  }
}

TEST_F(HTTPTransferTest, AbortOfAStalledTransferEndsSoon) {
  // With the second argument true the transfer stays in progress; with an empty answer alone it
  // would complete with result 0.
  LoopbackServer server("", true);
  SetReportServerAddress(server.Address());
  HTTPTransfer t;
  t.Start(kRequest);
  // Gives the worker time to get going, and the check after it makes sure that Abort meets a
  // transfer still in progress.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(t.GetResult(), HTTPTransfer::RESULT_NOT_COMPLETED);
  auto before = std::chrono::steady_clock::now();
  t.Abort();
  EXPECT_EQ(WaitForResult(t), HTTPTransfer::RESULT_ABORTED);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before);
  EXPECT_LT(ms.count(), 1000); // noticed at the next 100 ms poll; loose bound for loaded machines
}

TEST_F(HTTPTransferTest, ResetAndDestructionEndARunningTransfer) {
  LoopbackServer server("", true);
  SetReportServerAddress(server.Address());
  {
    HTTPTransfer t;
    int id = t.GetTransferId();
    t.Start(kRequest);
    EXPECT_EQ(t.GetTransferId(), id + 2); // Start resets (one id) and takes one more
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Reset in mid-transfer must leave the object as if never started. The second Start then gives
    // the destructor a running transfer to end as well.
    t.Reset();
    EXPECT_EQ(t.GetResult(), HTTPTransfer::RESULT_NOT_STARTED);
    EXPECT_EQ(t.GetContent(), "");
    t.Start(kRequest);
  } // the destructor aborts and joins the worker
}

namespace {
struct FakeDemo : HTTPTransferDemo {
  bool recording = false, playing = false;
  struct Rec {
    int id, result;
    std::string content;
  };
  std::vector<Rec> records;
  bool IsRecording() override { return recording; }
  bool IsPlayingBack() override { return playing; }
  void RecordResult(int id, int result, const std::string& content) override {
    records.push_back({id, result, content});
  }
  // Only the front record can be taken, and only by its own id. With id 8 in front, a request for
  // 7 returns false and leaves the queue and both outputs as they were, so records come out
  // strictly in order.
  bool TakeResult(int id, int& result, std::string& content) override {
    if (records.empty() || records.front().id != id)
      return false;
    result = records.front().result;
    content = records.front().content;
    records.erase(records.begin());
    return true;
  }
};
} // namespace

TEST_F(HTTPTransferTest, ResultsAreRecordedAndReplayedByTransferId) {
  FakeDemo demo;
  demo.recording = true;
  SetHTTPTransferDemo(&demo);
  LoopbackServer server("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc");
  SetReportServerAddress(server.Address());
  HTTPTransfer t;
  t.Start(kRequest);
  int id = t.GetTransferId();
  EXPECT_EQ(WaitForResult(t), 0);
  // Only the first and last records are checked, so the test doesn't depend on how many were made
  // in between: the first is "in progress" with no content, the last the final result under the id
  // that Start assigned.
  ASSERT_GE(demo.records.size(), 2u);
  EXPECT_EQ(demo.records.front().result, 2);
  EXPECT_EQ(demo.records.front().content, "");
  EXPECT_EQ(demo.records.back().id, id);
  EXPECT_EQ(demo.records.back().result, 0);
  EXPECT_EQ(demo.records.back().content, "abc");

  // Playing back: nothing is sent, and the result stays 2 until its record is due.
  SetReportServerAddress("127.0.0.1:" + std::to_string(LumoTest::ClosedLoopbackPort()));
  demo.recording = false;
  demo.playing = true;
  HTTPTransfer replay;
  replay.Start(kRequest);
  // Filled in after Start because the id is known only then. The record belongs to the next id, so
  // it must not be taken, and the 100 ms pause leaves time for a stray connection to fail before
  // the result is checked.
  demo.records = {{replay.GetTransferId() + 1, 0, "other"}};
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(replay.GetResult(), 2);
  demo.records = {{replay.GetTransferId(), 0, "abc"}};
  EXPECT_EQ(replay.GetResult(), 0);
  EXPECT_EQ(replay.GetContent(), "abc");
}
