// The JSON layer's value type by name only, for headers that declare
// functions taking or returning values without reading or building them;
// json.hpp has the rest (and the JSON library itself, which is large).
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace engine::json {

using Value = nlohmann::ordered_json;

}  // namespace engine::json
