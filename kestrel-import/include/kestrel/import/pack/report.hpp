#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/import/install/source_file.hpp"

namespace kestrel::import::pack {

// How far one part of the conversion got.
enum class ImportStatus : std::uint8_t {
    Extracted,      // converted completely
    Partial,        // wrote files, and some of its work failed
    Failed,         // could not be converted
    Unsupported,    // not done by this conversion
    MissingSource,  // an install file it needs is absent
};

// "extracted", "partial", "failed", "unsupported", "missing-source": the form the manifest writes.
[[nodiscard]] std::string_view status_text(ImportStatus status);

// The report of one conversion part.
struct ImportReport {
    ImportStatus status = ImportStatus::Extracted;
    bool requested = false;
    std::string summary;                       // one line
    std::uint64_t outputs = 0;                 // files written
    std::vector<install::SourceFile> sources;  // install files the part rests on
    std::vector<std::string> notes;
    std::vector<std::string> errors;

    friend bool operator==(const ImportReport&, const ImportReport&) = default;
};

}  // namespace kestrel::import::pack
