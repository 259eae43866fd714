#pragma once
// The one reader of a `tokenizer.json` component of any kind (normalizer,
// pre-tokenizer, decoder): null reads as none, a Sequence as the parts it
// lists, applied in order, and every other type as the kind itself reads it.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "translate/tokenizer/json_fields.h"

namespace pagora::tokenizer {

// How deep Sequence components may hold further Sequences. Real files use
// one level; the bound keeps the recursive reader off the end of the stack.
inline constexpr std::size_t kMaxSequenceNesting = 8;

// One kind of component as errors name it ("decoder") and the member in
// which its Sequence lists its parts ("decoders").
struct ComponentKind {
    std::string_view name;
    const char* sequence_list;
};

// Reads the component `value` of `kind`: a null one as none (nullptr); a
// Sequence as a `SequenceOf` made from its parts, each read the same way and
// none of them left out but the null ones; any other type through
// `read_type(type, value)`, which returns Result<std::unique_ptr<Part>>.
// Errors: "<name> must be an object", "<name> has no type", "Sequence
// <name>s nested more than 8 levels deep", "Sequence <name> has no
// \"<list>\"", "Sequence <name> member \"<list>\" must be an array", and
// those of `read_type`.
template <typename Part, typename SequenceOf, typename ReadType>
Result<std::unique_ptr<Part>> read_component(const nlohmann::json& value, const ComponentKind& kind,
                                             const ReadType& read_type, std::size_t nesting = 0) {
    if (value.is_null()) return std::unique_ptr<Part>();
    PAGORA_TRY(const std::string type, component_type(value, kind.name));
    if (type != "Sequence") return read_type(type, value);

    const std::string sequence = "Sequence " + std::string(kind.name);
    if (nesting >= kMaxSequenceNesting) {
        return fail(sequence + "s nested more than " + std::to_string(kMaxSequenceNesting) + " levels deep");
    }
    PAGORA_TRY(const nlohmann::json* list, required_member(value, sequence, kind.sequence_list));
    if (!list->is_array()) return fail(sequence + " member \"" + kind.sequence_list + "\" must be an array");
    std::vector<std::unique_ptr<Part>> parts;
    for (const auto& element : *list) {
        PAGORA_TRY(std::unique_ptr<Part> part,
                   (read_component<Part, SequenceOf>(element, kind, read_type, nesting + 1)));
        if (part) parts.push_back(std::move(part));
    }
    return std::unique_ptr<Part>(new SequenceOf(std::move(parts)));
}

}  // namespace pagora::tokenizer
