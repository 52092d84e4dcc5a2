// command.h - running a shell command from a test: its exit status and what
// it printed, and quoting of the words put into it.
//
// Entry points: shell_quote, run_command.
#pragma once

#include <cstdio>
#include <string>

#include <sys/wait.h>

// `text` as one shell word: in single quotes, each ' written as '\''.
inline std::string shell_quote(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

struct CommandResult {
    int status = -1;     // exit status; -1 when it did not run or did not exit
    std::string output;  // standard output and error (redirections inside the command hold)
};

// Runs `command` with sh and waits for it.
inline CommandResult run_command(const std::string& command)
{
    CommandResult result;
    FILE* pipe = popen(("{ " + command + "\n} 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
    const int status = pclose(pipe);
    result.status    = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
