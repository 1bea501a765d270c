// The SFTP client against a server of the test's own, in the same process: a well-behaved one
// that answers out of order and in short blocks, and hostile ones.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "runner/RemoteSession.h"
#include "runner/SftpClient.h"

namespace {

std::string U32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}
std::string U64(std::uint64_t v) {
  return U32(static_cast<std::uint32_t>(v >> 32)) + U32(static_cast<std::uint32_t>(v));
}
std::string Str(std::string_view s) {
  return U32(static_cast<std::uint32_t>(s.size())) + std::string(s);
}
std::string Packet(std::uint8_t type, std::string body) {
  return U32(static_cast<std::uint32_t>(body.size() + 1)) + static_cast<char>(type) + body;
}
std::string Status(std::uint32_t id, std::uint32_t code, std::string_view message = "") {
  return Packet(101, U32(id) + U32(code) + Str(message) + Str(""));
}

struct Cursor {
  std::string_view rest;
  std::uint32_t U32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(rest[i]);
    rest.remove_prefix(4);
    return v;
  }
  std::uint64_t U64() {
    const std::uint64_t high = U32();
    return high << 32 | U32();
  }
  std::string Str() {
    const std::uint32_t n = U32();
    std::string s(rest.substr(0, n));
    rest.remove_prefix(n);
    return s;
  }
};

// A server with files in memory. Replies wait until the client reads, then go out in the order
// `reorder` gives them; `maxRead` shortens every block read; `hook` may answer a request in its
// own way (it returns the bytes to send, or nothing to let the server answer).
class FakeServer : public SftpTransport {
 public:
  std::map<std::string, std::string> files;
  std::size_t maxRead = SIZE_MAX;
  bool reverse = false;
  std::function<std::optional<std::string>(std::uint8_t, std::uint32_t, Cursor)> hook;
  int requests = 0;

  void Send(std::string_view bytes) override {
    m_in.append(bytes);
    while (m_in.size() >= 4) {
      Cursor c{m_in};
      const std::uint32_t length = c.U32();
      if (m_in.size() < 4 + length) break;
      const auto type = static_cast<std::uint8_t>(c.rest[0]);
      c.rest = c.rest.substr(1, length - 1);
      m_held.push_back(Answer(type, c));
      m_in.erase(0, 4 + length);
    }
  }
  std::size_t Receive(char* data, std::size_t room) override {
    if (m_out.empty()) {
      if (reverse) std::reverse(m_held.begin(), m_held.end());
      for (const std::string& r : m_held) m_out += r;
      m_held.clear();
    }
    if (m_out.empty()) {
      throw RemoteError(RemoteError::Kind::Other, "the server has nothing more to say", true);
    }
    const std::size_t n = std::min(room, m_out.size());
    std::memcpy(data, m_out.data(), n);
    m_out.erase(0, n);
    return n;
  }

 private:
  std::string Answer(std::uint8_t type, Cursor c) {
    if (type == 1) return Packet(2, U32(3) + Str("statvfs@openssh.com") + Str("2"));
    ++requests;
    const std::uint32_t id = c.U32();
    if (hook) {
      if (std::optional<std::string> own = hook(type, id, c)) return *own;
    }
    switch (type) {
      case 3: {  // OPEN
        const std::string path = c.Str();
        const std::uint32_t flags = c.U32();
        if ((flags & 0x08) == 0 && !files.count(path)) return Status(id, 2, "No such file");
        if (flags & 0x10) files[path].clear();
        files.try_emplace(path);
        return Packet(102, U32(id) + Str(path));
      }
      case 5: {  // READ
        const std::string& file = files.at(c.Str());
        const std::uint64_t at = c.U64();
        const std::size_t length = std::min<std::size_t>(c.U32(), maxRead);
        if (at >= file.size()) return Status(id, 1, "EOF");
        return Packet(103, U32(id) + Str(file.substr(at, length)));
      }
      case 6: {  // WRITE
        std::string& file = files.at(c.Str());
        const std::uint64_t at = c.U64();
        const std::string data = c.Str();
        if (file.size() < at + data.size()) file.resize(at + data.size());
        file.replace(at, data.size(), data);
        return Status(id, 0);
      }
      case 8: {  // FSTAT
        const std::string& file = files.at(c.Str());
        return Packet(105, U32(id) + U32(1) + U64(file.size()));
      }
      case 17: {  // STAT
        const auto it = files.find(c.Str());
        if (it == files.end()) return Status(id, 2, "No such file");
        return Packet(105, U32(id) + U32(5) + U64(it->second.size()) + U32(S_IFREG | 0644));
      }
      default:
        return Status(id, 0);  // CLOSE and the changes
    }
  }

