/*
 * Joins the command's name and the given reason into one message and throws it as
 * std::runtime_error.
 */
#include "framework/CommandErrors.h"

#include <stdexcept>
#include <string>

namespace Lumo::HOOPS {

void CommandErrors::Throw(std::string_view what) const {
    std::string message = "Error: \"Hoops.";
    message += m_messageName;
    message += "\" - ";
    message += what;
    throw std::runtime_error(message);
}

} // namespace Lumo::HOOPS
