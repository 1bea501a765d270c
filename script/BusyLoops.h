#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One line of a script, in the order the lines run, as the search for busy loops sees it.
struct LoopStep {
  enum class Kind : std::uint8_t {
    Other,  // runs and goes on to the next line, however long it takes
    Label,
    Jump,  // a GOTO
    Pace,  // waits, asks, tests a condition, or may hold any of these (an include not looked into)
  };
  Kind kind = Kind::Other;
  std::string_view name;  // a label's name or a jump's target, upper-cased (held by the caller)
};

// The kind of the statement at `command` in CommandTable: a GOTO is a jump, a statement whose row
// paces the run is a pace, every other statement (a transfer, a program that runs) just goes on.
LoopStep::Kind LoopKindOf(int command);

// A GOTO that jumps back to a label at or before it with nothing in between that paces the run
// or jumps out of the stretch: once there, the run repeats the stretch at full speed for ever.
struct BusyLoop {
  std::size_t jump;   // the GOTO's step
  std::size_t label;  // its label's step
};

// Every busy loop of the steps, by the order of their GOTOs. A label defined twice counts where
// it is first defined; a jump to a label that is nowhere leaves the stretch it stands in. Takes
// time in proportion to the steps (times the logarithm of the jumps), whatever their shape.
std::vector<BusyLoop> FindBusyLoops(std::span<const LoopStep> steps);

// The warning for a GOTO of a busy loop, its label as written or upper-cased, the label's line
// counted from 1.
std::string BusyLoopMessage(std::string_view label, std::size_t labelLine);
