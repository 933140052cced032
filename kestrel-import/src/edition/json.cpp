/*
 * Builds a JSON object from an edition identification. The forced key is written only when the
 * flag is set, so its absence means false.
 */
#include "kestrel/import/edition/json.hpp"

namespace kestrel::import::edition {

json::OrderedValue to_json(const EditionIdentification& identification) {
    json::OrderedValue out = json::OrderedValue::object();
    out["id"] = id_text(identification.id);
    out["name"] = identification.name;
    out["confidence"] = confidence_word(identification.confidence);
    out["evidence"] = identification.evidence;
    if (identification.forced) out["forced"] = true;
    return out;
}

}  // namespace kestrel::import::edition
