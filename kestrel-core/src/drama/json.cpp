/*
 * Reads and writes a duel move as JSON by way of a variant with one alternative per move. Reading
 * fills the variant through the shared description and then turns it into a kind and a frame;
 * writing goes the other way through form_of. Both directions rest on the one description, so the
 * names accepted and the names written stay the same.
 */
#include "kestrel/drama/json.hpp"

#include <cstdint>
#include <variant>

namespace kestrel::drama {

namespace {

// The saved form of a duel move, one struct per move, so that the generic externally tagged reader
// and writers give its texts and errors.
namespace act {
struct Charge {
    bool operator==(const Charge&) const = default;
};
struct Strike {
    std::uint8_t frame = 0;
    bool operator==(const Strike&) const = default;
};
struct Fall {
    bool operator==(const Fall&) const = default;
};
struct Flee {
    bool operator==(const Flee&) const = default;
};
struct Back {
    bool operator==(const Back&) const = default;
};
}  // namespace act

struct DuelActForm {
    std::variant<act::Charge, act::Strike, act::Fall, act::Flee, act::Back> value;
};

constexpr auto describe(read::Tag<DuelActForm>) {
    return json::externally_tagged("DuelAct", &DuelActForm::value,                        //
                                   json::unit_variant<act::Charge>("Charge"),             //
                                   json::newtype_variant("Strike", &act::Strike::frame),  //
                                   json::unit_variant<act::Fall>("Fall"),                 //
                                   json::unit_variant<act::Flee>("Flee"),                 //
                                   json::unit_variant<act::Back>("Back"));
}

// Stops the build when the names given in describe differ from variant::kDuelActTexts.
static_assert(read::description_of<DuelActForm>.names == variant::kDuelActTexts);

DuelActForm form_of(const variant::DuelAct& a) {
    using Kind = variant::DuelAct::Kind;
    switch (a.kind) {
        case Kind::Charge:
            return {act::Charge{}};
        case Kind::Strike:
            return {act::Strike{a.frame}};
        case Kind::Fall:
            return {act::Fall{}};
        case Kind::Flee:
            return {act::Flee{}};
        case Kind::Back:
            break;
    }
    // Back leaves the switch to land here, so each path returns a form.
    return {act::Back{}};
}

}  // namespace

}  // namespace kestrel::drama

namespace kestrel::json {

bool Reader<variant::DuelAct>::read(Value& v, variant::DuelAct& out, ReadContext& cx) {
    drama::DuelActForm form;
    if (!read_value(v, form, cx)) return false;
    // The index of the alternative becomes the kind, so the variant must list the moves in the
    // order of the Kind enumerators: Strike is alternative 1 and needs the value 1. Reordering one
    // of the two alone would read moves as other moves.
    out.kind = static_cast<variant::DuelAct::Kind>(form.value.index());
    const auto* strike = std::get_if<drama::act::Strike>(&form.value);
    // Moves without a frame set 0, so no earlier value stays behind in out.
    out.frame = strike != nullptr ? strike->frame : 0;
    return true;
}

void TextWriter<variant::DuelAct>::write(std::string& out, const variant::DuelAct& v) {
    append_value(out, drama::form_of(v));
}

}  // namespace kestrel::json
