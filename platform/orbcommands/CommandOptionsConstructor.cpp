#include <orbcommands/OrbStrongModule.h>

#include <stdexcept>

namespace {
const CommandBase& CheckedCommand(const std::shared_ptr<CommandBase>& command) {
    if (!command) {
        throw std::invalid_argument("CommandOptionsConstructor: null command");
    }
    return *command;
}
} // namespace

// The base part is a copy of the wrapped command's, so the wrapper shows the same declaration,
// whose properties act on the wrapped command.
CommandOptionsConstructor::CommandOptionsConstructor(const std::shared_ptr<CommandBase>& command)
    : CommandBase(CheckedCommand(command)), m_command(command) {}

CommandOptionsConstructor::~CommandOptionsConstructor() = default;

bool CommandOptionsConstructor::IsAConstructor() const {
    return true;
}

std::shared_ptr<WeakValue> CommandOptionsConstructor::GetWeakReturnValue() {
    return m_command->GetWeakReturnValue();
}

void CommandOptionsConstructor::RunImpl() {
    m_command->Run();
}

std::string CommandOptionsConstructor::GetCommandName() const {
    return m_command->GetCommandName();
}

std::uint64_t CommandOptionsConstructor::SizeOfImpl() const {
    return sizeof(CommandOptionsConstructor);
}

const std::shared_ptr<CommandBase>& CommandOptionsConstructor::GetCommand() const {
    return m_command;
}
