// A downcast for the paths every command call takes. The object's own class is compared with
// the target first: when both come from one library (or the target's type information is
// exported by its library) that is one pointer comparison, far cheaper than a dynamic_cast
// searching the hierarchy by name. The dynamic_cast stays for objects of derived classes.
#pragma once

#include <type_traits>
#include <typeinfo>

namespace Lumo::HOOPS {

// The search, out of line: an accessor whose object is of the target class then needs no
// registers saved for a call it does not make.
template <class Result, class Base> [[gnu::noinline]] Result* DowncastBySearch(Base* object) {
    if (typeid(*object) == typeid(Result)) { // the same class, its type information not merged
        return static_cast<Result*>(object);
    }
    return dynamic_cast<Result*>(object);
}

// The object as a Target (keeping the constness of Base), or null when it is none; null for a
// null pointer. Target must derive from Base without virtual inheritance.
template <class Target, class Base> auto* Downcast(Base* object) {
    using Result = std::conditional_t<std::is_const_v<Base>, const Target, Target>;
    if (object == nullptr) {
        return static_cast<Result*>(nullptr);
    }
    if (&typeid(*object) == &typeid(Target)) {
        return static_cast<Result*>(object);
    }
    return DowncastBySearch<Result>(object);
}

} // namespace Lumo::HOOPS
