#include "launcher/pipeline/speed_fit.h"

namespace vlm::launcher {

namespace {

// Edges and cost count as told apart below a squared correlation of 0.999.
constexpr double kApart = 1e-3;
constexpr double kClearlyBetter = 0.5;

} // namespace

void SpeedFit::add(double edges, double cost, double seconds) {
    samples += 1;
    edgesSquared += edges * edges;
    edgesCost += edges * cost;
    costSquared += cost * cost;
    edgesSeconds += edges * seconds;
    costSeconds += cost * seconds;
    secondsSquared += seconds * seconds;
}

double SpeedFit::secondsFor(double edges, double cost) const {
    if (samples == 0 || (edgesSquared <= 0 && costSquared <= 0)) {
        return -1.0;
    }
    // Both terms when the samples tell them apart (edges and cost not nearly in
    // step) and neither comes out negative.
    const double determinant = edgesSquared * costSquared - edgesCost * edgesCost;
    if (determinant > kApart * edgesSquared * costSquared) {
        const double perEdge = (edgesSeconds * costSquared - costSeconds * edgesCost) / determinant;
        const double perCost = (costSeconds * edgesSquared - edgesSeconds * edgesCost) / determinant;
        if (perEdge >= 0 && perCost >= 0) {
            return perEdge * edges + perCost * cost;
        }
    }
    // Otherwise one term: the edges, unless the cost explains the time clearly
    // better, since the costs left may hold large files that nothing has shown
    // the worth of yet.
    const double perEdge = edgesSquared > 0 ? edgesSeconds / edgesSquared : 0.0;
    const double perCost = costSquared > 0 ? costSeconds / costSquared : 0.0;
    const double edgesError = secondsSquared - perEdge * edgesSeconds;
    const double costError = secondsSquared - perCost * costSeconds;
    if (costSquared <= 0 || (edgesSquared > 0 && costError >= kClearlyBetter * edgesError)) {
        return perEdge * edges;
    }
    return perCost * cost;
}

} // namespace vlm::launcher
