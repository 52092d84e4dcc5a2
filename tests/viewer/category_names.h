// category_names.h - category_named: the CatalogCategory whose label is the
// given text, so test tables can name categories as the list shows them.
#pragma once

#include "viewer/catalog.h"

#include <string>

// None for a text that is no category's label (letter case counts).
inline CatalogCategory category_named(const std::string& label)
{
    for (int32_t i = 0; i < 8; ++i)
        if (label == CATALOG_CATEGORIES[i]) return static_cast<CatalogCategory>(i);
    return CatalogCategory::None;
}
