#include "script/BusyLoops.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "script/StatementTable.h"

namespace {

using Position = std::ptrdiff_t;
constexpr Position kNowhere = -1;  // the target of a jump to no label: before every stretch

// The least and the greatest target of the jumps in a run of them, for any run, in logarithmic
// time (a bottom-up segment tree).
class TargetRanges {
 public:
  explicit TargetRanges(const std::vector<Position>& targets)
      : m_size(targets.size()), m_least(2 * m_size), m_most(2 * m_size) {
    for (std::size_t i = 0; i < m_size; ++i) {
      m_least[m_size + i] = targets[i];
      m_most[m_size + i] = targets[i];
    }
    for (std::size_t i = m_size; i-- > 1;) {
      m_least[i] = std::min(m_least[2 * i], m_least[2 * i + 1]);
      m_most[i] = std::max(m_most[2 * i], m_most[2 * i + 1]);
    }
  }

  // Whether a jump from `first` to `last` (inclusive) has a target outside [low, high].
  bool AnyOutside(std::size_t first, std::size_t last, Position low, Position high) const {
    Position least = std::numeric_limits<Position>::max();
    Position most = std::numeric_limits<Position>::min();
    for (std::size_t l = first + m_size, r = last + m_size + 1; l < r; l /= 2, r /= 2) {
      if (l & 1) {
        least = std::min(least, m_least[l]);
        most = std::max(most, m_most[l++]);
      }
      if (r & 1) {
        least = std::min(least, m_least[--r]);
        most = std::max(most, m_most[r]);
      }
    }
    return least < low || most > high;
  }

 private:
  std::size_t m_size;
  std::vector<Position> m_least;
  std::vector<Position> m_most;
};

}  // namespace

LoopStep::Kind LoopKindOf(int command) {
  const Statement* row = StatementFor(command);
  if (row == nullptr) return LoopStep::Kind::Other;
  if (row->id == StatementId::Goto) return LoopStep::Kind::Jump;
  return row->paces ? LoopStep::Kind::Pace : LoopStep::Kind::Other;
}

std::vector<BusyLoop> FindBusyLoops(std::span<const LoopStep> steps) {
  std::unordered_map<std::string_view, std::size_t> labels;
  // paces[i]: how many of the steps before i pace the run.
  std::vector<std::size_t> paces(steps.size() + 1, 0);
  std::vector<std::size_t> jumps;  // the steps that jump, in order
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const LoopStep& step = steps[i];
    if (step.kind == LoopStep::Kind::Label) labels.emplace(step.name, i);
    if (step.kind == LoopStep::Kind::Jump) jumps.push_back(i);
    paces[i + 1] = paces[i] + (step.kind == LoopStep::Kind::Pace ? 1 : 0);
  }
  std::vector<Position> targets;
  targets.reserve(jumps.size());
  for (const std::size_t at : jumps) {
    const auto label = labels.find(steps[at].name);
    targets.push_back(label == labels.end() ? kNowhere : static_cast<Position>(label->second));
  }
  const TargetRanges ranges(targets);
  std::vector<BusyLoop> loops;
  for (std::size_t k = 0; k < jumps.size(); ++k) {
    const std::size_t at = jumps[k];
    if (targets[k] == kNowhere || targets[k] > static_cast<Position>(at)) continue;
    const auto label = static_cast<std::size_t>(targets[k]);
    if (paces[at + 1] != paces[label]) continue;
    // Another jump in the stretch that leaves it may end the loop (this one lands inside).
    const std::size_t first = static_cast<std::size_t>(
        std::lower_bound(jumps.begin(), jumps.end(), label) - jumps.begin());
    if (ranges.AnyOutside(first, k, targets[k], static_cast<Position>(at))) continue;
    loops.push_back({at, label});
  }
  return loops;
}

std::string BusyLoopMessage(std::string_view label, std::size_t labelLine) {
  return "this GOTO jumps back to :" + std::string(label) + " on line " +
         std::to_string(labelLine) +
         " with no wait, condition or input between: the loop never ends";
}
