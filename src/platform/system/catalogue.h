#pragma once
// The translations compiled into the program: one catalogue per po/<language>.po, generated at build
// time (cmake/po_catalogue.cmake).

#include <span>
#include <string_view>

namespace platform {

struct CatalogueEntry {
    std::string_view russian;
    std::string_view translation;
};

struct Catalogue {
    std::string_view language;
    std::span<const CatalogueEntry> entries;
};

std::span<const Catalogue> Catalogues();

} // namespace platform