  std::string m_in;
  std::deque<std::string> m_held;
  std::string m_out;
};

std::string RandomBytes(std::size_t size) {
  std::mt19937 random(7);
  std::string data(size, '\0');
  for (char& c : data) c = static_cast<char>(random());
  return data;
}

std::string ReadAll(SftpClient& client, const std::string& path, std::uint64_t offset = 0) {
  std::string got;
  client.ReadFile(path, offset, [&](const char* d, std::size_t n) { got.append(d, n); });
  return got;
}

TEST(SftpClient, ReadsAndWritesInOrderWhateverOrderAndBlocksTheServerAnswersIn) {
  const std::string data = RandomBytes(3 * SftpClient::kBlock * SftpClient::kInFlight + 12345);
  for (const bool reverse : {false, true}) {
    for (const std::size_t maxRead : {SIZE_MAX, std::size_t{10000}}) {
      FakeServer server;
      server.reverse = reverse;
      server.maxRead = maxRead;
      server.files["/f"] = data;
      SftpClient client(server);
      EXPECT_EQ(ReadAll(client, "/f"), data) << reverse << " " << maxRead;
      EXPECT_EQ(ReadAll(client, "/f", 100000), data.substr(100000));
      EXPECT_EQ(ReadAll(client, "/f", data.size()), "");

      std::size_t at = 0;
      auto source = [&](char* out, std::size_t room) {
        const std::size_t n = std::min({room, data.size() - at, std::size_t{7000}});
        std::memcpy(out, data.data() + at, n);
        at += n;
        return n;
      };
      client.WriteFile("/up", false, 0644, source);
      EXPECT_EQ(server.files["/up"], data);
      at = data.size() - 5000;
      client.WriteFile("/up", true, 0644, source);
      EXPECT_EQ(server.files["/up"], data + data.substr(data.size() - 5000));
      at = data.size();
      client.WriteFile("/up", false, 0644, source);
      EXPECT_EQ(server.files["/up"], "");
    }
  }
}

// A fake server that counts the client's reads, to tell which requests went out before a reply
// was read.
struct CountingServer : FakeServer {
  int receives = 0;
  std::size_t Receive(char* data, std::size_t room) override {
    ++receives;
    return FakeServer::Receive(data, room);
  }
};

