/*
 * Instantiates BasicJsonFields for nlohmann once, matching the header's extern declaration.
 */
#include "Models/JsonFields.hpp"

namespace tilio {

template class BasicJsonFields<NlohmannJsonAccess>;

}  // namespace tilio
