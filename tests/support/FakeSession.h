#pragma once

// A server in memory behind the runner's session interface, so the interpreter runs without a
// network: folders, files, links, hostile listing entries, announced sizes that lie, and
// transfers that drop part way. Every change a session makes is recorded in order.

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runner/Interpreter.h"
#include "runner/RemotePath.h"
#include "runner/RemoteSession.h"

struct FakeServer {
  struct Node {
    bool isDir = false;
    std::string bytes;
    std::int64_t mtime = -1;
    std::string linkTo;           // a symbolic link's target, as a listing shows it
    std::int64_t announced = -1;  // a size the server claims in place of the real one
  };
  std::map<std::string, Node> nodes;  // by absolute path; "/" is always a folder
  // Entries that appear in a folder's listing beyond its nodes (names no file can have).
  std::map<std::string, std::vector<RemoteEntry>> extraEntries;
  // Downloads of a path that drop (a transient failure) after this many bytes, once each.
  std::map<std::string, std::vector<std::size_t>> drops;
  // Uploads to a path that drop (a transient failure) once this many bytes have arrived, once
  // each; the bytes that arrived stay.
  std::map<std::string, std::vector<std::size_t>> uploadDrops;
  bool resumes = true;     // REST
  bool tellsSizes = true;  // a server without SIZE: Stat tells no file's size
  // A server that died: every operation and every new session times out.
  std::atomic<bool> down{false};
  std::atomic<int> operations{0};  // of every session, the refused ones too
  // Called before each block of a download is handed over or of an upload is read, with the
  // block's number.
  std::function<void(int)> beforeBlock;
  std::vector<std::string> changes;
  int sessionsOpened = 0;
  std::mutex lock;

  void AddFolder(const std::string& path) { nodes[path].isDir = true; }
  void AddFile(const std::string& path, std::string bytes, std::int64_t mtime = 1'700'000'000) {
    Node& n = nodes[path];
    n.bytes = std::move(bytes);
    n.mtime = mtime;
  }
  void AddLink(const std::string& path, std::string target) {
    nodes[path].linkTo = std::move(target);
  }
  std::string Bytes(const std::string& path) {
    const std::lock_guard guard(lock);
    const auto it = nodes.find(path);
    return it == nodes.end() ? "<missing>" : it->second.bytes;
  }
};

class FakeSession : public RemoteSession {
 public:
  explicit FakeSession(FakeServer& server, std::string user)
      : m_server(server), m_user(std::move(user)) {}

  const std::string& User() const override { return m_user; }
  const std::string& Home() const override { return m_home; }

  std::vector<RemoteEntry> List(const std::string& dir) override {
    Reach();
    const std::lock_guard guard(m_server.lock);
    const std::string d = Resolve(dir);
    if (!IsFolder(d)) Refuse("550 " + dir + ": no such folder");
    std::vector<RemoteEntry> out;
    for (const auto& [path, node] : m_server.nodes) {
      if (path == "/" || RemoteParent(path) != d) continue;
      RemoteEntry e{RemoteBaseName(path), node.isDir};
      e.mtime = node.mtime;
      if (!node.linkTo.empty()) {
        e.isLink = true;
        e.linkTarget = node.linkTo;
        e.size = static_cast<std::int64_t>(node.linkTo.size());  // the link's own size
      } else if (!node.isDir) {
        e.size =
            node.announced >= 0 ? node.announced : static_cast<std::int64_t>(node.bytes.size());
      }
      out.push_back(e);
    }
    for (const RemoteEntry& e : m_server.extraEntries[NormalRemotePath(dir)]) out.push_back(e);
    return out;
  }

  std::optional<RemoteEntry> Stat(const std::string& path) override {
    Reach();
    const std::lock_guard guard(m_server.lock);
    const std::string resolved = Resolve(path);
    if (resolved == "/") return RemoteEntry{"/", true};
    const auto it = m_server.nodes.find(resolved);
    if (it == m_server.nodes.end()) return std::nullopt;
    RemoteEntry e{NormalRemotePath(path), it->second.isDir};
    e.mtime = it->second.mtime;
    if (!e.isDir && m_server.tellsSizes) {
      e.size = it->second.announced >= 0 ? it->second.announced
                                         : static_cast<std::int64_t>(it->second.bytes.size());
    }
    return e;
  }

  void Download(const std::string& path, DataSink& out, std::int64_t offset, bool,
                std::int64_t) override {
    Reach();
    std::string bytes;
    std::size_t dropAt = std::string::npos;
    {
      const std::lock_guard guard(m_server.lock);
      const auto it = m_server.nodes.find(Resolve(path));
      if (it == m_server.nodes.end() || it->second.isDir) Refuse("550 " + path + ": no such file");
      if (offset > 0 && !m_server.resumes) {
        throw RemoteError(RemoteError::Kind::NoResume, "350 REST refused");
      }
      bytes = it->second.bytes.substr(static_cast<std::size_t>(offset));
      std::vector<std::size_t>& drops = m_server.drops[NormalRemotePath(path)];
      if (!drops.empty()) {
        dropAt = drops.front();
        drops.erase(drops.begin());
      }
    }
    const std::size_t sent = std::min(dropAt, bytes.size());
    for (std::size_t at = 0; at < sent; at += 1000) {
      if (m_server.beforeBlock) m_server.beforeBlock(static_cast<int>(at / 1000));
      out.Write(bytes.data() + at, std::min<std::size_t>(1000, sent - at));
    }
    if (dropAt != std::string::npos) {
      throw RemoteError(RemoteError::Kind::Other, "downloading " + path + " failed: 426 dropped",
                        true);
    }
  }

