#pragma once

namespace kestrel::util {

// One visitor made of several lambdas, for std::visit: a variant that gains an alternative does not
// compile until every dispatch over it handles the new one.
template <class... F>
struct Overload : F... {
    using F::operator()...;
};

}  // namespace kestrel::util
