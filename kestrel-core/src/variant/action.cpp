#include "kestrel/variant/action.hpp"

#include <string>

#include "kestrel/read/reader.hpp"

namespace kestrel::variant {

namespace {

// How many `when` action lists the reader of this thread is inside. Reading is recursive, so this is
// what keeps a deeply nested pack from running the stack out; it returns to 0 after every read.
thread_local int when_depth = 0;

struct DepthGuard {
    DepthGuard() { ++when_depth; }
    ~DepthGuard() { --when_depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

}  // namespace

bool NestedActionsReader::read(const toml::Value& v, std::vector<EventAction>& out, read::Context& cx) {
    if (when_depth >= kMaxWhenDepth) {
        return cx.fail(v.span(), [] {
            return "`when` actions nested deeper than " + std::to_string(kMaxWhenDepth) + " levels";
        });
    }
    DepthGuard guard;
    return read::read_value(v, out, cx);
}

}  // namespace kestrel::variant
