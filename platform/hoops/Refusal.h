// The internal failure of a request: an HC_ call reports it as an error, the C++ side lets it
// pass as the std::invalid_argument it is.
#pragma once

#include <stdexcept>

namespace hoops::detail {

class Refusal : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

} // namespace hoops::detail
