#include "kestrel/import/scenario/battles_drama.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "kestrel/text/utf8.hpp"

namespace kestrel::import::scenario {
namespace {

// The ids of the scene lines "== id" of a drama text.
std::vector<std::string> scene_ids(std::string_view text) {
    std::vector<std::string> ids;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        if (line.size() >= 3 && line.starts_with("== ")) ids.emplace_back(text::trim(line.substr(3)));
        start = end + 1;
    }
    return ids;
}

std::size_t count_of(std::string_view text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

}  // namespace

std::string battles_drama_header() {
    return "# Dialogue of the original battles' mid-battle events, converted from the scenario of the\n"
           "# player's own copy by `kestrel-tools original pack` (do not edit; run the importer again).\n"
           "# Scene `orig_<battle>_<record>` belongs to trigger record <record> of the battle's block.\n";
}

void add_converted_battle(BattleLoop& loop, const BattleJob& job,
                          std::expected<ChapterBattleFile, std::string> converted,
                          std::vector<std::string>& errors) {
    if (!converted) {
        errors.push_back(fmt::format("{}: {}", job.id, converted.error()));
        return;
    }
    ChapterBattleFile& out = *converted;
    if (out.ended_flag) loop.ended_flag_battles.insert(job.share_key);
    if (const auto shared = loop.shared_texts.find(job.share_key); shared != loop.shared_texts.end()) {
        if (shared->second == out.drama) {
            loop.battles.push_back(std::move(out.entry));
        } else {
            errors.push_back(fmt::format("{}: its event scenes differ from those of `{}`, which it shares",
                                         job.id, job.share_key));
        }
        return;
    }
    const std::vector<std::string> ids = scene_ids(out.drama);
    for (const std::string& id : ids)
        if (const auto owner = loop.scene_owners.find(id); owner != loop.scene_owners.end()) {
            errors.push_back(fmt::format("{}: its event scene `{}` has the id of a scene of `{}`; left out",
                                         job.id, id, owner->second));
            return;
        }
    for (const std::string& id : ids)
        loop.scene_owners.emplace(id, job.share_key);
    if (!out.drama.empty()) {
        loop.drama += fmt::format("\n# ----- {} ({})\n{}", out.entry.id, out.entry.source, out.drama);
        loop.drama_scenes += count_of(out.drama, "\n== ");
    }
    loop.shared_texts.emplace(job.share_key, std::move(out.drama));
    loop.battles.push_back(std::move(out.entry));
}

void convert_battle_jobs(std::span<const BattleJob> jobs, const ChapterBattleInputs& inputs, BattleLoop& loop,
                         pack::OutputSink& sink, std::vector<std::string>& errors) {
    for (const BattleJob& job : jobs)
        add_converted_battle(loop, job, convert_chapter_battles(job, inputs, loop.scripts, sink), errors);
}

std::expected<BattleOutputs, pack::ImportError> write_battle_outputs(
    const BattleLoop& loop, const maps::ChangedCellPictures& pictures, const DuelBackgrounds& duels,
    pack::OutputSink& sink, std::vector<std::string>& errors) {
    BattleOutputs out;
    for (const auto& [id, png] : pictures.original) {
        if (auto w = sink.write(fmt::format("gfx/maps/{}.png", id), png); !w)
            return std::unexpected(w.error());
        ++out.cell_pictures;
    }
    for (const auto& [id, png] : pictures.remake) {
        if (!png) {
            errors.push_back(fmt::format("{}: new-art cell picture: {}", id, png.error()));
            continue;
        }
        if (auto w = sink.write(fmt::format("gfx/{}/{}.png", "remake", fmt::format("maps/{}", id)), *png); !w)
            return std::unexpected(w.error());
    }
    if (duels && loop.drama.find("\n@duel ") != std::string::npos) {
        auto made = duels();
        if (!made) return std::unexpected(std::move(made).error());
        if (!*made) {
            errors.push_back(fmt::format("duel pictures: {}", made->error()));
        } else {
            for (const pack::OutputFile& file : **made) {
                if (auto w = sink.write(file.first, file.second); !w) return std::unexpected(w.error());
                ++out.duel_pictures;
            }
        }
    }
    if (loop.drama_scenes != 0) {
        if (auto w = sink.write(kBattlesDramaFile, loop.drama); !w) return std::unexpected(w.error());
        out.drama_written = true;
    }
    return out;
}

}  // namespace kestrel::import::scenario
