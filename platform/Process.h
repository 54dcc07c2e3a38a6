// Starting outside programs: always with an argument vector (never through a shell), with no
// terminal input or output, and with a time limit after which the program is killed.
#pragma once

#include <string>
#include <vector>

struct TProcessResult {
  bool Started = false;   // the program could be started at all
  bool TimedOut = false;  // killed at the time limit
  int ExitCode = -1;      // the exit status when it ended by itself; -1 otherwise
};

// Runs program (a path) with the arguments and waits until it ends or timeoutMs have passed;
// then it and every process it started in its group are killed. Standard input, output and
// error are /dev/null.
TProcessResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                          int timeoutMs);

// The first executable regular file of that name in the folders of $PATH; "" when there is
// none. A name with a "/" is not searched.
std::string FindProgramOnPath(const std::string& name);
