/*
 * Sets up a conversion context over small tables and offers two ways to get the records to convert
 * with it. DramaInputs holds the tables itself and points its context at them, so it has to stay
 * alive while that context is in use. record_of fills a record directly, while decoded_scene
 * assembles block specs to bytes and reads them back with the scene decoder. The resulting text
 * can go to expect_scene_compiles, which runs it through the script compiler.
 */
#pragma once

// The inputs of a chapter scene's conversion: a few persons, texts and pictures, and records built
// straight from commands.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kestrel/import/scenario/record_drama.hpp"
#include "kestrel/script/compile.hpp"
#include "support/event_script_fixture.hpp"

namespace kestrel::import::testing {

inline pack::ClassLookup drama_persons() {
    pack::ClassLookup p;
    p.officers = {{1, "liu_bei"}, {2, "guan_yu"}, {4, "lu_bu"}};
    p.names = {{1, "Liu Bei"}, {2, "Guan Yu"}, {4, "Lu Bu"}, {5, "Old Man"}, {6, "soldier_2"}};
    p.classes = {{3, "archer"}};
    p.items = {{3, "long_sword"}, {4, "herb"}};
    p.joiners = {"liu_bei", "guan_yu"};
    return p;
}

inline FakeMessages drama_texts() {
    FakeMessages m;
    m.dialogues[0] = {{1, "We ride."}, {5, "Take care."}};
    // Person 9 is missing from drama_persons, so this line has a speaker with no name or officer
    // there.
    m.dialogues[1] = {{6, "Halt!"}, {9, "Who goes?"}};
    m.messages[2] = "The gate falls.";
    m.messages[3] = "Chapter One";
    m.messages[4] = "a\n\n b \nc\r";
    m.messages[5] = "x -> y\nz";
    // Holds nothing but spaces and line breaks, so it is not empty yet has no visible text.
    m.messages[6] = " \n\r\n";
    return m;
}

struct DramaInputs {
    pack::ClassLookup persons = drama_persons();
    FakeMessages messages = drama_texts();
    scenario::ConversionContext context;

    DramaInputs() {
        context.persons = &persons;
        context.messages = &messages;
        context.song_key = [](std::uint16_t song) -> std::optional<std::string> {
            if (song == 7) return "battle_theme";
            return std::nullopt;
        };
        context.route_flag = "orig_route_c0_s3_b2";
        context.settable_flags = {10, 11};
        context.pictures = {5};
        context.block_person_names = {std::nullopt, "Liu Bei", std::nullopt, std::nullopt};
        context.block = 2;
    }
    // A copy's context would still point at the persons and messages of the object it was copied
    // from.
    DramaInputs(const DramaInputs&) = delete;
};

inline scenario::SceneRecord record_of(std::uint8_t kind, std::uint8_t group,
                                       std::vector<scenario::ScenarioCommand> commands,
                                       std::uint32_t value_a = 0) {
    scenario::SceneRecord r;
    r.kind = kind;
    r.group = group;
    r.value_a = value_a;
    r.kind_name = scenario::record_kind_name(kind);
    r.commands = scenario::CommandList(std::move(commands));
    return r;
}

inline scenario::Scene decoded_scene(const std::vector<BlockSpec>& blocks) {
    auto scene = scenario::decode_scene(assemble_scene(blocks));
    // A failed decode leaves no scene to return, so the decoder's text is thrown instead.
    if (!scene) throw std::runtime_error(scene.error().text());
    return *scene;
}

// A scene's text as a drama file of one scene, the way the chapter drama file holds it.
inline void expect_scene_compiles(const std::string& key, const std::string& text) {
    const std::string file = "== " + key + "\n" + text;
    auto compiled = script::compile_drama("chapter.drama", file);
    EXPECT_TRUE(compiled.has_value()) << (compiled ? "" : compiled.error().message) << " at line "
                                      << (compiled ? 0 : compiled.error().line) << "\n"
                                      << file;
}

}  // namespace kestrel::import::testing
