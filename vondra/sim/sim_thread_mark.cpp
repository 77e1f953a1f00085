/*
 * Counts each thread's open scopes, so an inner scope's end keeps the mark.
 */
#include "sim/sim_thread_mark.h"

namespace vondra::sim {
namespace {
thread_local int g_depth = 0;
}  // namespace

bool InSimulator() { return g_depth > 0; }
SimulatorScope::SimulatorScope() { ++g_depth; }
SimulatorScope::~SimulatorScope() { --g_depth; }

}  // namespace vondra::sim
