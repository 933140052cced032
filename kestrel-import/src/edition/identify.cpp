#include "kestrel/import/edition/identify.hpp"

#include <fmt/format.h>

namespace kestrel::import::edition {

std::string_view id_text(EditionId id) {
    switch (id) {
        case EditionId::marbleglass:
            return "marbleglass";
        case EditionId::tinderbox:
            return "tinderbox";
        case EditionId::saltmarsh:
            return "saltmarsh";
        case EditionId::copperline:
            return "copperline";
        case EditionId::unknown:
            break;
    }
    return "unknown";
}

std::string_view display_name(EditionId id) {
    switch (id) {
        case EditionId::marbleglass:
            return "Steam 2017 (Ravenmoor, PC-98 emulation)";
        case EditionId::tinderbox:
            return "Korean DOS/V (Kaldrum Vardenholm)";
        case EditionId::saltmarsh:
            return "Traditional-Chinese DOS (KaldrumVardenholm)";
        case EditionId::copperline:
            return "PC-98 disk images";
        case EditionId::unknown:
            break;
    }
    return "unknown edition";
}

std::string_view confidence_word(Confidence confidence) {
    switch (confidence) {
        case Confidence::high:
            return "high";
        case Confidence::medium:
            return "medium";
        case Confidence::none:
            break;
    }
    return "none";
}

EditionIdentification forced_edition_identification(EditionId chosen,
                                                    const EditionIdentification& automatic) {
    EditionIdentification out{chosen, std::string(display_name(chosen)), Confidence::none, {}, true};
    out.evidence.reserve(automatic.evidence.size() + 1);
    out.evidence.push_back(fmt::format("chosen with --edition; identification said `{}` ({} confidence)",
                                       id_text(automatic.id), confidence_word(automatic.confidence)));
    out.evidence.insert(out.evidence.end(), automatic.evidence.begin(), automatic.evidence.end());
    return out;
}

EditionIdentification dos_edition_identification(EditionId id, Confidence confidence,
                                                 std::vector<std::string> evidence) {
    return {id, std::string(display_name(id)), confidence, std::move(evidence), false};
}

}  // namespace kestrel::import::edition
