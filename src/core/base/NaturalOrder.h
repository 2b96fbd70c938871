#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unicode/coll.h>

namespace caldrix {

// The order of a file browser in one locale: letter case ignored, accents
// kept, runs of digits compared by value ("x2" before "x10"). Texts compare
// by their keys, so a sort builds each key once.
class NaturalOrder {
public:
    // locale: "en_US", "cs_CZ"; an unknown one falls back to the root order.
    explicit NaturalOrder(std::string_view locale);
    ~NaturalOrder();
    NaturalOrder(const NaturalOrder &) = delete;
    NaturalOrder &operator=(const NaturalOrder &) = delete;

    // Byte strings whose < is the order of their texts.
    std::string key(std::string_view text) const;

private:
    std::unique_ptr<icu::Collator> m_collator;
};

} // namespace caldrix
