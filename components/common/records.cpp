/*
 * Builds macro records, turning bool flags into the host's -1 and 0 and giving a macro without
 * parameters an empty variant array instead of an empty string array.
 */
#include "components/common/records.h"

namespace tessarin {

KVMacro make_macro(std::string name, std::vector<std::string> parameters, bool is_function, bool is_private) {
    KVMacro macro;
    macro.MacroName = std::move(name);
    macro.IsFunction = is_function ? -1 : 0;
    macro.IsPrivate = is_private ? -1 : 0;
    macro.MacroParams = parameters.empty() ? Variant::empty_variants() : Variant::strings(std::move(parameters));
    return macro;
}

}  // namespace tessarin
