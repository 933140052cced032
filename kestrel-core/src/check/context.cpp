/*
 * Gathers, before the sections run, the sets they look names up in: officers who start with or
 * join the army, class families and move types. It also appends findings to the shared list.
 */
#include "kestrel/check/context.hpp"

#include <variant>

namespace kestrel::check {

PackCheck::PackCheck(const load::LoadedPack& p) : pack(p) {
    for (const auto& id : pack.campaign.starting_officers)
        army.insert(id);
    for (const auto& [id, scene] : pack.scenes)
        for (const auto& command : scene.commands)
            if (const auto* join = std::get_if<script::cmd::Join>(&command)) army.insert(join->officer);
    for (const auto& [id, c] : pack.classes) {
        families.insert(c.family);
        move_types.insert(c.move_type);
    }
    // One terrain with a `foot` cost settles the flag, so the scan stops there.
    for (const auto& t : pack.terrain)
        if (t.cost.contains("foot")) {
            foot_passable = true;
            break;
        }
}

void push_diagnostic(PackCheck& check, Severity severity, std::string_view subject, std::string message) {
    check.diagnostics.push_back(Diagnostic{std::string(subject), std::move(message), severity});
}

}  // namespace kestrel::check
