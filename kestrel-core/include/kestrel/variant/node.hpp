#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kestrel/read/describe.hpp"
#include "kestrel/variant/flag.hpp"

namespace kestrel::variant {

// The kinds of campaign node; `Node` names them `Node::Drama` and so on.
namespace node {

struct Drama {
    std::string id;
    std::string scene;
    std::string next;
    friend bool operator==(const Drama&, const Drama&) = default;
};
struct Camp {
    std::string id;
    std::string title;
    std::vector<std::string> shop;      // item ids on sale, as written
    std::optional<std::string> battle;  // the next battle, shown by the camp
    std::string next;
    friend bool operator==(const Camp&, const Camp&) = default;
};
struct Battle {
    std::string id;
    std::string battle;
    std::string next;
    std::optional<std::string> on_defeat;  // none: a lost battle has nowhere to go
    friend bool operator==(const Battle&, const Battle&) = default;
};
// Goes to `then` when the campaign flag `flag` compares to `value` by `cmp`, else to `else_`.
struct Branch {
    std::string id;
    std::string flag;
    Comparison cmp = Comparison::Ne;
    std::int64_t value = 0;
    std::string then;
    std::string else_;  // key "else"
    friend bool operator==(const Branch&, const Branch&) = default;
};
struct Ending {
    std::string id;
    std::optional<std::string> scene;  // played before the ending is shown
    std::string title;
    friend bool operator==(const Ending&, const Ending&) = default;
};

}  // namespace node

// One step of the campaign graph. Nodes name each other (and the campaign's start names its first node) by
// node id; whether those ids exist is the loader's and the checker's business.
struct Node {
    using Drama = node::Drama;
    using Camp = node::Camp;
    using Battle = node::Battle;
    using Branch = node::Branch;
    using Ending = node::Ending;

    using Value = std::variant<Drama, Camp, Battle, Branch, Ending>;
    Value value;

    // Every node has an id, whatever its kind.
    const std::string& id() const {
        return std::visit([](const auto& n) -> const std::string& { return n.id; }, value);
    }

    friend bool operator==(const Node&, const Node&) = default;
};

constexpr auto describe(read::Tag<Node>) {
    using read::alternative;
    using read::defaulted;
    using read::field;
    using read::optional;
    return read::tagged(
        "Node", "type", &Node::value,
        alternative<Node::Drama>("drama", "Drama",  //
                                 field("id", &Node::Drama::id), field("scene", &Node::Drama::scene),
                                 field("next", &Node::Drama::next)),
        alternative<Node::Camp>("camp", "Camp",  //
                                field("id", &Node::Camp::id), field("title", &Node::Camp::title, defaulted),
                                field("shop", &Node::Camp::shop, defaulted),
                                field("battle", &Node::Camp::battle, optional),
                                field("next", &Node::Camp::next)),
        alternative<Node::Battle>("battle", "Battle",  //
                                  field("id", &Node::Battle::id), field("battle", &Node::Battle::battle),
                                  field("next", &Node::Battle::next),
                                  field("on_defeat", &Node::Battle::on_defeat, optional)),
        alternative<Node::Branch>("branch", "Branch",  //
                                  field("id", &Node::Branch::id), field("flag", &Node::Branch::flag),
                                  field("cmp", &Node::Branch::cmp, defaulted),
                                  field("value", &Node::Branch::value, defaulted),
                                  field("then", &Node::Branch::then), field("else", &Node::Branch::else_)),
        alternative<Node::Ending>("ending", "Ending",  //
                                  field("id", &Node::Ending::id),
                                  field("scene", &Node::Ending::scene, optional),
                                  field("title", &Node::Ending::title, defaulted)));
}

}  // namespace kestrel::variant
