// Front ends of the command window: a terminal, a stream of statements, a script file.
#pragma once

#include <istream>
#include <string>

#include "interp.hpp"

namespace shell {

// Reads statements from the terminal with line editing and history (prompt
// ">> ") until the end of input or exit; Ctrl-C ends the running statement.
// When standard input is not a terminal, reads it as a stream. Returns 0.
int run_terminal(Interpreter& interp);

// Reads statements line by line (a block is read to its end before it runs);
// after an error the next statement runs. Ctrl-C ends the running statement,
// or the host while it waits for input. With echo each line is shown
// behind the prompt, as a terminal shows what is typed. Returns 0.
int run_stream(Interpreter& interp, std::istream& in, bool echo = false);

// Runs a script file; stops at its first error. Returns nonzero after an error.
int run_script(Interpreter& interp, const std::string& path);

}  // namespace shell