// A read told the file's size asks for a piece that ends where the file does, so the end of the
// file behind it ends the read with nothing asked again; a file that is not the size told is
// read whole all the same, and the close, not waited for, leaves the session in step.
TEST(SftpClient, AReadOfAKnownSizeEndsWithoutAskingAgain) {
  struct Case {
    std::size_t real, told;
  };
  const Case cases[] = {{4096, 4096}, {0, 0},           {4096, 100},
                        {100, 4096},  {200000, 200000}, {SftpClient::kBlock, SftpClient::kBlock}};
  for (const Case& c : cases) {
    for (const bool reverse : {false, true}) {
      SCOPED_TRACE(std::to_string(c.real) + " told " + std::to_string(c.told) +
                   (reverse ? ", replies reversed" : ""));
      CountingServer server;
      server.reverse = reverse;
      server.files["/f"] = RandomBytes(c.real);
      std::vector<std::pair<std::uint64_t, std::uint64_t>> reads;  // offset, length
      server.hook = [&](std::uint8_t type, std::uint32_t,
                        Cursor cursor) -> std::optional<std::string> {
        if (type == 5) {
          cursor.Str();
          const std::uint64_t at = cursor.U64();
          reads.emplace_back(at, cursor.U32());
        }
        return std::nullopt;
      };
      SftpClient client(server);
      std::string got;
      client.ReadFile(
          "/f", 0, [&](const char* d, std::size_t n) { got.append(d, n); }, c.told);
      EXPECT_EQ(got, server.files["/f"]);
      // Told the right size, no read is asked again for the rest of a piece that came short.
      if (c.real == c.told) {
        for (const auto& [at, length] : reads) {
          for (const auto& [other, otherLength] : reads) {
            EXPECT_FALSE(other < at && at < other + otherLength) << at << " within " << other;
          }
        }
      }
      EXPECT_FALSE(client.Stat("/f").IsFolder());
      EXPECT_THROW(client.Stat("/missing"), SftpRefusal);
    }
  }
}

// An upload's attributes and its close go out right behind its last write, before a reply is
// read. A write or a close the server refuses fails the upload; a refused setting does not (the
// server keeps its own time); the session stays in step whatever order the replies come in.
TEST(SftpClient, AnUploadSendsItsTimeAndCloseBehindItsLastWrite) {
  struct Case {
    const char* name;
    std::uint8_t refused;  // the request type the server refuses
    bool fails;
  };
  const Case cases[] = {
      {"nothing refused", 0, false},
      {"a write refused", 6, true},
      {"the setting refused", 10, false},
      {"the close refused", 4, true},
  };
  const std::string data = RandomBytes(2 * SftpClient::kBlock + 100);
  for (const Case& c : cases) {
    for (const bool reverse : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (reverse ? ", replies reversed" : ""));
      CountingServer server;
      server.reverse = reverse;
      std::vector<std::pair<std::uint8_t, int>> seen;  // each request, with the reads before it
      std::optional<std::uint32_t> mtime;
      server.hook = [&](std::uint8_t type, std::uint32_t id,
                        Cursor cursor) -> std::optional<std::string> {
        seen.emplace_back(type, server.receives);
        if (type == 10) {
          cursor.Str();
          if (cursor.U32() == 8) {  // the times alone
            cursor.U32();
            mtime = cursor.U32();
          }
        }
        if (type == c.refused) return Status(id, 4, "refused");
        return std::nullopt;
      };
      SftpClient client(server);
      SftpAttributes times;
      times.accessTime = times.modifiedTime = 1'600'000'000u;
      std::size_t at = 0;
      auto upload = [&] {
        client.WriteFile(
            "/up", false, 0644,
            [&](char* out, std::size_t room) {
              const std::size_t n = std::min(room, data.size() - at);
              std::memcpy(out, data.data() + at, n);
              at += n;
              return n;
            },
            &times);
      };
      if (c.fails) {
        EXPECT_THROW(upload(), SftpRefusal);
      } else {
        EXPECT_NO_THROW(upload());
        EXPECT_EQ(server.files["/up"], data);
      }
      EXPECT_EQ(mtime, 1'600'000'000u);
      // The writes, the setting and the close, all sent before a reply to them was read.
      std::vector<std::uint8_t> order;
      int readsBefore = -1;
      for (const auto& [type, reads] : seen) {
        if (type == 3) continue;  // OPEN, whose handle the others need
        order.push_back(type);
        if (readsBefore < 0) readsBefore = reads;
        EXPECT_EQ(reads, readsBefore) << static_cast<int>(type);
      }
      EXPECT_EQ(order, (std::vector<std::uint8_t>{6, 6, 6, 10, 4}));
      EXPECT_FALSE(client.Stat("/up").IsFolder());
      EXPECT_THROW(client.Stat("/missing"), SftpRefusal);
    }
  }
}

