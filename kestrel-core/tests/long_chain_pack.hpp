#pragma once

// A pack whose classes form one long promotion line and whose campaign runs through a long chain of
// branch nodes, with loops in both where asked: loading and checking it must cost about its length, not
// its square. Shared by the checker's tests and the load benchmark.

#include <fmt/format.h>

#include <iterator>
#include <string>

#include "load_fixture.hpp"

namespace kestrel::load::testing {

// `classes` classes c00000… and `branches` branch nodes br00000…, each promoting or leading to the next.
// With `loop_every` > 0 every `loop_every`-th of them leads back `loop_every` - 1 places instead, closing
// a loop.
inline MemoryFiles long_chain_pack(int classes, int branches, int loop_every = 0) {
    PackFixture f;
    f.add_base("");
    const auto back = [&](int i) { return loop_every > 0 && i % loop_every == loop_every - 1; };
    std::string rules = class_entry("infantry", "promote = { to = \"guard\", level = 10, item = \"seal\" }") +
                        class_entry("guard");
    for (int i = 0; i < classes; ++i) {
        std::string promote;
        if (back(i))
            promote = fmt::format("promote = {{ to = \"c{:05}\", level = 10, item = \"seal\" }}",
                                  i - loop_every + 1);
        else if (i + 1 < classes)
            promote = fmt::format("promote = {{ to = \"c{:05}\", level = 10, item = \"seal\" }}", i + 1);
        rules += class_entry(fmt::format("c{:05}", i), promote);
    }
    f.put("", "rules/classes.toml", rules);
    f.put("", "rules/items.toml", item_entry("sword", "Sword") + item_entry("seal", "Seal"));

    std::string campaign = fmt::format(
        "title = \"March\"\nstart = \"n1\"\nstarting_officers = [\"hero\"]\n\n"
        "[[node]]\ntype = \"battle\"\nid = \"n1\"\nbattle = \"b01\"\nnext = \"{}\"\n\n",
        branches > 0 ? "br00000" : "end");
    for (int i = 0; i < branches; ++i) {
        const std::string then = back(i)            ? fmt::format("br{:05}", i - loop_every + 1)
                                 : i + 1 < branches ? fmt::format("br{:05}", i + 1)
                                                    : std::string("end");
        fmt::format_to(std::back_inserter(campaign),
                       "[[node]]\ntype = \"branch\"\nid = \"br{:05}\"\nflag = \"f{}\"\nthen = \"{}\"\n"
                       "else = \"{}\"\n\n",
                       i, i % 3, then, i + 1 < branches ? fmt::format("br{:05}", i + 1) : "end");
    }
    campaign += "[[node]]\ntype = \"ending\"\nid = \"end\"\ntitle = \"The End\"\n";
    f.put("", "campaign.toml", campaign);
    return f.files;
}

}  // namespace kestrel::load::testing
