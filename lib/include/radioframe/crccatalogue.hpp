// crccatalogue.hpp -- the CRC RevEng catalogue's models of width 8, 16, 24 and 32, by name.
//
// Each model stands under the catalogue's name with its check value of
// "123456789"; the other names the same models are known by (CRC-32,
// CRC-16/CCITT-FALSE, MODBUS, ...) lead to it. Names are matched without
// regard to case.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "radioframe/crcmodel.hpp"

namespace radioframe {

struct CatalogueModel {
    std::string_view name;  // the catalogue's name, e.g. "CRC-16/CMS"
    CrcModel model;
    std::uint32_t check = 0;  // the check value of "123456789"
};

struct CatalogueAlias {
    std::string_view alias;  // another name, e.g. "CRC-16/CCITT-FALSE"
    std::string_view name;   // the catalogue's name of its model
};

inline constexpr std::size_t CRC_CATALOGUE_SIZE = 71;
inline constexpr std::size_t CRC_ALIAS_COUNT = 58;

// Every model, in the catalogue's order (by width, then by name).
extern const std::array<CatalogueModel, CRC_CATALOGUE_SIZE> CRC_CATALOGUE;
// Every other name, sorted.
extern const std::array<CatalogueAlias, CRC_ALIAS_COUNT> CRC_ALIASES;

// The model named `name` (its catalogue name or another), or nullptr.
const CatalogueModel* find_crc_model(std::string_view name);

// The first model of the catalogue whose parameters are `model`'s, or nullptr.
const CatalogueModel* find_crc_model_of(const CrcModel& model);

// Writes the catalogue names nearest to `name` (fewest characters to add,
// remove or change, case aside), nearest first, into `names`; as many as it
// holds. Returns the count.
std::size_t nearest_crc_names(std::string_view name, std::span<std::string_view> names);

}  // namespace radioframe