TEST(SftpClient, ARefusalMidTransferLeavesTheSessionInStep) {
  const std::string data = RandomBytes(20 * SftpClient::kBlock);
  FakeServer server;
  server.files["/f"] = data;
  server.hook = [&](std::uint8_t type, std::uint32_t id, Cursor c) -> std::optional<std::string> {
    c.Str();
    if ((type == 5 || type == 6) && c.U64() == 3 * SftpClient::kBlock) {
      return Status(id, 4, "disk \x1b[2Jfull");
    }
    return std::nullopt;
  };
  SftpClient client(server);
  for (const bool write : {false, true}) {
    std::size_t at = 0;
    try {
      if (write) {
        client.WriteFile("/f", false, 0644, [&](char* out, std::size_t room) {
          const std::size_t n = std::min(room, data.size() - at);
          std::memcpy(out, data.data() + at, n);
          at += n;
          return n;
        });
      } else {
        ReadAll(client, "/f");
      }
      ADD_FAILURE() << "no refusal";
    } catch (const SftpRefusal& refusal) {
      EXPECT_EQ(refusal.Code(), 4u);
      EXPECT_STREQ(refusal.what(), "disk ?[2Jfull");  // no terminal escapes reach the log
    }
    // The replies still under way are passed over: the next request gets its own.
    EXPECT_FALSE(client.Stat("/f").IsFolder());
    EXPECT_THROW(client.Stat("/missing"), SftpRefusal);
  }
}

// Threads sharing one client, each reading and writing files of its own, the server answering in
// reverse and in short blocks, and a refusal now and then mid-transfer: each thread gets its own
// bytes whole, a refusal reaches only the thread whose request it answers, and the client, no
// longer shared, is still in step.
TEST(SftpClient, SharedByThreadsEachGetsItsOwnReplies) {
  constexpr int kThreads = 8;
  for (const bool reverse : {false, true}) {
    FakeServer server;
    server.reverse = reverse;
    server.maxRead = 30000;
    std::vector<std::string> data;
    for (int t = 0; t < kThreads; ++t) {
      data.push_back(RandomBytes(static_cast<std::size_t>(t) * 50000 + 1));
      server.files["/f" + std::to_string(t)] = data.back();
    }
    server.files["/refused"] = RandomBytes(10 * SftpClient::kBlock);
    server.hook = [&](std::uint8_t type, std::uint32_t id, Cursor c) -> std::optional<std::string> {
      if (type == 5 && c.Str() == "/refused" && c.U64() == 2 * SftpClient::kBlock) {
        return Status(id, 4, "no");
      }
      return std::nullopt;
    };
    SftpClient client(server);
    for (int t = 1; t < kThreads; ++t) client.Share();
    std::vector<std::string> failures(kThreads);
    {
      std::vector<std::jthread> threads;
      for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
          const std::string name = "/f" + std::to_string(t);
          for (int round = 0; round < 3; ++round) {
            client.BeginOperation();
            try {
              if (ReadAll(client, name) != data[t]) failures[t] += "read differs; ";
              std::size_t at = 0;
              client.WriteFile(name + "-up", false, 0644, [&](char* out, std::size_t room) {
                const std::size_t n = std::min({room, data[t].size() - at, std::size_t{9000}});
                std::memcpy(out, data[t].data() + at, n);
                at += n;
                return n;
              });
              if (t % 2 == 0) {
                try {
                  ReadAll(client, "/refused");
                  failures[t] += "no refusal; ";
                } catch (const SftpRefusal&) {
                }
              }
              if (client.Stat(name).size != data[t].size()) failures[t] += "stat differs; ";
            } catch (const std::exception& e) {
              failures[t] += e.what();
            }
            client.EndOperation();
          }
        });
      }
    }
    for (int t = 1; t < kThreads; ++t) client.Unshare();
    for (int t = 0; t < kThreads; ++t) {
      EXPECT_EQ(failures[t], "") << "thread " << t << ", reverse " << reverse;
      EXPECT_TRUE(server.files["/f" + std::to_string(t) + "-up"] == data[t]) << t;
    }
    EXPECT_EQ(ReadAll(client, "/f3"), data[3]);
    EXPECT_THROW(client.Stat("/missing"), SftpRefusal);
  }
}

