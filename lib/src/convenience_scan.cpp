#include "radioframe/convenience.hpp"

namespace radioframe {
}  // namespace radioframe
