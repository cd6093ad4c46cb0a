/*
 * Compiles the one shared copy of RemotePref's load and save code.
 */
#include "telemetry/remote_pref.hpp"

#include "framework/base_pref_io.hpp"

namespace Tarvel::Core::Pref {

template class BasePref<RemotePref>;

}  // namespace Tarvel::Core::Pref
