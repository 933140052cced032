#pragma once

namespace kestrel::import {

// One visitor made of several lambdas, for std::visit over an error's variants.
template <class... F>
struct Overload : F... {
    using F::operator()...;
};

}  // namespace kestrel::import
