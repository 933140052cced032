/*
 * Gives each import status the fixed text that goes into the JSON report.
 */
#include "kestrel/import/pack/report.hpp"

namespace kestrel::import::pack {

std::string_view status_text(ImportStatus status) {
    switch (status) {
        case ImportStatus::Extracted:
            return "extracted";
        case ImportStatus::Partial:
            return "partial";
        case ImportStatus::Failed:
            return "failed";
        case ImportStatus::Unsupported:
            return "unsupported";
        // Leaves the switch so that the final return serves this case and any value outside the
        // enum. Without a default, compilers can warn about a status that is not handled.
        case ImportStatus::MissingSource:
            break;
    }
    return "missing-source";
}

}  // namespace kestrel::import::pack
