#pragma once

// The saved JSON forms of the drama runner and of the steps a paused scene has shown, for the save
// records that hold them. Steps are externally tagged: a kind without payload is its bare name, any
// other a one-key object whose value is the payload. Every key of a payload object and of the runner
// is written, with null for an absent optional value.

#include <string>

#include "kestrel/drama/runner.hpp"
#include "kestrel/json/record.hpp"

namespace kestrel::json {

// A duel move: "Charge", "Fall", "Flee", "Back", or {"Strike": frame}.
template <>
struct Reader<variant::DuelAct> {
    static bool read(Value& v, variant::DuelAct& out, ReadContext& cx);
};
template <>
struct TextWriter<variant::DuelAct> {
    static void write(std::string& out, const variant::DuelAct& v);
};

}  // namespace kestrel::json

namespace kestrel::drama {

constexpr auto describe(read::Tag<Step>) {
    using json::newtype_variant;
    using json::struct_variant;
    using json::unit_variant;
    using read::field;
    return json::externally_tagged(
        "Step", &Step::value,                                   //
        newtype_variant("Background", &Step::Background::key),  // 0
        newtype_variant("Picture", &Step::Picture::key),        // 1
        newtype_variant("Music", &Step::Music::track),          // 2
        newtype_variant("Sound", &Step::Sound::key),            // 3
        struct_variant<Step::Show>("Show",                      // 4
                                   field("portrait", &Step::Show::portrait),
                                   field("slot", &Step::Show::slot)),
        newtype_variant("Hide", &Step::Hide::slot),                        // 5
        struct_variant<Step::Wait>("Wait", field("ms", &Step::Wait::ms)),  // 6
        unit_variant<Step::FadeOut>("FadeOut"),                            // 7
        unit_variant<Step::FadeIn>("FadeIn"),                              // 8
        newtype_variant("Title", &Step::Title::text),                      // 9
        newtype_variant("Narration", &Step::Narration::text),              // 10
        struct_variant<Step::Line>("Line",                                 // 11
                                   field("speaker", &Step::Line::speaker),
                                   field("portrait", &Step::Line::portrait, read::optional),
                                   field("text", &Step::Line::text)),
        newtype_variant("Choice", &Step::Choice::options),  // 12
        struct_variant<Step::Joined>("Joined",              // 13
                                     field("officer", &Step::Joined::officer),
                                     field("name", &Step::Joined::name),
                                     field("returned", &Step::Joined::returned)),
        struct_variant<Step::Received>("Received",  // 14
                                       field("gold", &Step::Received::gold),
                                       field("item", &Step::Received::item, read::optional)),
        struct_variant<Step::Duel>("Duel",  // 15
                                   field("left", &Step::Duel::left), field("right", &Step::Duel::right),
                                   field("bg", &Step::Duel::bg, read::optional)),
        struct_variant<Step::DuelAct>("DuelAct",  // 16
                                      field("side", &Step::DuelAct::side), field("act", &Step::DuelAct::act)),
        unit_variant<Step::DuelEnd>("DuelEnd"),  // 17
        unit_variant<Step::End>("End"));         // 18
}

// An object, or the array [scene, pc, pending_choice, finished] with all four elements.
constexpr auto describe(read::Tag<DramaRunner>) {
    using read::field;
    return read::record("DramaRunner", read::lenient,  //
                        field("scene", &DramaRunner::scene), field("pc", &DramaRunner::pc),
                        field("pending_choice", &DramaRunner::pending_choice, read::optional),
                        field("finished", &DramaRunner::finished));
}

}  // namespace kestrel::drama