TEST(SftpClient, AHostileServerEndsTheSessionWithAReasonAndNoMore) {
  struct Case {
    const char* name;
    std::function<std::string(std::uint32_t id)> reply;  // to the READ of /f
    const char* reason;
  };
  const Case cases[] = {
      {"huge packet", [](std::uint32_t) { return U32(0xffffffffu) + "x"; }, "a packet of"},
      {"empty packet", [](std::uint32_t) { return U32(0); }, "a packet of 0"},
      {"no such request", [](std::uint32_t id) { return Packet(103, U32(id + 1000) + Str("x")); },
       "a request that was not made"},
      {"more than asked",
       [](std::uint32_t id) {
         return Packet(103, U32(id) + Str(std::string(SftpClient::kBlock + 1, 'x')));
       },
       "more bytes than were asked for"},
      {"empty block", [](std::uint32_t id) { return Packet(103, U32(id) + Str("")); },
       "an empty block"},
      {"field past its packet",
       [](std::uint32_t id) { return Packet(103, U32(id) + U32(99) + "ab"); }, "runs past the end"},
      {"wrong kind", [](std::uint32_t id) { return Packet(102, U32(id) + Str("h")); }, "READ"},
  };
  for (const Case& c : cases) {
    FakeServer server;
    server.files["/f"] = "abc";
    server.hook = [&](std::uint8_t type, std::uint32_t id, Cursor) -> std::optional<std::string> {
      if (type == 5) return c.reply(id);
      return std::nullopt;
    };
    SftpClient client(server);
    try {
      ReadAll(client, "/f");
      ADD_FAILURE() << c.name << ": no error";
    } catch (const RemoteError& error) {
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos)
          << c.name << ": " << error.what();
    }
    // A broken session asks nothing more, not even to close the file.
    const int before = server.requests;
    EXPECT_THROW(ReadAll(client, "/f"), RemoteError) << c.name;
    EXPECT_EQ(server.requests, before) << c.name;
  }
}

