// The graphics system is for one thread at a time. Python's lock keeps threads apart between
// bytecodes, but a call into the system can let it go half way (the error display writes to
// sys.stderr, which releases it around the write), and another thread, such as one serving the
// live view, could then start a command inside the first one's open segments. Every call into
// the system from Python holds a turn for its length; a thread that finds the turn held waits
// for it with Python's lock released.
#pragma once

namespace LumoScript {

// Taken and given back with Python's lock held. A thread may take it again while it holds it
// (a command that calls back into Python, which calls lumo).
class GraphicsTurn {
public:
    GraphicsTurn();
    ~GraphicsTurn();
    GraphicsTurn(const GraphicsTurn&) = delete;
    GraphicsTurn& operator=(const GraphicsTurn&) = delete;
};

} // namespace LumoScript
