#include "radioframe/crccatalogue.hpp"

#include <algorithm>

namespace radioframe {
namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_name(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return upper(x) == upper(y); });
}

// No name of the catalogue is longer; a longer query is cut to it, as it is
// far from every name anyway.
constexpr std::size_t LONGEST_NAME = 40;

// Characters to add, remove or change to turn `a` into `b`, case aside.
std::size_t edit_distance(std::string_view a, std::string_view b)
{
    a = a.substr(0, LONGEST_NAME);
    b = b.substr(0, LONGEST_NAME);
    std::array<std::size_t, LONGEST_NAME + 1> row{};
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            const std::size_t change = diagonal + (upper(a[i - 1]) == upper(b[j - 1]) ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, change});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

const CatalogueModel* find_crc_model(std::string_view name)
{
    const auto* const entry =
        std::find_if(CRC_CATALOGUE.begin(), CRC_CATALOGUE.end(),
                     [&](const CatalogueModel& model) { return same_name(model.name, name); });
    if (entry != CRC_CATALOGUE.end()) {
        return entry;
    }
    const auto* const alias =
        std::find_if(CRC_ALIASES.begin(), CRC_ALIASES.end(),
                     [&](const CatalogueAlias& other) { return same_name(other.alias, name); });
    return alias == CRC_ALIASES.end() ? nullptr : find_crc_model(alias->name);
}

const CatalogueModel* find_crc_model_of(const CrcModel& model)
{
    const auto* const found =
        std::find_if(CRC_CATALOGUE.begin(), CRC_CATALOGUE.end(),
                     [&](const CatalogueModel& entry) { return entry.model == model; });
    return found == CRC_CATALOGUE.end() ? nullptr : found;
}

std::size_t nearest_crc_names(std::string_view name, std::span<std::string_view> names)
{
    std::array<std::size_t, CRC_CATALOGUE_SIZE> distance{};
    std::array<std::size_t, CRC_CATALOGUE_SIZE> order{};
    for (std::size_t i = 0; i < CRC_CATALOGUE_SIZE; ++i) {
        distance[i] = edit_distance(name, CRC_CATALOGUE[i].name);
        order[i] = i;
    }
    // Nearest first; among equals, the catalogue's order.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return distance[a] < distance[b]; });
    const std::size_t count = std::min(names.size(), CRC_CATALOGUE_SIZE);
    for (std::size_t i = 0; i < count; ++i) {
        names[i] = CRC_CATALOGUE[order[i]].name;
    }
    return count;
}

}  // namespace radioframe
