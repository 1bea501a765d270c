// Commands sent ahead on an FTP control connection, against a server end of a socket pair that
// answers as scripted once it has read every command.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "runner/CommandsAhead.h"
#include "runner/RemoteSession.h"

namespace {

using namespace std::chrono_literals;

struct Pair {
  int client = -1;
  int server = -1;
  Pair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0) {
      client = fds[0];
      server = fds[1];
    }
  }
  ~Pair() {
    if (client >= 0) ::close(client);
    if (server >= 0) ::close(server);
  }
};

// Reads `lines` command lines from `fd` into `received`, then writes `answer` and, with `hangUp`,
// ends the connection.
std::jthread Answer(int fd, std::size_t lines, std::string answer, std::string& received,
                    bool hangUp = false) {
  return std::jthread([fd, lines, answer = std::move(answer), &received, hangUp] {
    char c;
    for (std::size_t got = 0; got < lines && ::read(fd, &c, 1) == 1;) {
      received.push_back(c);
      if (c == '\n') ++got;
    }
    if (!answer.empty()) static_cast<void>(::write(fd, answer.data(), answer.size()));
    if (hangUp) ::shutdown(fd, SHUT_RDWR);
  });
}

}  // namespace

TEST(CommandsAheadTest, EachCommandGetsTheFinalLineOfItsOwnReply) {
  Pair p;
  ASSERT_GE(p.client, 0);
  std::string received;
  std::vector<std::string> replies;
  {
    // A multi-line reply holds lines that look like replies of other codes, and one that begins
    // with its own code and a dash.
    const std::jthread server =
        Answer(p.server, 3,
               "213 Modify=20200101000000; /a\r\n350-Ready\r\n226 not the end\r\n350-still\r\n"
               "350 Ready for RNTO\r\n250 Renamed\r\n",
               received);
    replies = SendCommandsAhead(p.client, {"MFMT 20200101000000 /a", "RNFR /a", "RNTO /b"}, 5s);
  }
  EXPECT_EQ(received, "MFMT 20200101000000 /a\r\nRNFR /a\r\nRNTO /b\r\n");
  EXPECT_EQ(replies, (std::vector<std::string>{"213 Modify=20200101000000; /a",
                                               "350 Ready for RNTO", "250 Renamed"}));
}

// Whatever would leave libcurl reading a reply as that of another command is a broken
// connection, a passing failure, never replies handed out of place.
TEST(CommandsAheadTest, RepliesThatDoNotFitTheCommandsAreRefused) {
  struct Case {
    const char* name;
    std::string answer;
    bool hangUp;
    bool timedOut;
  };
  const Case cases[] = {
      {"one reply more than asked for", "350 Ready\r\n250 Renamed\r\n250 More\r\n", false, false},
      {"no reply at all", "", false, true},
      {"a line that is no reply", "350 Ready\r\nhello\r\n", false, false},
      {"a preliminary reply, its completion to follow", "150 Opening\r\n350 Ready\r\n", false,
       false},
      {"closed before the last reply", "350 Ready\r\n", true, false},
      {"an endless multi-line reply", "350-x\r\n" + std::string(70'000, 'y') + "\r\n", false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pair p;
    ASSERT_GE(p.client, 0);
    std::string received;
    const std::jthread server = Answer(p.server, 2, c.answer, received, c.hangUp);
    try {
      SendCommandsAhead(p.client, {"RNFR /a", "RNTO /b"}, 300ms);
      ADD_FAILURE() << "no failure";
    } catch (const RemoteError& e) {
      EXPECT_TRUE(e.Transient()) << e.what();
      EXPECT_EQ(e.TimedOut(), c.timedOut) << e.what();
    }
  }
}

// A connection that holds something unasked for before the commands go is not idle: nothing is
// sent, so no reply can be taken for another's.
TEST(CommandsAheadTest, NothingIsSentOnAConnectionThatIsNotIdle) {
  Pair p;
  ASSERT_GE(p.client, 0);
  const std::string early = "421 Timeout\r\n";
  ASSERT_EQ(::write(p.server, early.data(), early.size()), static_cast<ssize_t>(early.size()));
  EXPECT_THROW(SendCommandsAhead(p.client, {"RNFR /a", "RNTO /b"}, 1s), RemoteError);
  char c;
  EXPECT_EQ(::recv(p.server, &c, 1, MSG_DONTWAIT), -1);  // nothing arrived
  // Nor is a command holding a line break ever sent.
  Pair q;
  EXPECT_THROW(SendCommandsAhead(q.client, {"RNFR /a\r\nDELE /b"}, 1s), RemoteError);
  EXPECT_EQ(::recv(q.server, &c, 1, MSG_DONTWAIT), -1);
}
