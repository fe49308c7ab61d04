// The command calls of lumo-host's command line: which words name a command, how each argument
// word becomes a value of the property's declared type, and how a result is printed.
#pragma once

#include <orbcommands/CommandRunner.h>
#include <orbcommands/OrbStrongModule.h>
#include <orbcommands/WeakValue.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace LumoHost {

// A command line that does not fit the module: the message names the word and what was wrong.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct HostCall {
    std::string command;
    std::vector<std::string> words; // as given, for the printed call
    CommandCall call;
};

// Splits words into calls: a word naming a command of the module starts a call, every other word
// is an argument of the call before it ("name=value" by name when name is a word of letters,
// digits and '_', else a value by position). Throws
// UsageError for an argument before the first command or a value its property's type refuses.
std::vector<HostCall> ParseCalls(const OrbStrongModule& module,
                                 const std::vector<std::string>& words);

// "Hoops.SetLineWidth(width=3)"
std::string DescribeCall(const OrbStrongModule& module, const HostCall& call);

// A result as lumo-host prints it: true/false, a decimal integer, a text in double quotes with
// '"', '\' and control characters escaped, ids as [1, 2], or "nothing".
std::string FormatValue(const WeakValue* value);

} // namespace LumoHost
