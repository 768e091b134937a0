/*
 * Instantiates the integrator once for the 13-state and 6-state systems.
 */
#include "qel_sim/integrator.hpp"

namespace qel_sim::integrator {

template class Integrator<13>;
template class Integrator<6>;

}  // namespace qel_sim::integrator
