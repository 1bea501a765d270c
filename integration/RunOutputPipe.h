#pragma once

#include <QObject>
#include <mutex>
#include <thread>
#include <vector>

#include "integration/RunOutputReader.h"

class QSocketNotifier;

// A child program's standard output, read on a thread of its own as fast as the child writes it,
// so that the child never waits for the window however busy that is; the thread also reads the
// bytes into items (RunOutputReader). The window takes what has arrived in batches.
//
// Of the lines waiting to be taken, only about the last `keepLines` are kept (the window shows no
// more): those dropped before them are counted instead.
class RunOutputPipe : public QObject {
  Q_OBJECT

 public:
  explicit RunOutputPipe(qsizetype keepLines, QObject* parent = nullptr);
  ~RunOutputPipe() override;
  RunOutputPipe(const RunOutputPipe&) = delete;
  RunOutputPipe& operator=(const RunOutputPipe&) = delete;

  // The end the child writes to, for its standard output; -1 when no pipe could be made.
  int WriteEnd() const { return m_writeEnd; }
  // The child has started with its copy of the write end: this one closes and reading begins.
  void Start();
  // What arrived since the last call; `dropped` counts the lines left out before it.
  std::vector<RunOutputItem> Take(qsizetype& dropped);
  // The child has ended: what its output still holds is read without waiting for more (a program
  // it started may keep the pipe open), the reading ends, and the rest is taken.
  std::vector<RunOutputItem> Finish(qsizetype& dropped);
  // The window no longer shows the output: it is still read to its end, so that the child never
  // waits for a reader, and thrown away.
  void Discard();

 signals:
  // Items are waiting after none were: Take them.
  void itemsArrived();

 private:
  void Read();
  void Deliver(std::vector<RunOutputItem> items);

  qsizetype m_keepLines;
  int m_readEnd = -1;
  int m_writeEnd = -1;
  int m_wake = -1;    // eventfd: the thread tells the window that items wait
  int m_finish = -1;  // eventfd: the window tells the thread to end
  QSocketNotifier* m_notifier = nullptr;
  std::thread m_thread;
  std::mutex m_mutex;
  std::vector<RunOutputItem> m_items;  // guarded by m_mutex, as the two below
  qsizetype m_lines = 0;               // line items among m_items
  qsizetype m_dropped = 0;
  bool m_discard = false;
};