// The same hostile replies while threads share the client, each with transfers of its own: the
// session ends for all of them, with no thread left waiting, none given bytes of another's file
// or told a file was written whole when it was not, and nothing more is asked of the server.
TEST(SftpClient, AHostileReplyEndsASharedSessionForEveryThread) {
  struct Case {
    const char* name;
    std::uint8_t type;  // of the request answered so: READ or WRITE of /bad
    std::function<std::string(std::uint32_t id)> reply;
    const char* reason;
  };
  const Case cases[] = {
      {"huge packet", 5, [](std::uint32_t) { return U32(0x7fffffffu) + "x"; }, "a packet of"},
      {"no such request", 5, [](std::uint32_t id) { return Status(id + 5000, 0); },
       "a request that was not made"},
      {"a second answer", 5,
       [](std::uint32_t id) {
         return Packet(103, U32(id) + Str("x")) + Packet(103, U32(id) + Str("x"));
       },
       "a request that was not made"},
      {"second VERSION", 5, [](std::uint32_t) { return Packet(2, U32(3)); }, "second VERSION"},
      {"a handle for a write", 6, [](std::uint32_t id) { return Packet(102, U32(id) + Str("h")); },
       "WRITE"},
  };
  constexpr int kThreads = 6;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeServer server;
    server.maxRead = 20000;
    std::vector<std::string> data;
    for (int t = 0; t < kThreads; ++t) {
      data.push_back(RandomBytes(200000 + static_cast<std::size_t>(t) * 7777));
      server.files["/f" + std::to_string(t)] = data.back();
    }
    const std::string bad = RandomBytes(300000);
    server.files["/bad"] = bad;
    server.hook = [&](std::uint8_t type, std::uint32_t id,
                      Cursor at) -> std::optional<std::string> {
      if (type == c.type && at.Str().starts_with("/bad") && at.U64() == SftpClient::kBlock)
        return c.reply(id);
      return std::nullopt;
    };
    SftpClient client(server);
    for (int t = 1; t < kThreads; ++t) client.Share();
    std::vector<std::string> faults(kThreads);   // what a thread was told that is wrong
    std::vector<std::string> reasons(kThreads);  // why its transfers ended
    {
      std::vector<std::jthread> threads;
      for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
          const std::string name = t == 0 ? "/bad" : "/f" + std::to_string(t);
          const std::string& bytes = t == 0 ? bad : data[t];
          client.BeginOperation();
          try {
            for (int round = 0; round < 20; ++round) {
              if (t != 0 || c.type == 5) {
                if (ReadAll(client, name) != bytes) faults[t] += "read differs; ";
              }
              std::size_t at = 0;
              client.WriteFile(name + "-up", false, 0644, [&](char* out, std::size_t room) {
                const std::size_t n = std::min({room, bytes.size() - at, std::size_t{50000}});
                std::memcpy(out, bytes.data() + at, n);
                at += n;
                return n;
              });
              if (t == 0 && c.type == 6) faults[t] += "a write answered with a handle went well; ";
            }
            if (t == 0) faults[t] += "no failure; ";
          } catch (const RemoteError& e) {
            reasons[t] = e.what();
          } catch (const std::exception& e) {
            faults[t] += std::string("not a broken session: ") + e.what();
          }
          client.EndOperation();
        });
      }
    }
    for (int t = 1; t < kThreads; ++t) client.Unshare();
    // The thread that read the reply tells the fault; the others that the session ended.
    std::string told;
    for (const std::string& reason : reasons) {
      if (reason.find(c.reason) != std::string::npos) told = reason;
    }
    EXPECT_NE(told, "") << reasons[0];
    EXPECT_NE(reasons[0], "");
    for (int t = 0; t < kThreads; ++t) {
      EXPECT_EQ(faults[t], "") << "thread " << t;
      // A file the server took whole or not at all, never another's bytes.
      const std::string& up = server.files["/f" + std::to_string(t) + "-up"];
      EXPECT_TRUE(t == 0 || up.empty() || data[t].starts_with(up)) << "thread " << t;
    }
    const int before = server.requests;
    EXPECT_THROW(client.Stat("/f1"), RemoteError);
    EXPECT_EQ(server.requests, before);
  }
}

TEST(SftpClient, ListingsAreBoundedAndStatusesCarryTheirNames) {
  FakeServer server;
  std::string names;
  for (int i = 0; i < 100; ++i) names += Str("name" + std::to_string(i)) + Str("-rw") + U32(0);
  server.hook = [&](std::uint8_t type, std::uint32_t id, Cursor) -> std::optional<std::string> {
    if (type == 11) return Packet(102, U32(id) + Str("d"));
    if (type == 12) return Packet(104, U32(id) + U32(100) + names);  // never ends
    if (type == 16) return Status(id, 3);                            // no message
    return std::nullopt;
  };
  SftpClient client(server);
  std::size_t seen = 0;
  try {
    client.List("/", 1u << 20, [&](const std::string&, const SftpAttributes&) { ++seen; });
    ADD_FAILURE() << "an endless listing was read to its end";
  } catch (const RemoteError& error) {
    EXPECT_NE(std::string(error.what()).find("larger than 1 MB"), std::string::npos);
  }
  EXPECT_GT(seen, 1000u);
  try {
    client.RealPath(".");
    ADD_FAILURE() << "no refusal";
  } catch (const SftpRefusal& refusal) {
    EXPECT_STREQ(refusal.what(), "permission denied");
  }
  EXPECT_TRUE(client.HasExtension("statvfs@openssh.com"));
}

}  // namespace
