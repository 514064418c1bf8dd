#pragma once
// How fast a first compile goes, learned while it runs: the seconds since the
// measurement started, fitted by least squares to the edges and the compile
// plan's cost finished by then (seconds = perEdge × edges + perCost × cost),
// so that weights which overrate the large files are corrected by what their
// compiles really took. Each sample costs constant work.

namespace vlm::launcher {

class SpeedFit {
public:
    void add(double edges, double cost, double seconds);
    void reset() { *this = SpeedFit(); }
    // Seconds for `edges` more edges worth `cost`; negative before any sample.
    double secondsFor(double edges, double cost) const;

private:
    double samples = 0;
    double edgesSquared = 0;
    double edgesCost = 0;
    double costSquared = 0;
    double edgesSeconds = 0;
    double costSeconds = 0;
    double secondsSquared = 0;
};

} // namespace vlm::launcher