  void Upload(const std::string& path, DataSource& in, bool append, bool) override {
    Reach();
    std::string bytes;
    char block[4096];
    for (std::size_t n, i = 0;; ++i) {
      if (m_server.beforeBlock) m_server.beforeBlock(static_cast<int>(i));
      if ((n = in.Read(block, sizeof block)) == 0) break;
      bytes.append(block, n);
    }
    const std::lock_guard guard(m_server.lock);
    const std::string p = NormalRemotePath(path);
    if (!IsFolder(Resolve(RemoteParent(p)))) Refuse("553 " + p + ": no such folder");
    std::size_t dropAt = std::string::npos;
    if (std::vector<std::size_t>& drops = m_server.uploadDrops[p]; !drops.empty()) {
      dropAt = drops.front();
      drops.erase(drops.begin());
    }
    FakeServer::Node& node = m_server.nodes[p];
    const std::string arrived = bytes.substr(0, std::min(dropAt, bytes.size()));
    node.bytes = append ? node.bytes + arrived : arrived;
    m_server.changes.push_back((append ? "append " : "upload ") + p);
    if (dropAt < bytes.size()) {
      throw RemoteError(RemoteError::Kind::Other, "uploading " + path + " failed: 426 dropped",
                        true);
    }
  }

  std::string MakeFolder(const std::string& path) override {
    Reach();
    const std::lock_guard guard(m_server.lock);
    const std::string p = NormalRemotePath(path);
    if (m_server.nodes.contains(p) || p == "/") Refuse("550 " + p + ": exists");
    m_server.nodes[p].isDir = true;
    return Change("mkdir " + p);
  }
  std::string Remove(const std::string& path) override {
    Reach();
    const std::lock_guard guard(m_server.lock);
    if (m_server.nodes.erase(NormalRemotePath(path)) == 0) Refuse("550 " + path + ": no such file");
    return Change("remove " + NormalRemotePath(path));
  }
  std::string Rename(const std::string& from, const std::string& to) override {
    Reach();
    const std::lock_guard guard(m_server.lock);
    const auto it = m_server.nodes.find(NormalRemotePath(from));
    if (it == m_server.nodes.end()) Refuse("550 " + from + ": no such file");
    FakeServer::Node node = it->second;
    m_server.nodes.erase(it);
    m_server.nodes[NormalRemotePath(to)] = node;
    return Change("rename " + from + " " + to);
  }
  std::string Chmod(const std::string& path, const std::string& mode) override {
    Reach();
    const std::lock_guard guard(m_server.lock);
    return Change("chmod " + mode + " " + path);
  }
  std::string Quote(const std::string& command) override {
    Reach();
    const std::lock_guard guard(m_server.lock);
    return Change("quote " + command);
  }
  void SetModified(const std::string& path, std::int64_t seconds) override {
    Reach();
    const std::lock_guard guard(m_server.lock);
    m_server.nodes[NormalRemotePath(path)].mtime = seconds;
  }

 private:
  void Reach() {
    ++m_server.operations;
    if (m_server.down) {
      throw RemoteError(RemoteError::Kind::Other, "the server timed out", true);
    }
  }
  [[noreturn]] static void Refuse(const std::string& reply) {
    throw RemoteError(RemoteError::Kind::Other, "the server replied \"" + reply + "\"");
  }
  std::string Change(std::string what) {
    m_server.changes.push_back(what);
    return "250 " + what;
  }
  bool IsFolder(const std::string& path) const {
    if (path == "/") return true;
    const auto it = m_server.nodes.find(Resolve(path));
    return it != m_server.nodes.end() && it->second.isDir;
  }
  // The path with every link on the way resolved.
  std::string Resolve(const std::string& path) const {
    std::string done = "/";
    std::string rest = NormalRemotePath(path);
    for (int hop = 0; rest != "/" && hop < 64; ++hop) {
      const std::size_t slash = rest.find('/', 1);
      const std::string part = rest.substr(1, slash == std::string::npos ? rest.npos : slash - 1);
      rest = slash == std::string::npos ? "/" : rest.substr(slash);
      const std::string next = JoinRemote(done, part);
      const auto it = m_server.nodes.find(next);
      if (it != m_server.nodes.end() && !it->second.linkTo.empty()) {
        rest = NormalRemotePath(ResolveLinkTarget(done, it->second.linkTo) + rest);
        done = "/";
      } else {
        done = next;
      }
    }
    return done;
  }

  FakeServer& m_server;
  std::string m_user;
  std::string m_home = "/";
};

// Sessions on the fake server, as the interpreter opens them (one per CONNECT and per parallel
// connection).
inline SessionFactory FakeSessions(FakeServer& server) {
  return [&server](const LoginSettings& settings) -> std::unique_ptr<RemoteSession> {
    {
      const std::lock_guard guard(server.lock);
      ++server.sessionsOpened;
    }
    if (server.down) throw RemoteError(RemoteError::Kind::Connect, "connecting timed out", true);
    return std::make_unique<FakeSession>(server, settings.user);
  };
}
